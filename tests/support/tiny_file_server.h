#pragma once

#include <QList>
#include <QString>
#include <QTcpServer>

namespace tolvane::test {

// A deliberately small HTTP file server for client-side tests: serves files below a
// folder with a length and last-modified, 404 otherwise, answers "Range: bytes=N-" (206)
// unless If-Range names another date, records every request line (and the Range header
// of each), and can stall or cut a body half-way so that cancellation and resumption can
// be observed. By default every answer is HTTP/1.0 and
// closes its connection; keepAlive() makes it answer HTTP/1.1 requests in order on one
// connection, pipelined ones included.
class TinyFileServer final : public QTcpServer {
    Q_OBJECT

public:
    explicit TinyFileServer(QString root, QObject* parent = nullptr);

    QString base() const; // http://127.0.0.1:PORT
    QStringList requests() const { return requests_; }
    // The Range header of each request, "" when none.
    QStringList ranges() const { return ranges_; }
    // Body bytes sent over all answers.
    qint64 bodyBytesSent() const { return bodyBytesSent_; }
    // Bodies stop after this many bytes and the connection stays open.
    void stallAfter(qint64 bytes) { stallAfter_ = bytes; }
    // The next `times` answers stop after this many body bytes and reset the connection.
    void cutAfter(qint64 bytes, int times = 1)
    {
        cutAfter_ = bytes;
        cuts_ = times;
    }
    // Keep connections open; with closeAfter > 0 each one closes after that many answers,
    // leaving any further requests on it unanswered.
    void keepAlive(int closeAfter = 0)
    {
        keepAlive_ = true;
        closeAfter_ = closeAfter;
    }
    // Answer Want-Repr-Digest with the file's SHA-256, or (lying) with `forced`.
    void offerDigest(QByteArray forced = {})
    {
        offerDigest_ = true;
        forcedDigest_ = std::move(forced);
    }
    int connections() const { return connections_; }
    // The most requests that were waiting at once on one connection.
    int mostPipelined() const { return mostPipelined_; }

private:
    void serve(QTcpSocket* socket);
    void serveKeepAlive(QTcpSocket* socket);
    QByteArray answer(const QByteArray& target, const QByteArray& head, bool keepAlive, bool* stall, bool* cut);

    QString root_;
    QStringList requests_;
    QStringList ranges_;
    qint64 bodyBytesSent_ = 0;
    qint64 cutAfter_ = -1;
    int cuts_ = 0;
    bool offerDigest_ = false;
    QByteArray forcedDigest_;
    qint64 stallAfter_ = -1;
    bool keepAlive_ = false;
    int closeAfter_ = 0;
    int connections_ = 0;
    int mostPipelined_ = 0;
};

} // namespace tolvane::test
