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

    static constexpr int pingIntervalMs = 5000;

Q_SIGNALS:
    void opened();
    // A connection attempt ended without a connection.
    void failed(const QString& error);
    void textReceived(const QString& text);
    void closed();

private:
    void onConnected();
    void onDisconnected();
    void onPingTick();

    QUrl url_;
    QWebSocket socket_;
    QTimer pingTimer_;
    QList<QByteArray> pending_;
    bool connecting_ = false;
    bool awaitingPong_ = false;
};

} // namespace tolvane
