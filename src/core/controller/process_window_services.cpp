#include "process_window_services.h"

#include "discovery/global.h"
#include "platform_util.h"

#include <stdexcept>

namespace tolvane {

ProcessWindowServices::ProcessWindowServices(quint16 chatPort, quint16 shelfPort)
    : chatPort_(chatPort)
    , shelfPort_(shelfPort)
{
}

QStringList ProcessWindowServices::localAddress() { return PlatformUtil::localAddress(); }

void ProcessWindowServices::disableShowDialog() { Global::instance().disableShowDialog(); }

void ProcessWindowServices::enableShowDialog() { Global::instance().enableShowDialog(); }

void ProcessWindowServices::startSendBoardcast(const QString& text) { Global::instance().startSendBoardcast(text); }

void ProcessWindowServices::stopSendBoradcast() { Global::instance().stopSendBoradcast(); }

void ProcessWindowServices::createChatServer() {}

void ProcessWindowServices::serveFile(const QString&, const QString&)
{
    throw std::runtime_error("the shared-file server is not available");
}

} // namespace tolvane
