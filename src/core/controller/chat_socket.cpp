/*
 * Wraps a QWebSocket that reaches a chat server from its http or https address. open() starts one
 * attempt bounded by connectTimer_; send() writes at once when connected and otherwise queues into
 * pending_, which onConnected flushes. Every failed attempt and every ended connection arrives in
 * onDisconnected, which emits failed or closed. It hands over to scheduleReconnect only once a
 * connection has been open, reconnection is on and close() was not called. A ping goes out on each
 * tick, and one left unanswered closes the connection at the next tick.
 */
#include "chat_socket.h"

#include "logging.h"
#include "server/chat_limits.h"

namespace tolvane {

ChatSocket::ChatSocket(const QString& address, QObject* parent)
    : QObject(parent)
{
    // Any other scheme is kept as it is, and open() then reports it as failed.
    url_ = QUrl(address);
    if (url_.scheme() == u"http")
        url_.setScheme(QStringLiteral("ws"));
    else if (url_.scheme() == u"https")
        url_.setScheme(QStringLiteral("wss"));

    // A peer's text is never longer than the relay takes; anything longer is not held.
    socket_.setMaxAllowedIncomingMessageSize(quint64(ChatLimits().maxTextBytes));
    socket_.setMaxAllowedIncomingFrameSize(quint64(ChatLimits().maxTextBytes));
    pingTimer_.setInterval(pingIntervalMs);
    connect(&pingTimer_, &QTimer::timeout, this, &ChatSocket::onPingTick);
    connectTimer_.setSingleShot(true);
    connectTimer_.setInterval(connectTimeoutMs);
    connect(&connectTimer_, &QTimer::timeout, this, [this] {
        qCInfo(lcChat).noquote() << "no answer from" << url_.toString() << "within" << connectTimeoutMs << "ms";
        socket_.abort();
        // An attempt that never reached the network changes no state: end it here.
        if (connecting_)
            onDisconnected();
    });
    retryTimer_.setSingleShot(true);
    connect(&retryTimer_, &QTimer::timeout, this, [this] {
        // attempts_ was already raised by scheduleReconnect, so the first retry reports 1.
        Q_EMIT reconnecting(attempts_);
        connecting_ = true;
        connectTimer_.start();
        socket_.open(url_);
    });
    connect(&socket_, &QWebSocket::connected, this, &ChatSocket::onConnected);
    // State changes, unlike the error signal, are the same on every Qt 6 version and
    // also report a connection that never came up.
    connect(&socket_, &QWebSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::UnconnectedState)
            onDisconnected();
    });
    connect(&socket_, &QWebSocket::textMessageReceived, this, &ChatSocket::textReceived);
    connect(&socket_, &QWebSocket::pong, this, [this] { awaitingPong_ = false; });
}

void ChatSocket::open()
{
    // A call while an attempt runs or a retry waits does nothing, so sends made meanwhile only
    // queue.
    if (connecting_ || isConnected() || retryTimer_.isActive())
        return;
    closing_ = false;
    connecting_ = true;
    connectTimer_.start();
    if (url_.scheme() != u"ws" && url_.scheme() != u"wss") {
        // Only a chat server's http:// address leads anywhere.
        QTimer::singleShot(0, this, [this] {
            // Reported from the event loop after open() has returned, like any other failed
            // attempt.
            connectTimer_.stop();
            connecting_ = false;
            pending_.clear();
            Q_EMIT failed(QStringLiteral("not a window's address: %1").arg(url_.toString()));
        });
        return;
    }
    socket_.open(url_);
}

bool ChatSocket::isConnected() const
{
    return socket_.state() == QAbstractSocket::ConnectedState;
}

void ChatSocket::send(const QByteArray& text)
{
    if (isConnected()) {
        socket_.sendTextMessage(QString::fromUtf8(text));
        return;
    }
    pending_.append(text);
    open();
}

void ChatSocket::close()
{
    // Set first, so the disconnection this close causes reaches onDisconnected without scheduling
    // a retry.
    closing_ = true;
    pending_.clear();
    pingTimer_.stop();
    retryTimer_.stop();
    connectTimer_.stop();
    socket_.close(QWebSocketProtocol::CloseCodeNormal);
}

void ChatSocket::onConnected()
{
    connecting_ = false;
    connectTimer_.stop();
    wasOpen_ = true;
    attempts_ = 0;
    awaitingPong_ = false;
    pingTimer_.start();
    // pending_ is emptied before sending, and the texts go in the order they were queued.
    const QList<QByteArray> waiting = std::exchange(pending_, {});
    for (const QByteArray& text : waiting)
        socket_.sendTextMessage(QString::fromUtf8(text));
    Q_EMIT opened();
}

void ChatSocket::onDisconnected()
{
    pingTimer_.stop();
    connectTimer_.stop();
    // A first connection that never opened is not retried; it fails.
    const bool retrying = reconnect_ && wasOpen_ && !closing_;
    if (connecting_) {
        connecting_ = false;
        if (retrying) {
            scheduleReconnect();
            return;
        }
        // Queued texts go with the failed attempt; while a retry is pending they stay and go out
        // when it connects.
        pending_.clear();
        Q_EMIT failed(socket_.errorString());
        return;
    }
    lastCloseReason_ = socket_.closeReason();
    Q_EMIT closed();
    if (retrying)
        scheduleReconnect();
}

void ChatSocket::scheduleReconnect()
{
    // Pauses of 1000, 2000 and 4000 ms, then 5000 ms for every later attempt; capping the shift at
    // 8 keeps it from overflowing.
    const int pause = std::min(longestRetryMs, firstRetryMs << std::min(attempts_, 8));
    ++attempts_;
    retryTimer_.start(pause);
}

void ChatSocket::onPingTick()
{
    // The ping sent a full interval ago got no pong; the close leads to onDisconnected, which may
    // reconnect.
    if (awaitingPong_) {
        qCInfo(lcChat) << "no pong within" << pingIntervalMs << "ms, closing";
        socket_.close(QWebSocketProtocol::CloseCodeGoingAway);
        return;
    }
    awaitingPong_ = true;
    socket_.ping();
}

} // namespace tolvane
