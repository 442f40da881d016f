#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>
#include <optional>

namespace tolvane::gui {

// A route as navigated to: its name and its query parameters.
struct RouteRequest {
    QString name;
    QUrlQuery query;
};

// What the "/chat" route hands its page.
struct ChatRouteArguments {
    // True only for the exact text "true".
    bool needCreateChatServer = false;
    // Percent-decoded; none when absent.
    std::optional<QString> chatServerAddress;
};

// What the "/image" and "/video" routes hand their page.
struct MediaRouteArguments {
    // Percent-decoded; empty when absent.
    QUrl url;
};

// The application's named routes.
class TolvanePages final {
public:
    static inline const QString home = QStringLiteral("/tolvane/");
    static inline const QString chat = QStringLiteral("/chat");
    static inline const QString image = QStringLiteral("/image");
    static inline const QString video = QStringLiteral("/video");

    // The route names, in table order.
    static QStringList routes();

    // Splits "name?query"; the name is compared whole.
    static RouteRequest parse(const QString& route);
    static ChatRouteArguments chatArguments(const QUrlQuery& query);
    static MediaRouteArguments mediaArguments(const QUrlQuery& query);

    // "/chat?needCreateChatServer=true": a new window on this device.
    static QString createChatRoute();
    // "/chat?needCreateChatServer=false&chatServerAddress=" + the address encoded as a
    // query component, so that it reaches the route unchanged.
    static QString joinChatRoute(const QString& chatServerAddress);
    // "/image?url=" and "/video?url=" + the URL encoded as a query component.
    static QString imageRoute(const QUrl& url);
    static QString videoRoute(const QUrl& url);
};

} // namespace tolvane::gui
