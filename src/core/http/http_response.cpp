/*
 * Builds responses and edits their header list, which keeps the order headers are sent in and
 * compares names case-insensitively. It also names each status code for the status line.
 */
#include "http_response.h"

namespace tolvane::http {

HttpResponse HttpResponse::text(int status, const QByteArray& body)
{
    HttpResponse response(status);
    // The length is computed from the same array that becomes the body, so at creation the two
    // agree byte for byte.
    response.headers.append({QByteArrayLiteral("content-length"), QByteArray::number(body.size())});
    response.body = body;
    return response;
}

std::optional<QByteArray> HttpResponse::header(QByteArrayView name) const
{
    // This returns the first match in send order, as HttpRequest::header does.
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

void HttpResponse::setHeader(const QByteArray& name, const QByteArray& value)
{
    // Only the first match is replaced; later fields of the same name remain, and an appended
    // field keeps the name's case as given.
    for (auto& [key, old] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            old = value;
            return;
        }
    }
    headers.append({name, value});
}

void HttpResponse::removeHeader(QByteArrayView name)
{
    // Unlike setHeader, this removes every field of that name.
    headers.removeIf([name](const auto& header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
}

QByteArray HttpResponse::reasonPhrase(int status)
{
    switch (status) {
    case 100:
        return QByteArrayLiteral("Continue");
    case 101:
        return QByteArrayLiteral("Switching Protocols");
    case 200:
        return QByteArrayLiteral("OK");
    case 201:
        return QByteArrayLiteral("Created");
    case 204:
        return QByteArrayLiteral("No Content");
    case 206:
        return QByteArrayLiteral("Partial Content");
    case 301:
        return QByteArrayLiteral("Moved Permanently");
    case 302:
        return QByteArrayLiteral("Found");
    case 304:
        return QByteArrayLiteral("Not Modified");
    case 400:
        return QByteArrayLiteral("Bad Request");
    case 403:
        return QByteArrayLiteral("Forbidden");
    case 404:
        return QByteArrayLiteral("Not Found");
    case 405:
        return QByteArrayLiteral("Method Not Allowed");
    case 408:
        return QByteArrayLiteral("Request Timeout");
    case 411:
        return QByteArrayLiteral("Length Required");
    case 413:
        return QByteArrayLiteral("Payload Too Large");
    case 416:
        return QByteArrayLiteral("Requested Range Not Satisfiable");
    case 426:
        return QByteArrayLiteral("Upgrade Required");
    case 431:
        return QByteArrayLiteral("Request Header Fields Too Large");
    case 500:
        return QByteArrayLiteral("Internal Server Error");
    case 501:
        return QByteArrayLiteral("Not Implemented");
    case 503:
        return QByteArrayLiteral("Service Unavailable");
    default:
        // Codes without an entry get a generic phrase by class: 207 gives "OK", while 418 and 599
        // give "Error".
        return status < 400 ? QByteArrayLiteral("OK") : QByteArrayLiteral("Error");
    }
}

} // namespace tolvane::http
