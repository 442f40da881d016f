/*
 * Converts between route strings and their arguments: the builders append values as encoded query
 * components after the route name, and parse() splits at the first '?' so that chatArguments and
 * mediaArguments can read the values back decoded.
 */
#include "app_pages.h"

#include <QUrl>

namespace tolvane::gui {

QStringList TolvanePages::routes()
{
    return {home, chat, image, video};
}

RouteRequest TolvanePages::parse(const QString& route)
{
    // Only the first '?' splits: "/image?url=a?b" gives the name "/image" and the query "url=a?b".
    const qsizetype mark = route.indexOf(u'?');
    if (mark < 0)
        return {route, {}};
    return {route.left(mark), QUrlQuery(route.mid(mark + 1))};
}

ChatRouteArguments TolvanePages::chatArguments(const QUrlQuery& query)
{
    ChatRouteArguments arguments;
    arguments.needCreateChatServer =
        query.queryItemValue(QStringLiteral("needCreateChatServer"), QUrl::FullyDecoded) == QStringLiteral("true");
    if (query.hasQueryItem(QStringLiteral("chatServerAddress")))
        arguments.chatServerAddress = query.queryItemValue(QStringLiteral("chatServerAddress"), QUrl::FullyDecoded);
    return arguments;
}

MediaRouteArguments TolvanePages::mediaArguments(const QUrlQuery& query)
{
    // StrictMode makes malformed text yield an invalid QUrl rather than a corrected one.
    return {QUrl(query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded), QUrl::StrictMode)};
}

QString TolvanePages::createChatRoute()
{
    return chat + QStringLiteral("?needCreateChatServer=true");
}

QString TolvanePages::joinChatRoute(const QString& chatServerAddress)
{
    return chat + QStringLiteral("?needCreateChatServer=false&chatServerAddress=") +
           QString::fromLatin1(QUrl::toPercentEncoding(chatServerAddress));
}

namespace {
QString mediaRoute(const QString& name, const QUrl& url)
{
    // The URL is first fully encoded, then percent-encoded once more, so that its own '&' and '='
    // cannot split the route's query; reading with FullyDecoded removes the outer layer.
    return name + QStringLiteral("?url=") +
           QString::fromLatin1(QUrl::toPercentEncoding(url.toString(QUrl::FullyEncoded)));
}
} // namespace

QString TolvanePages::imageRoute(const QUrl& url)
{
    return mediaRoute(image, url);
}

QString TolvanePages::videoRoute(const QUrl& url)
{
    return mediaRoute(video, url);
}

} // namespace tolvane::gui
