#include "chat_server.h"

#include "chat_request_handler.h"
#include "http/http_server.h"
#include "logging.h"
#include "runtime_envir.h"
#include "socket_page.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QWebSocket>

namespace tolvane {

ChatServer::ChatServer(const QString& staticFolder, QObject* parent)
    : QObject(parent)
    , staticFolder_(staticFolder)
    , page_(new SocketPage(this))
    , webSockets_(QStringLiteral("tolvane"), QWebSocketServer::NonSecureMode)
{
    connect(&webSockets_, &QWebSocketServer::newConnection, this, [this] {
        while (webSockets_.hasPendingConnections())
            page_->addConnection(webSockets_.nextPendingConnection());
    });
    auto handler = std::make_shared<ChatRequestHandler>(staticFolder_, [this](QTcpSocket* socket) {
        // Ours until its connection is made: one still in its handshake when the
        // server goes is deleted with it instead of being lost.
        socket->setParent(this);
        webSockets_.handleConnection(socket);
    });
    http_ = std::make_unique<http::HttpServer>(std::move(handler));
}

ChatServer::~ChatServer() = default;

bool ChatServer::listen(const QHostAddress& address, quint16 port)
{
    return http_->listen(address, port);
}

bool ChatServer::isListening() const
{
    return http_->isListening();
}

quint16 ChatServer::serverPort() const
{
    return http_->serverPort();
}

QString ChatServer::errorString() const
{
    return http_->errorString();
}

} // namespace tolvane
