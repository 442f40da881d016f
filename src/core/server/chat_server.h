#pragma once

#include "config/config.h"
#include "upload_sink.h"

#include <QHash>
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
class UploadReceiver;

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

    // Opens the upload route into `sink` (replacing any earlier sink); uploads that still
    // run into the earlier one stop and leave nothing.
    void setUploadSink(std::shared_ptr<const UploadSink> sink);
    // Closes the upload route if `sink` is the one open: running uploads stop and leave
    // nothing, and the route answers 404 again.
    void clearUploadSink(const UploadSink* sink);
    bool uploadsOpen() const { return sink_ != nullptr; }
    int runningUploads() const { return int(receivers_.size()); }
    const QString& staticFolder() const { return staticFolder_; }

private:
    void takeUpload(QTcpSocket* socket);
    void stopUploads();
    QByteArray uploadInfo() const;

    QString staticFolder_;
    std::shared_ptr<const UploadSink> sink_;
    QList<UploadReceiver*> receivers_;
    QHash<QString, int> uploadsPerPeer_;
    SocketPage* page_;
    QWebSocketServer webSockets_;
    std::unique_ptr<http::HttpServer> http_;
};

} // namespace tolvane
