#pragma once

#include "request_handler.h"

#include <QHash>
#include <array>
#include <functional>
#include <memory>

namespace tolvane::http {

// The shared-file server's router: literal routes; where two match a request, the one
// added first answers; anything else answers 404 "Route not found". Routes stay until
// removed (a window's uploads go when it closes). A window may share a folder of 100,000 files, so routes sit in hash
// tables on their normalised spelling: a request costs the same however many there are.
class ShelfRouter final : public IRequestHandler {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;
    using Filter = std::function<HttpResponse(HttpResponse)>;
    // Readies what a route's answer will need, for a request that waits its turn.
    using Prepare = std::function<void(const HttpRequest&)>;

    // `route` is percent-encoded and starts with "/"; spellings that differ only in escapes
    // of unreserved characters or in hex case match the same route.
    void add(const QByteArray& method, const QByteArray& route, Handler handler, Filter filter = {},
             Prepare prepare = {});
    // A GET route and, before it, a HEAD route for the same handler whose answer has
    // "content-length" 0 and no body.
    void get(const QByteArray& route, const Handler& handler, const Prepare& prepare = {});
    // Takes every route of that path away, whatever its method.
    void remove(const QByteArray& route);

    HttpResponse handleRequest(const HttpRequest& request) override;
    void prepare(const HttpRequest& request) override;
    bool mayTakeConnections() const override { return false; }

private:
    struct Route {
        quint64 order; // when two keys match one request, the earlier route answers
        Handler handler;
        Filter filter;
        Prepare prepare;
    };
    struct Key {
        QByteArray text; // the upper-case method, a blank, the normalised path
        size_t hash;     // kept, so that a table that grows need not hash its keys again
        friend bool operator==(const Key& a, const Key& b) { return a.hash == b.hash && a.text == b.text; }
        friend size_t qHash(const Key& key, size_t) { return key.hash; }
    };
    using Table = QHash<Key, Route>;

    static constexpr int tableBits = 6;

    static Key keyOf(const QByteArray& upperMethod, const QByteArray& normalizedPath);
    static size_t tableOf(const Key& key);
    const Route* find(const QByteArray& method, const QByteArray& path) const;

    // A table grows by moving everything it holds at once; one table of 200,000 routes
    // would hold up the event loop for as long, so the routes are spread over many.
    std::array<Table, 1 << tableBits> tables_;
    quint64 added_ = 0;
};

// Registers one shared file with `router` under "/" + url (default: its base name,
// encoded). Throws std::invalid_argument when no file is at `path` or `url` is not
// relative; nothing is added then.
void addFileRoute(ShelfRouter& router, const QString& path, const QString& url = QString());

} // namespace tolvane::http
