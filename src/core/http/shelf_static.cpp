#include "shelf_static.h"

#include "config/config.h"
#include "http_server.h"
#include "logging.h"
#include "static_handler.h"

#include <QCoreApplication>
#include <stdexcept>

namespace tolvane::http {
namespace {
bool started = false;
quint16 configuredPort = Config::shelfAllPort;
bool showHiddenEntries = false;
HttpServer* runningServer = nullptr;
} // namespace

QString ShelfStatic::rootFor(Platform platform)
{
    switch (platform) {
    case Platform::Windows:
        return QStringLiteral("E:\\");
    case Platform::Android:
        return QStringLiteral("/sdcard");
    default:
        return QStringLiteral("/");
    }
}

void ShelfStatic::start()
{
    if (started)
        return;
    started = true;
    const Platform platform = currentPlatform();
    auto handler = createStaticHandler(rootFor(platform), showHiddenEntries);
    // Lives until the process ends; the application object takes it down last.
    auto* server = new HttpServer(std::move(handler), QCoreApplication::instance());
    if (!server->listen(QHostAddress::AnyIPv4, configuredPort)) {
        const QString error = server->errorString();
        delete server;
        if (platform == Platform::Windows)
            return;
        throw std::runtime_error("file-system server: cannot listen on port " + std::to_string(configuredPort) + ": " +
                                 error.toStdString());
    }
    runningServer = server;
    qCInfo(lcHttp).noquote() << "file-system server listening on port" << server->serverPort();
}

void ShelfStatic::setPort(quint16 port)
{
    configuredPort = port;
}

void ShelfStatic::setShowHidden(bool show)
{
    showHiddenEntries = show;
}

quint16 ShelfStatic::port()
{
    return configuredPort;
}

HttpServer* ShelfStatic::server()
{
    return runningServer;
}

} // namespace tolvane::http
