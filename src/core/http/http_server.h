#pragma once

#include "http_limits.h"
#include "request_handler.h"
#include "tcp_listener.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <memory>

namespace tolvane::http {

class HttpConnection;

// An HTTP/1.1 server on the event loop: one listening socket, keep-alive connections,
// every request handed to one handler. Adds to every response what the library owes every
// client: date, server, the default security headers and the default content type.
class HttpServer final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpServer)

public:
    explicit HttpServer(std::shared_ptr<IRequestHandler> handler, QObject* parent = nullptr);
    ~HttpServer() override;

    // Binds without sharing the port: a port that another listener holds, in this process
    // or another, fails and leaves that listener answering. Port 0 picks a free one.
    bool listen(const QHostAddress& address = QHostAddress::AnyIPv4, quint16 port = 0);
    void close();
    bool isListening() const { return tcpServer_.isListening(); }
    quint16 serverPort() const { return tcpServer_.serverPort(); }
    QHostAddress serverAddress() const { return tcpServer_.serverAddress(); }
    QString errorString() const { return tcpServer_.errorString(); }

    void setLimits(const HttpLimits& limits) { limits_ = limits; }
    const HttpLimits& limits() const { return limits_; }
    const std::shared_ptr<IRequestHandler>& handler() const { return handler_; }
    int connectionCount() const { return connectionCount_; }

    // How long accepting rests after it failed (descriptors ran out).
    static constexpr int acceptRetryMs = 100;

    // The value of the "server" header.
    static QByteArray serverName();

private:
    void acceptConnections();
    void connectionGone(const QString& peer);
    void acceptFailed();

    std::shared_ptr<IRequestHandler> handler_;
    HttpLimits limits_;
    TcpListener tcpServer_;
    int connectionCount_ = 0;
    QHash<QString, int> peerConnections_; // open connections per peer address
};

} // namespace tolvane::http
