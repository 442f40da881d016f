/*
 * Implements TinyFileServer: accepted sockets are routed per read to serve or serveKeepAlive. Both
 * parse request heads and call answer, which records the request, reads the file below root_,
 * builds headers (range, digest, last-modified) and applies the stall and cut settings. Whether to
 * close, reset or keep the socket open is decided by the caller from the flags answer sets.
 */
#include "tiny_file_server.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QTcpSocket>
#include <QUrl>

namespace tolvane::test {

TinyFileServer::TinyFileServer(QString root, QObject* parent)
    : QTcpServer(parent)
    , root_(std::move(root))
{
    // Port 0 lets the system pick a free loopback port, read back through base().
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
        // Drains every pending connection, since several may be queued behind one newConnection
        // signal.
        while (QTcpSocket* socket = nextPendingConnection()) {
            ++connections_;
            connect(socket, &QTcpSocket::readyRead, this,
                    [this, socket] { keepAlive_ ? serveKeepAlive(socket) : serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QString TinyFileServer::base() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(serverPort());
}

namespace {
// Matches the header name case-insensitively and returns the first match's value with whitespace
// trimmed, including the trailing \r. Returns empty when the header is absent; the request line
// has no colon before its first character, so it never matches.
QByteArray headerOf(const QByteArray& head, QByteArrayView name)
{
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && QByteArrayView(line).first(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}
} // namespace

QByteArray TinyFileServer::answer(const QByteArray& target, const QByteArray& head, bool keepAlive, bool* stall,
                                  bool* cut)
{
    // Requests are logged before the file lookup, so 404s appear in requests() and ranges() too.
    requests_.append(QString::fromUtf8(target));
    const QByteArray range = headerOf(head, "range");
    ranges_.append(QString::fromLatin1(range));
    const QUrl url(QString::fromUtf8(target));
    const QByteArray version = keepAlive ? "HTTP/1.1" : "HTTP/1.0";
    const QByteArray connection = keepAlive ? "" : "Connection: close\r\n";
    // The decoded URL path is appended directly to root_, so "/a%20b" maps to root_ + "/a b".
    QFile file(root_ + url.path(QUrl::FullyDecoded));
    if (!file.open(QIODevice::ReadOnly))
        return version + " 404 Not Found\r\nContent-Length: 9\r\n" + connection + "\r\nNot Found";
    QByteArray body = file.readAll();
    // Formatted with the C locale in UTC, so the If-Range comparison below is an exact string
    // match against this text.
    const QByteArray modified =
        QLocale::c()
            .toString(file.fileTime(QFileDevice::FileModificationTime).toUTC(), "ddd, dd MMM yyyy hh:mm:ss")
            .toLatin1() +
        " GMT";
    QByteArray status = " 200 OK\r\n";
    QByteArray extra;
    if (offerDigest_ && !headerOf(head, "want-repr-digest").isEmpty()) {
        const QByteArray digest =
            forcedDigest_.isEmpty() ? QCryptographicHash::hash(body, QCryptographicHash::Sha256) : forcedDigest_;
        extra += "Repr-Digest: sha-256=:" + digest.toBase64() + ":\r\n";
    }
    const QByteArray ifRange = headerOf(head, "if-range");
    // Only open-ended ranges are honoured. "bytes=100-" gives from = 100; for a 250-byte file the
    // answer is 206 with "Content-Range: bytes 100-249/250" and a 150-byte body. A start at or
    // beyond the end leaves a 200 with the whole file.
    if (range.startsWith("bytes=") && range.endsWith('-') && (ifRange.isEmpty() || ifRange == modified)) {
        const qint64 from = range.mid(6, range.size() - 7).toLongLong();
        if (from < body.size()) {
            status = " 206 Partial Content\r\n";
            extra += "Content-Range: bytes " + QByteArray::number(from) + '-' + QByteArray::number(body.size() - 1) +
                     '/' + QByteArray::number(body.size()) + "\r\n";
            body = body.mid(from);
        }
    }
    const QByteArray responseHead = version + status + "Content-Type: application/octet-stream\r\nContent-Length: " +
                                    QByteArray::number(body.size()) + "\r\nLast-Modified: " + modified + "\r\n" +
                                    extra + connection + "\r\n";
    *stall = stallAfter_ >= 0 && stallAfter_ < body.size();
    *cut = !*stall && cuts_ > 0 && cutAfter_ >= 0 && cutAfter_ < body.size();
    if (*cut)
        --cuts_;
    const QByteArray sent = *stall ? body.left(stallAfter_) : *cut ? body.left(cutAfter_) : body;
    bodyBytesSent_ += sent.size();
    return responseHead + sent;
}

// Buffers bytes in the socket's "pending" property until the head is complete, then answers one
// request and marks the socket served, so any further bytes on it are ignored.
void TinyFileServer::serve(QTcpSocket* socket)
{
    if (socket->property("served").toBool())
        return;
    QByteArray pending = socket->property("pending").toByteArray() + socket->readAll();
    const qsizetype end = pending.indexOf("\r\n\r\n");
    if (end < 0) {
        socket->setProperty("pending", pending);
        return;
    }
    const QByteArray head = pending.left(end);
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).trimmed().split(' ');
    socket->setProperty("served", true);
    if (requestLine.size() < 2)
        return socket->disconnectFromHost();
    bool stall = false;
    bool cut = false;
    socket->write(answer(requestLine.at(1), head, false, &stall, &cut));
    // Flushing before abort pushes out the partial body; abort then resets the connection instead
    // of closing it cleanly.
    if (cut) {
        socket->flush();
        socket->abort();
    } else if (!stall) { // else keep the connection open, mid-body
        socket->disconnectFromHost();
    }
}

void TinyFileServer::serveKeepAlive(QTcpSocket* socket)
{
    // Answers every complete head in the buffer in order. Leftover bytes and the answer count
    // persist on the socket between reads.
    QByteArray pending = socket->property("pending").toByteArray() + socket->readAll();
    int answered = socket->property("answered").toInt();
    // Counts complete heads waiting in this buffer, i.e. how many requests the client sent before
    // getting answers.
    mostPipelined_ = std::max(mostPipelined_, int(pending.count("\r\n\r\n")));
    qsizetype end = 0;
    while (socket->state() == QAbstractSocket::ConnectedState && (end = pending.indexOf("\r\n\r\n")) >= 0) {
        const QByteArray head = pending.left(end);
        pending.remove(0, end + 4);
        const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
        // Requires the version field as well, unlike serve.
        if (requestLine.size() < 3)
            return socket->disconnectFromHost();
        bool stall = false;
        bool cut = false;
        socket->write(answer(requestLine.at(1), head, true, &stall, &cut));
        ++answered;
        if (stall)
            return; // mid-body for good: later requests stay unanswered
        if (cut) {
            socket->flush();
            socket->abort();
            return;
        }
        // After the closeAfter_-th answer the socket leaves ConnectedState, which ends the loop
        // and leaves remaining requests unanswered.
        if (closeAfter_ > 0 && answered == closeAfter_)
            socket->disconnectFromHost();
    }
    socket->setProperty("pending", pending);
    socket->setProperty("answered", answered);
}

} // namespace tolvane::test
