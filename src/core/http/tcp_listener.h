#pragma once

#include <QList>
#include <QTcpServer>

namespace tolvane::http {

// A QTcpServer that can leave accepted sockets as bare descriptors instead of wrapping
// each in a QTcpSocket; newConnection() is emitted either way.
class TcpListener final : public QTcpServer {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TcpListener)

public:
    using QTcpServer::QTcpServer;
    ~TcpListener() override;

    // From now on, accepted sockets wait as descriptors (Unix only).
    void setDescriptorMode(bool on) { descriptorMode_ = on; }
    bool hasPendingDescriptors() const { return !descriptors_.isEmpty(); }
    // The oldest accepted descriptor; the caller owns it.
    int nextPendingDescriptor() { return descriptors_.takeFirst(); }

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    bool descriptorMode_ = false;
    QList<int> descriptors_;
};

} // namespace tolvane::http
