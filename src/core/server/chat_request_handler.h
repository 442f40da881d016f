#pragma once

#include "http/request_handler.h"

#include <QString>
#include <functional>

namespace tolvane {

// Requests on the chat port: WebSocket handshakes on "/chat" (with or without the final
// slash) are handed over; everything else is served from the static folder, where the
// browser client lives. Paths never leave that folder and symbolic links are not followed.
class ChatRequestHandler final : public http::IRequestHandler {
public:
    using ConnectionTaker = std::function<void(QTcpSocket*)>;

    // The upload route "/upload/NAME" (PUT or POST), open only while `uploadsOpen` says so;
    // otherwise it is not found, like any path that is not there. `uploadInfo` answers a
    // GET on "/upload/" with what an upload may be (for the page to check before sending).
    struct Uploads {
        std::function<bool()> open;
        ConnectionTaker take;
        std::function<QByteArray()> info;
    };

    ChatRequestHandler(QString staticFolder, ConnectionTaker takeChatConnection, Uploads uploads = {});

    http::HttpResponse handleRequest(const http::HttpRequest& request) override;
    bool wantsConnection(const http::HttpRequest& request) const override;
    void takeConnection(const http::HttpRequest& request, QTcpSocket* socket) override;

    static bool isChatPath(const http::HttpRequest& request);
    static bool isUploadPath(const http::HttpRequest& request);
    // The folder of the static folder that holds uploads; never served from here.
    static constexpr QLatin1StringView uploadsFolderName{"uploads"};
    static http::HttpResponse notFound();

private:
    http::HttpResponse serveStatic(const http::HttpRequest& request) const;

    QString staticFolder_;
    ConnectionTaker takeChatConnection_;
    Uploads uploads_;
};

} // namespace tolvane
