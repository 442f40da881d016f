#include "http_server.h"

#include "http_connection.h"
#include "logging.h"

#include <QTcpSocket>
#include <QTimer>
#include <csignal>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <unistd.h>
#endif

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
    connect(&tcpServer_, &QTcpServer::acceptError, this, &HttpServer::acceptFailed);
}

// Out of descriptors, accepting fails again at every turn of the loop: stop trying for a
// moment instead of spinning, so that connections that end can free descriptors.
void HttpServer::acceptFailed()
{
    if (!tcpServer_.isListening())
        return;
    qCWarning(lcHttp).noquote() << "cannot accept a connection:" << tcpServer_.errorString();
    tcpServer_.pauseAccepting();
    QTimer::singleShot(acceptRetryMs, this, [this] {
        if (tcpServer_.isListening() && connectionCount_ < limits_.maxConnections)
            tcpServer_.resumeAccepting();
    });
}

namespace {
QString peerOf(int descriptor)
{
#ifdef Q_OS_UNIX
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(descriptor, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        return QHostAddress(reinterpret_cast<const sockaddr*>(&address)).toString();
#else
    Q_UNUSED(descriptor);
#endif
    return {};
}
} // namespace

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
        QString peer;
#ifdef Q_OS_UNIX
        if (tcpServer_.hasPendingDescriptors()) {
            const int descriptor = tcpServer_.nextPendingDescriptor();
            peer = peerOf(descriptor);
            // One address may not take every slot: the others must still be answered.
            if (peerConnections_.value(peer) >= limits_.maxConnectionsPerPeer) {
                ::close(descriptor);
                continue;
            }
            connection = new HttpConnection(descriptor, handler_, limits_, this);
        }
#endif
        if (!connection) {
            QTcpSocket* socket = tcpServer_.nextPendingConnection();
            peer = socket->peerAddress().toString();
            if (peerConnections_.value(peer) >= limits_.maxConnectionsPerPeer) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            connection = new HttpConnection(socket, handler_, limits_, this);
        }
        ++connectionCount_;
        ++peerConnections_[peer];
        connect(connection, &HttpConnection::finished, this, [this, peer] { connectionGone(peer); });
    }
}

void HttpServer::connectionGone(const QString& peer)
{
    --connectionCount_;
    if (--peerConnections_[peer] <= 0)
        peerConnections_.remove(peer);
    if (connectionCount_ < limits_.maxConnections && tcpServer_.isListening()) {
        tcpServer_.resumeAccepting();
        acceptConnections();
    }
}

} // namespace tolvane::http
