/*
 * Implements WindowServices by forwarding to the process-wide Global, PlatformUtil and server
 * functions, adding only the chat and shelf ports this object was built with.
 */
#include "process_window_services.h"

#include "discovery/global.h"
#include "http/shared_file_server.h"
#include "http/shelf_router.h"
#include "platform_util.h"
#include "server/chat_server.h"

#include <stdexcept>

namespace tolvane {

ProcessWindowServices::ProcessWindowServices(quint16 chatPort, quint16 shelfPort)
    : chatPort_(chatPort)
    , shelfPort_(shelfPort)
{
}

QStringList ProcessWindowServices::localAddress()
{
    return PlatformUtil::localAddress();
}

void ProcessWindowServices::disableShowDialog()
{
    Global::instance().disableShowDialog();
}

void ProcessWindowServices::enableShowDialog()
{
    Global::instance().enableShowDialog();
}

void ProcessWindowServices::startSendBoardcast(const QString& text)
{
    Global::instance().startSendBoardcast(text);
}

void ProcessWindowServices::stopSendBoradcast()
{
    Global::instance().stopSendBoradcast();
}

void ProcessWindowServices::createChatServer()
{
    // The chat server is created on the port given at construction.
    tolvane::createChatServer(chatPort_);
}

void ProcessWindowServices::serveFile(const QString& path, const QString& urlPath)
{
    try {
        // The handler is built before the server is touched, so a path that throws leaves the
        // server as it was.
        const auto handler = http::createFileHandler(path, urlPath);
        // Only the first registration binds; the server then answers for every file.
        if (!http::SharedFileServer::server())
            http::SharedFileServer::setPort(shelfPort_);
        http::SharedFileServer::serve(handler);
    } catch (const std::invalid_argument& error) {
        throw std::runtime_error(error.what());
    }
}

} // namespace tolvane
