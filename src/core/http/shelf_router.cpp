#include "shelf_router.h"

#include "file_handler.h"
#include "logging.h"
#include "mime_type_resolver.h"
#include "url_path.h"

#include <QFileInfo>
#include <QUrl>
#include <stdexcept>

namespace tolvane::http {

void ShelfRouter::add(const QByteArray& method, const QByteArray& route, Handler handler, Filter filter)
{
    routes_.append({method.toUpper(), UrlPath::normalize(route), std::move(handler), std::move(filter)});
}

void ShelfRouter::get(const QByteArray& route, const Handler& handler)
{
    add("HEAD", route, handler, [](HttpResponse response) {
        if (response.header("content-length"))
            response.setHeader("content-length", "0");
        response.body = QByteArray();
        return response;
    });
    add("GET", route, handler);
}

HttpResponse ShelfRouter::handleRequest(const HttpRequest& request)
{
    const QByteArray method = request.method.toUpper();
    const QByteArray path = UrlPath::normalize(request.encodedPath());
    for (const Route& route : routes_) {
        if (route.method != method && route.method != "ALL")
            continue;
        if (route.path != path)
            continue;
        HttpResponse response = route.handler(request);
        return route.filter ? route.filter(std::move(response)) : response;
    }
    return HttpResponse::text(404, "Route not found");
}

const std::shared_ptr<ShelfRouter>& app()
{
    static const auto router = std::make_shared<ShelfRouter>();
    return router;
}

void addFileRoute(ShelfRouter& router, const QString& path, const QString& url)
{
    if (!QFileInfo(path).isFile())
        throw std::invalid_argument("Invalid argument(s) (path): does not exist.: \"" + path.toStdString() + "\"");
    if (!url.isNull() && (url.startsWith(u'/') || !QUrl(url, QUrl::TolerantMode).isRelative()))
        throw std::invalid_argument("Invalid argument(s) (url): must be relative.: \"" + url.toStdString() + "\"");
    const std::optional<QByteArray> type = MimeTypeResolver::lookup(path);
    const QString route = url.isNull() ? QString::fromLatin1(UrlPath::encodeSegment(QFileInfo(path).fileName())) : url;
    qCDebug(lcHttp).noquote() << "createFileHandler -> " + route;
    router.get("/" + route.toUtf8(),
               [path, type](const HttpRequest& request) { return handleFile(request, path, [type] { return type; }); });
}

std::shared_ptr<IRequestHandler> createFileHandler(const QString& path, const QString& url)
{
    addFileRoute(*app(), path, url);
    return app();
}

} // namespace tolvane::http
