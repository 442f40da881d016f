/*
 * Keeps literal routes in 64 hash tables keyed by "METHOD normalised-path", each key's hash
 * computed once; its top bits choose the table. add() ignores a key already present and stamps
 * each new route with a rising number, and find() looks up both the exact method and "ALL",
 * returning whichever route was added earlier. handleRequest() and prepare() normalise the request
 * path the same way add() normalises routes. addFileRoute() checks its arguments and registers a
 * HEAD/GET pair that serves one file.
 */
#include "shelf_router.h"

#include "file_handler.h"
#include "logging.h"
#include "mime_type_resolver.h"
#include "url_path.h"

#include <QFileInfo>
#include <QUrl>
#include <limits>
#include <stdexcept>

namespace tolvane::http {

ShelfRouter::Key ShelfRouter::keyOf(const QByteArray& upperMethod, const QByteArray& normalizedPath)
{
    // For example "GET /a%20b.txt".
    QByteArray text = upperMethod + ' ' + normalizedPath;
    // The global seed is fixed for the process, so a key built in find() hashes like the one
    // stored by add().
    const size_t hash = qHash(text, QHashSeed::globalSeed());
    return {std::move(text), hash};
}

size_t ShelfRouter::tableOf(const Key& key)
{
    // The top bits pick the table; the tables' buckets go by the low ones.
    return key.hash >> (std::numeric_limits<size_t>::digits - tableBits);
}

void ShelfRouter::add(const QByteArray& method, const QByteArray& route, Handler handler, Filter filter,
                      Prepare prepare)
{
    Key key = keyOf(method.toUpper(), UrlPath::normalize(route));
    Table& table = tables_[tableOf(key)];
    // A route already present keeps answering: the later registration is never reached.
    if (!table.contains(key))
        table.insert(std::move(key), Route{added_++, std::move(handler), std::move(filter), std::move(prepare)});
}

// HEAD and GET share the handler and the prepare step; only HEAD gets a filter.
void ShelfRouter::get(const QByteArray& route, const Handler& handler, const Prepare& prepare)
{
    add(
        "HEAD", route, handler,
        [](HttpResponse response) {
            // content-length is replaced with 0 only when the handler set one; other headers pass
            // as the handler made them.
            if (response.header("content-length"))
                response.setHeader("content-length", "0");
            response.body = QByteArray();
            return response;
        },
        prepare);
    add("GET", route, handler, {}, prepare);
}

void ShelfRouter::remove(const QByteArray& route)
{
    const QByteArray path = UrlPath::normalize(route);
    // These six methods are removed; a route added under any other method stays.
    for (const char* method : {"GET", "HEAD", "ALL", "PUT", "POST", "DELETE"}) {
        const Key key = keyOf(method, path);
        tables_[tableOf(key)].remove(key);
    }
}

const ShelfRouter::Route* ShelfRouter::find(const QByteArray& method, const QByteArray& path) const
{
    const Key exact = keyOf(method, path);
    const Key any = keyOf("ALL", path);
    const Table& exactTable = tables_[tableOf(exact)];
    const Table& anyTable = tables_[tableOf(any)];
    const auto e = exactTable.constFind(exact);
    const auto a = anyTable.constFind(any);
    const Route* first = e == exactTable.cend() ? nullptr : &e.value();
    // An "ALL" route answers only when it was added before the exact one.
    if (a != anyTable.cend() && (!first || a->order < first->order))
        first = &a.value();
    return first;
}

HttpResponse ShelfRouter::handleRequest(const HttpRequest& request)
{
    // The method is upper-cased here, as in add(), so "get" meets a "GET" route.
    const Route* route = find(request.method.toUpper(), UrlPath::normalize(request.encodedPath()));
    if (!route)
        return HttpResponse::text(404, "Route not found");
    HttpResponse response = route->handler(request);
    return route->filter ? route->filter(std::move(response)) : response;
}

void ShelfRouter::prepare(const HttpRequest& request)
{
    const Route* route = find(request.method.toUpper(), UrlPath::normalize(request.encodedPath()));
    if (route && route->prepare)
        route->prepare(request);
}

void addFileRoute(ShelfRouter& router, const QString& path, const QString& url)
{
    // The file is checked only now; it is not checked again here when a request comes.
    if (!QFileInfo(path).isFile())
        throw std::invalid_argument("Invalid argument(s) (path): does not exist.: \"" + path.toStdString() + "\"");
    if (!url.isNull() && (url.startsWith(u'/') || !QUrl(url, QUrl::TolerantMode).isRelative()))
        throw std::invalid_argument("Invalid argument(s) (url): must be relative.: \"" + url.toStdString() + "\"");
    // The MIME type is looked up once here and captured, so every request reuses it.
    const std::optional<QByteArray> type = MimeTypeResolver::lookup(path);
    // By default the encoded base name: "a b.txt" becomes "a%20b.txt". A given url is used as is,
    // and add() normalises it.
    const QString route = url.isNull() ? QString::fromLatin1(UrlPath::encodeSegment(QFileInfo(path).fileName())) : url;
    qCDebug(lcHttp).noquote() << "createFileHandler -> " + route;
    router.get(
        "/" + route.toUtf8(),
        [path, type](const HttpRequest& request) { return handleFile(request, path, [type] { return type; }); },
        [path](const HttpRequest& request) { prepareFile(request, path); });
}

} // namespace tolvane::http
