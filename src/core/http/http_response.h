#pragma once

#include "http_request.h"
#include "readable_file.h"

#include <QByteArray>
#include <functional>
#include <memory>
#include <variant>

namespace tolvane::http {

// A body produced piece by piece while it is sent (a listing page). The server pulls the
// next piece only when the socket has room, so a slow client holds back the producer.
class BodySource {
public:
    virtual ~BodySource() = default;
    // The next piece of at most about maxSize bytes; an empty array ends the body. May throw,
    // which cuts the response short and closes the connection.
    virtual QByteArray read(qint64 maxSize) = 0;
};

// A region of an open file, sent with sendfile(2) where the socket allows it.
struct FileRegion {
    std::shared_ptr<ReadableFile> file;
    qint64 offset = 0;
    qint64 length = 0;
};

class HttpResponse {
public:
    using Body = std::variant<std::monostate, QByteArray, FileRegion, std::shared_ptr<BodySource>>;

    int status = 200;
    HeaderList headers; // sent in this order
    Body body;
    // Set by a handler whose answer needs work off the event loop (a file's digest): the
    // server calls it once with the answer as it stands and a function to call, on the
    // event loop, with the finished answer; the connection waits meanwhile.
    std::function<void(HttpResponse, std::function<void(HttpResponse)>)> deferred;

    HttpResponse() = default;
    explicit HttpResponse(int statusCode)
        : status(statusCode)
    {
    }

    // A text body with its content-length and no content type of its own.
    static HttpResponse text(int status, const QByteArray& body);

    std::optional<QByteArray> header(QByteArrayView name) const;
    // Replaces the first header of that name (case-insensitively) or appends it.
    void setHeader(const QByteArray& name, const QByteArray& value);
    void removeHeader(QByteArrayView name);
    bool hasBody() const { return !std::holds_alternative<std::monostate>(body); }

    static QByteArray reasonPhrase(int status);
};

} // namespace tolvane::http
