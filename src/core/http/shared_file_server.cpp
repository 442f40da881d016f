/*
 * Keeps one process-wide HttpServer for shared files, created by the first serve() that manages to
 * listen and never replaced; the port is read at bind time, so setPort() affects only a bind that
 * has yet to succeed.
 */
#include "shared_file_server.h"

#include "config/config.h"
#include "http_server.h"
#include "logging.h"

#include <QCoreApplication>

namespace tolvane::http {
namespace {
quint16 configuredPort = Config::shelfPort;
HttpServer* runningServer = nullptr;
} // namespace

bool SharedFileServer::serve(const std::shared_ptr<IRequestHandler>& handler)
{
    // Once listening, the handler passed here is not used: the first one keeps answering.
    if (runningServer)
        return true;
    // Parented to the application object; on a failed listen it is deleted at once and
    // runningServer stays null, so the next call tries again.
    auto* server = new HttpServer(handler, QCoreApplication::instance());
    if (!server->listen(QHostAddress::AnyIPv4, configuredPort)) {
        qCDebug(lcHttp).noquote() << "shared-file server: cannot listen on port" << configuredPort << ":"
                                  << server->errorString();
        delete server;
        return false;
    }
    runningServer = server;
    // serverPort() gives the port really bound, which differs from configuredPort when that is 0.
    qCInfo(lcHttp).noquote() << "shared-file server listening on port" << server->serverPort();
    return true;
}

void SharedFileServer::setPort(quint16 port)
{
    configuredPort = port;
}

quint16 SharedFileServer::port()
{
    return configuredPort;
}

HttpServer* SharedFileServer::server()
{
    return runningServer;
}

} // namespace tolvane::http
