#pragma once

#include <QList>
#include <QString>
#include <QTcpServer>

namespace tolvane::test {

// A deliberately small HTTP file server for client-side tests: serves files below a
// folder with a length, 404 otherwise, records every request line, and can stall a body
// half-way so that cancellation can be observed. By default every answer is HTTP/1.0 and
// closes its connection; keepAlive() makes it answer HTTP/1.1 requests in order on one
// connection, pipelined ones included.
class TinyFileServer final : public QTcpServer {
    Q_OBJECT

public:
    explicit TinyFileServer(QString root, QObject* parent = nullptr);

    QString base() const; // http://127.0.0.1:PORT
    QStringList requests() const { return requests_; }
    // Bodies stop after this many bytes and the connection stays open.
    void stallAfter(qint64 bytes) { stallAfter_ = bytes; }
    // Keep connections open; with closeAfter > 0 each one closes after that many answers,
    // leaving any further requests on it unanswered.
    void keepAlive(int closeAfter = 0)
    {
        keepAlive_ = true;
        closeAfter_ = closeAfter;
    }
    int connections() const { return connections_; }
    // The most requests that were waiting at once on one connection.
    int mostPipelined() const { return mostPipelined_; }

private:
    void serve(QTcpSocket* socket);
    void serveKeepAlive(QTcpSocket* socket);
    QByteArray answer(const QByteArray& target, bool keepAlive, bool* stall);

    QString root_;
    QStringList requests_;
    qint64 stallAfter_ = -1;
    bool keepAlive_ = false;
    int closeAfter_ = 0;
    int connections_ = 0;
    int mostPipelined_ = 0;
};

} // namespace tolvane::test
