#include "chat_server.h"

#include "chat_request_handler.h"
#include "http/http_server.h"
#include "logging.h"
#include "runtime_envir.h"
#include "socket_page.h"
#include "upload_receiver.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStorageInfo>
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
    ChatRequestHandler::Uploads uploads{[this] { return sink_ != nullptr; },
                                        [this](QTcpSocket* socket) { takeUpload(socket); },
                                        [this] { return uploadInfo(); }};
    auto handler = std::make_shared<ChatRequestHandler>(
        staticFolder_,
        [this](QTcpSocket* socket) {
            // Ours until its connection is made: one still in its handshake when the
            // server goes is deleted with it instead of being lost.
            socket->setParent(this);
            webSockets_.handleConnection(socket);
        },
        std::move(uploads));
    http_ = std::make_unique<http::HttpServer>(std::move(handler));
}

ChatServer::~ChatServer()
{
    stopUploads();
}

void ChatServer::setUploadSink(std::shared_ptr<const UploadSink> sink)
{
    stopUploads();
    sink_ = std::move(sink);
}

void ChatServer::clearUploadSink(const UploadSink* sink)
{
    if (sink_.get() != sink)
        return;
    stopUploads();
    sink_.reset();
}

void ChatServer::stopUploads()
{
    // cancel() ends each one, which takes it out of receivers_.
    const QList<UploadReceiver*> running = receivers_;
    for (UploadReceiver* receiver : running)
        receiver->cancel();
}

void ChatServer::takeUpload(QTcpSocket* socket)
{
    if (!sink_) {
        socket->deleteLater();
        return;
    }
    const QString peer = socket->peerAddress().toString();
    int& count = uploadsPerPeer_[peer];
    // One over the limit still gets a receiver: it reads the head and answers why.
    auto* receiver = new UploadReceiver(socket, sink_, count >= sink_->limits.maxPerPeer, this);
    ++count;
    receivers_.append(receiver);
    connect(receiver, &UploadReceiver::finished, this, [this, receiver, peer] {
        receivers_.removeOne(receiver);
        if (--uploadsPerPeer_[peer] <= 0)
            uploadsPerPeer_.remove(peer);
    });
}

QByteArray ChatServer::uploadInfo() const
{
    const qint64 free = QStorageInfo(sink_->folder).bytesAvailable();
    const qint64 room = free < 0 ? sink_->limits.maxBytes : qMax<qint64>(0, free - sink_->limits.diskMarginBytes);
    // The window's limit and what the disk has room for now are told apart: the page
    // says "too large" for one and "not enough space" for the other.
    return QJsonDocument(QJsonObject{{QStringLiteral("maxBytes"), double(sink_->limits.maxBytes)},
                                     {QStringLiteral("roomBytes"), double(room)},
                                     {QStringLiteral("maxPerPeer"), sink_->limits.maxPerPeer}})
        .toJson(QJsonDocument::Compact);
}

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
