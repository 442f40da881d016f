#pragma once

#include "request_handler.h"

#include <QList>
#include <functional>
#include <memory>

namespace tolvane::http {

// The shared-file server's router: literal routes, tried in the order they were added;
// anything else answers 404 "Route not found". Routes are only ever added.
class ShelfRouter final : public IRequestHandler {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;
    using Filter = std::function<HttpResponse(HttpResponse)>;

    // `route` is percent-encoded and starts with "/"; spellings that differ only in escapes
    // of unreserved characters or in hex case match the same route.
    void add(const QByteArray& method, const QByteArray& route, Handler handler, Filter filter = {});
    // A GET route and, before it, a HEAD route for the same handler whose answer has
    // "content-length" 0 and no body.
    void get(const QByteArray& route, const Handler& handler);

    HttpResponse handleRequest(const HttpRequest& request) override;
    bool mayTakeConnections() const override { return false; }

private:
    struct Route {
        QByteArray method;
        QByteArray path;
        Handler handler;
        Filter filter;
    };
    QList<Route> routes_;
};

// A process-wide router, created on first use; the running program keeps its own in
// its Services.
const std::shared_ptr<ShelfRouter>& app();

// Registers one shared file with `router` under "/" + url (default: its base name,
// encoded). Throws std::invalid_argument when no file is at `path` or `url` is not
// relative; nothing is added then.
void addFileRoute(ShelfRouter& router, const QString& path, const QString& url = QString());

// addFileRoute() on app(), which it returns as the handler to serve.
std::shared_ptr<IRequestHandler> createFileHandler(const QString& path, const QString& url = QString());

} // namespace tolvane::http
