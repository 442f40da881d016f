#include "startup_services.h"

#include "discovery/global.h"
#include "http/http_server.h"
#include "http/shelf_static.h"
#include "logging.h"
#include "platform.h"
#include "platform_util.h"
#include "runtime_envir.h"
#include "startup/web_bundle.h"

namespace tolvane {

StartupReport startServices(const StartupOptions& options)
{
    StartupReport report;
    try {
        RuntimeEnvir::initEnvirWithPackageName(Config::packageName);
    } catch (const std::exception& error) {
        // Without its folders the program still shows its screens; nothing else starts.
        qCCritical(lcStartup).noquote() << "cannot set up the program's folders:" << QString::fromUtf8(error.what());
        return report;
    }
    if (options.fileSystemServer && (PlatformUtil::isDesktop() || currentPlatform() == Platform::Android)) {
        try {
            http::ShelfStatic::setPort(options.fsPort);
            http::ShelfStatic::start();
            report.fileSystemServer = http::ShelfStatic::server() != nullptr;
            report.fileSystemRoot = http::ShelfStatic::rootFor(currentPlatform());
            const quint16 port = report.fileSystemServer ? http::ShelfStatic::server()->serverPort() : options.fsPort;
            for (const QString& address : PlatformUtil::localAddress())
                report.fileSystemAddresses.append(QStringLiteral("http://%1:%2/").arg(address).arg(port));
        } catch (const std::exception& error) {
            qCWarning(lcStartup).noquote() << "file-system server not started:" << QString::fromUtf8(error.what());
        }
    }
    Global::instance().initGlobal();
    // The browser client must be in place before a browser asks the chat server for it;
    // unpacking a few hundred kilobytes takes milliseconds.
    unpack();
    return report;
}

} // namespace tolvane
