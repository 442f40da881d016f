/*
 * Routes requests on the chat port. wantsConnection picks the requests whose socket goes to
 * takeConnection: WebSocket upgrades on the chat path, and PUT or POST uploads while the upload
 * route is open. Every other request gets a response from handleRequest. That is 426 on the chat
 * path, upload info, 404 or 405 on the upload route, or else a file from the static folder. Static
 * paths are served only after their decoded segments and each step's entry are checked.
 */
#include "chat_request_handler.h"

#include "http/file_handler.h"
#include "http/mime_type_resolver.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QTcpSocket>
#include <utility>

namespace tolvane {
namespace {

// Looks at every Connection header and each comma-separated token in it, ignoring case, so
// "keep-alive, Upgrade" counts.
bool hasUpgradeToken(const http::HttpRequest& request)
{
    for (const auto& [name, value] : request.headers) {
        if (name.compare("connection", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray& token : value.split(',')) {
            if (token.trimmed().compare("upgrade", Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

// The file's type by its name, or else by its first bytes.
http::ContentTypeFunction contentTypeOf(const QString& path)
{
    // The path is captured by value and the lookup runs only when the function is called. The name
    // lookup comes first, and content sniffing runs only when it finds nothing.
    return [path]() -> std::optional<QByteArray> {
        if (auto type = http::MimeTypeResolver::lookup(QFileInfo(path).fileName()))
            return type;
        const QMimeType sniffed = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchContent);
        // An invalid or default (generic binary) sniffed type gives no type at all.
        if (!sniffed.isValid() || sniffed.isDefault())
            return std::nullopt;
        return sniffed.name().toUtf8();
    };
}

// A plain entry below the folder: every step from the folder down exists and none of
// them is a symbolic link.
bool isPlainEntry(const QString& folder, const QStringList& segments)
{
    // Every prefix is checked, so a link in a middle folder is refused, not just one at the end;
    // with no segments the folder itself passes.
    QString path = folder;
    for (const QString& segment : segments) {
        path += u'/' + segment;
        const QFileInfo info(path);
        if (info.isSymLink() || !info.exists())
            return false;
    }
    return true;
}

} // namespace

ChatRequestHandler::ChatRequestHandler(QString staticFolder, ConnectionTaker takeChatConnection, Uploads uploads)
    : staticFolder_(std::move(staticFolder))
    , takeChatConnection_(std::move(takeChatConnection))
    , uploads_(std::move(uploads))
{
}

bool ChatRequestHandler::isUploadPath(const http::HttpRequest& request)
{
    // Tested on the encoded path, so "/upload" without the slash is not an upload path.
    return request.encodedPath().startsWith("/upload/");
}

bool ChatRequestHandler::isChatPath(const http::HttpRequest& request)
{
    const QByteArray path = request.encodedPath();
    return path == "/chat" || path == "/chat/";
}

http::HttpResponse ChatRequestHandler::notFound()
{
    // The body is not ASCII, so the charset is set explicitly.
    http::HttpResponse response = http::HttpResponse::text(404, QByteArrayLiteral("把端口换成7000试试"));
    response.setHeader("content-type", "text/plain; charset=utf-8");
    return response;
}

bool ChatRequestHandler::wantsConnection(const http::HttpRequest& request) const
{
    // The size test needs a name after the 8-character "/upload/". The open function is tested for
    // being set before it is called.
    if (isUploadPath(request))
        return (request.method == "PUT" || request.method == "POST") && request.encodedPath().size() > 8 &&
               uploads_.open && uploads_.open();
    return isChatPath(request) && hasUpgradeToken(request);
}

void ChatRequestHandler::takeConnection(const http::HttpRequest& request, QTcpSocket* socket)
{
    // Takes the same path test as wantsConnection to pick where the socket goes.
    if (isUploadPath(request))
        uploads_.take(socket);
    else
        takeChatConnection_(socket);
}

http::HttpResponse ChatRequestHandler::handleRequest(const http::HttpRequest& request)
{
    if (isChatPath(request)) {
        // The chat route only speaks WebSocket.
        http::HttpResponse response =
            http::HttpResponse::text(426, QByteArrayLiteral("This address is a WebSocket endpoint.\n"));
        // These headers on the 426 tell a plain HTTP client that the route needs a WebSocket
        // upgrade.
        response.setHeader("upgrade", "websocket");
        response.setHeader("connection", "Upgrade");
        return response;
    }
    // "/upload" is caught here too, so a closed route gives 404 for it as well.
    if (isUploadPath(request) || request.encodedPath() == "/upload") {
        if (!uploads_.open || !uploads_.open())
            return notFound();
        // Only GET or HEAD on exactly "/upload/" gets the info. "/upload", or any other method or
        // name reaching here, gets 405.
        if (request.encodedPath() != "/upload/" || (request.method != "GET" && request.method != "HEAD")) {
            http::HttpResponse response = http::HttpResponse::text(405, QByteArrayLiteral("Method Not Allowed\n"));
            response.setHeader("allow", "PUT, POST");
            return response;
        }
        http::HttpResponse response = http::HttpResponse::text(200, uploads_.info());
        response.setHeader("content-type", "application/json; charset=utf-8");
        response.setHeader("cache-control", "no-store");
        return response;
    }
    // The static folder serves only GET and HEAD.
    if (request.method != "GET" && request.method != "HEAD") {
        http::HttpResponse response = http::HttpResponse::text(405, QByteArrayLiteral("Method Not Allowed\n"));
        response.setHeader("allow", "GET, HEAD");
        return response;
    }
    return serveStatic(request);
}

http::HttpResponse ChatRequestHandler::serveStatic(const http::HttpRequest& request) const
{
    const QStringList segments = request.pathSegments();
    for (const QString& segment : segments) {
        // Decoded segments: "%2e%2e" and "%2F" arrive here as ".." and "/".
        if (segment == u".." || segment == u"." || segment.contains(u'/') || segment.contains(u'\\') ||
            segment.contains(QChar(0)))
            return notFound();
    }
    // Uploads are shared by the shared-file server while their window is open, not here.
    if (!segments.isEmpty() && segments.first() == uploadsFolderName)
        return notFound();
    // Runs after the segment checks, so only plain names are joined onto the folder.
    if (!isPlainEntry(staticFolder_, segments))
        return notFound();

    // With no segments, as for "/", the folder itself is the path.
    const QString path = segments.isEmpty() ? staticFolder_ : staticFolder_ + u'/' + segments.join(u'/');
    const QFileInfo info(path);
    if (info.isDir()) {
        // A folder asked without its slash, such as "/docs", is redirected to "/docs/" before its
        // index is served.
        if (!request.encodedPath().endsWith('/'))
            return http::redirectToAddTrailingSlash(request.requestedUri());
        const QString index = path + QStringLiteral("/index.html");
        const QFileInfo indexInfo(index);
        // The index must be a regular file, not a link.
        if (indexInfo.isSymLink() || !indexInfo.isFile())
            return notFound();
        return http::handleFile(request, index, contentTypeOf(index), std::nullopt);
    }
    // A file asked with a trailing slash, such as "/app.js/", or an entry that is neither file nor
    // folder, is not found.
    if (!info.isFile() || request.encodedPath().endsWith('/'))
        return notFound();
    return http::handleFile(request, path, contentTypeOf(path), std::nullopt);
}

} // namespace tolvane
