#pragma once

#include "config/config.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QWebSocketServer>
#include <memory>

namespace tolvane {

namespace http {
class HttpServer;
}
class SocketPage;

// The chat port: the "/chat" WebSocket route with its relay and history, and the
// static folder that holds the browser client.
class ChatServer final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatServer)

public:
    explicit ChatServer(const QString& staticFolder, QObject* parent = nullptr);
    ~ChatServer() override;

    // Binds without sharing the port; port 0 picks a free one.
    bool listen(const QHostAddress& address = QHostAddress::AnyIPv4, quint16 port = Config::chatPort);
    bool isListening() const;
    quint16 serverPort() const;
    QString errorString() const;

    SocketPage& page() { return *page_; }
    const QString& staticFolder() const { return staticFolder_; }

private:
    QString staticFolder_;
    SocketPage* page_;
    QWebSocketServer webSockets_;
    std::unique_ptr<http::HttpServer> http_;
};

} // namespace tolvane
