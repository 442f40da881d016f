#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

namespace tolvane {

// The window's WebSocket client: takes the chat server's http:// address, pings every
// 5 s and gives up a connection whose pong does not come within 5 s. A send on a closed
// connection first connects again; texts wait for that and are dropped if it fails.
// With reconnection on, a connection lost after it was made is tried again with growing
// pauses, and texts sent meanwhile wait for it, until close().
class ChatSocket final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatSocket)

public:
    explicit ChatSocket(const QString& address, QObject* parent = nullptr);

    void open();
    void send(const QByteArray& text);
    void close();
    bool isConnected() const;
    QUrl url() const { return url_; }
    // Texts waiting for a connection.
    qsizetype pendingCount() const { return pending_.size(); }
    void setReconnect(bool on) { reconnect_ = on; }
    // Why the last connection ended, as the server said it (a close frame's reason).
    QString lastCloseReason() const { return lastCloseReason_; }

    static constexpr int pingIntervalMs = 5000;
    // The reason a chat server gives in its close frames when its window closes.
    static inline const QString windowClosedReason = QStringLiteral("window closed");
    // An address that does not answer is given up after this long.
    static constexpr int connectTimeoutMs = 3000;
    // Pauses between reconnection attempts: doubling from the first, at most the last.
    static constexpr int firstRetryMs = 1000;
    static constexpr int longestRetryMs = 5000;

Q_SIGNALS:
    void opened();
    // A connection attempt ended without a connection.
    void failed(const QString& error);
    void textReceived(const QString& text);
    void closed();
    // A lost connection is being made again; attempt counts from 1.
    void reconnecting(int attempt);

private:
    void onConnected();
    void onDisconnected();
    void onPingTick();
    void scheduleReconnect();

    QUrl url_;
    QWebSocket socket_;
    QTimer pingTimer_;
    QTimer connectTimer_;
    QTimer retryTimer_;
    QList<QByteArray> pending_;
    QString lastCloseReason_;
    int attempts_ = 0;
    bool connecting_ = false;
    bool awaitingPong_ = false;
    bool reconnect_ = false;
    bool wasOpen_ = false;
    bool closing_ = false;
};

} // namespace tolvane
