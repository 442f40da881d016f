/*
 * Derives what handlers ask of a request head from its raw target and header list. Every path and
 * query accessor first cuts an absolute-form target down to its path with originForm, then splits
 * at the first '?', so "/a?b?c" has path "/a" and query "b?c". Percent-decoding goes through
 * UrlPath::decode. Header lookups scan the list in order, so the first of several repeated fields
 * wins.
 */
#include "http_request.h"

#include "url_path.h"

#include <QUrlQuery>

namespace tolvane::http {
namespace {
// An absolute-form target ("http://host/path") carries its path after the authority.
QByteArrayView originForm(QByteArrayView target)
{
    if (target.startsWith('/'))
        return target;
    const qsizetype scheme = target.indexOf("://");
    if (scheme < 0)
        return target;
    const qsizetype slash = target.indexOf('/', scheme + 3);
    return slash < 0 ? QByteArrayView("/") : target.sliced(slash);
}
} // namespace

std::optional<QByteArray> HttpRequest::header(QByteArrayView name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

QByteArray HttpRequest::encodedPath() const
{
    const QByteArrayView target = originForm(this->target);
    const qsizetype end = target.indexOf('?');
    return (end < 0 ? target : target.first(end)).toByteArray();
}

QByteArray HttpRequest::encodedQuery() const
{
    const QByteArrayView target = originForm(this->target);
    const qsizetype start = target.indexOf('?');
    return start < 0 ? QByteArray() : target.sliced(start + 1).toByteArray();
}

std::optional<QString> HttpRequest::queryValue(const QString& name) const
{
    const QByteArray query = encodedQuery();
    if (query.isEmpty() && !name.isEmpty())
        return std::nullopt;
    for (const QByteArray& pair : query.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        QByteArray key = eq < 0 ? pair : pair.first(eq);
        // '+' turns into a space before percent-decoding, so "a+b%2Bc" yields "a b+c".
        key.replace('+', ' ');
        if (UrlPath::decode(key) != name)
            continue;
        // A key without '=' still matches, with an empty value: "?download" gives "" for download,
        // not nullopt.
        QByteArray value = eq < 0 ? QByteArray() : pair.sliced(eq + 1);
        value.replace('+', ' ');
        return UrlPath::decode(value);
    }
    return std::nullopt;
}

QStringList HttpRequest::pathSegments() const
{
    QStringList segments;
    const QByteArray path = encodedPath();
    for (const QByteArray& segment : path.split('/')) {
        if (!segment.isEmpty())
            segments += UrlPath::decode(segment);
    }
    return segments;
}

QUrl HttpRequest::requestedUri() const
{
    QUrl uri;
    uri.setScheme(QStringLiteral("http"));
    const std::optional<QByteArray> host = header("host");
    QUrl authority;
    if (host && !host->isEmpty())
        authority = QUrl(QStringLiteral("http://") + QString::fromLatin1(*host) + u'/', QUrl::StrictMode);
    if (authority.isValid() && !authority.host().isEmpty() && authority.path() == u"/") {
        uri.setHost(authority.host());
        // port() is -1 when Host names no port, which leaves the URI without one.
        uri.setPort(authority.port());
    } else {
        uri.setHost(localAddress.toString());
        uri.setPort(localPort);
    }
    uri.setPath(QString::fromLatin1(encodedPath()), QUrl::TolerantMode);
    const QByteArray query = encodedQuery();
    // A bare "?" in the target keeps an empty query, so "/a?" stays distinct from "/a".
    if (!query.isEmpty() || target.contains('?'))
        uri.setQuery(QString::fromLatin1(query), QUrl::TolerantMode);
    return uri;
}

} // namespace tolvane::http
