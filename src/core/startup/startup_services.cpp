#include "startup_services.h"

#include "discovery/global.h"
#include "logging.h"
#include "platform_util.h"
#include "runtime_envir.h"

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
    Q_UNUSED(options);
    Global::instance().initGlobal();
    return report;
}

} // namespace tolvane
