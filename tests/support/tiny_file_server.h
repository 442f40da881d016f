#pragma once

#include <QList>
#include <QString>
#include <QTcpServer>

namespace tolvane::test {

// A deliberately small HTTP/1.0 file server for client-side tests: serves files below a
// folder with a length, 404 otherwise, records every request line, and can stall a body
// half-way so that cancellation can be observed.
class TinyFileServer final : public QTcpServer {
    Q_OBJECT

public:
    explicit TinyFileServer(QString root, QObject* parent = nullptr);

    QString base() const; // http://127.0.0.1:PORT
    QStringList requests() const { return requests_; }
    // Bodies stop after this many bytes and the connection stays open.
    void stallAfter(qint64 bytes) { stallAfter_ = bytes; }

private:
    void serve(QTcpSocket* socket);

    QString root_;
    QStringList requests_;
    qint64 stallAfter_ = -1;
};

} // namespace tolvane::test
