#include "http_server.h"

#include "http_connection.h"
#include "logging.h"

#include <QTcpSocket>
#include <csignal>

namespace tolvane::http {

HttpServer::HttpServer(std::shared_ptr<IRequestHandler> handler, QObject* parent)
    : QObject(parent)
    , handler_(std::move(handler))
{
#ifdef Q_OS_UNIX
    // A client that vanishes while sendfile(2) writes to it must cost an EPIPE, not the
    // process: sendfile has no MSG_NOSIGNAL.
    static const bool sigpipeIgnored = [] {
        std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    Q_UNUSED(sigpipeIgnored);
#endif
#ifdef Q_OS_UNIX
    // A handler that never takes a connection over needs no QTcpSocket: the connection
    // works on the descriptor, which saves Qt's buffering and a size query per read.
    tcpServer_.setDescriptorMode(handler_ && !handler_->mayTakeConnections());
#endif
    connect(&tcpServer_, &QTcpServer::newConnection, this, &HttpServer::acceptConnections);
}

HttpServer::~HttpServer() = default;

bool HttpServer::listen(const QHostAddress& address, quint16 port)
{
    if (!tcpServer_.listen(address, port)) {
        qCDebug(lcHttp).noquote() << "cannot listen on" << address.toString() << port << ":"
                                  << tcpServer_.errorString();
        return false;
    }
    return true;
}

void HttpServer::close()
{
    tcpServer_.close();
}

QByteArray HttpServer::serverName()
{
    return QByteArrayLiteral("Tolvane/" TOLVANE_VERSION);
}

void HttpServer::acceptConnections()
{
    while (tcpServer_.hasPendingConnections() || tcpServer_.hasPendingDescriptors()) {
        if (connectionCount_ >= limits_.maxConnections) {
            // The rest wait in the backlog until a slot frees up.
            tcpServer_.pauseAccepting();
            return;
        }
        HttpConnection* connection = nullptr;
#ifdef Q_OS_UNIX
        if (tcpServer_.hasPendingDescriptors())
            connection = new HttpConnection(tcpServer_.nextPendingDescriptor(), handler_, limits_, this);
#endif
        if (!connection)
            connection = new HttpConnection(tcpServer_.nextPendingConnection(), handler_, limits_, this);
        ++connectionCount_;
        connect(connection, &HttpConnection::finished, this, &HttpServer::connectionGone);
    }
}

void HttpServer::connectionGone()
{
    --connectionCount_;
    if (connectionCount_ < limits_.maxConnections && tcpServer_.isListening()) {
        tcpServer_.resumeAccepting();
        acceptConnections();
    }
}

} // namespace tolvane::http
