#include "raw_http_client.h"

#include <QDeadlineTimer>
#include <QSignalSpy>

namespace tolvane::test {

// Names are compared case-insensitively and the first matching header wins; nullopt when none
// matches.
std::optional<QByteArray> RawResponse::header(QByteArrayView name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

bool RawHttpClient::connectTo(quint16 port, int timeoutMs)
{
    // Stored so that request() can write the matching Host header.
    port_ = port;
    QSignalSpy connected(&socket_, &QTcpSocket::connected);
    socket_.connectToHost(QStringLiteral("127.0.0.1"), port);
    // The state check also counts a connection that is up even though the spy saw no signal within
    // the wait.
    return connected.wait(timeoutMs) || socket_.state() == QAbstractSocket::ConnectedState;
}

void RawHttpClient::send(const QByteArray& bytes)
{
    socket_.write(bytes);
}

// Waits for more bytes; false on time-out or when the connection has closed.
bool RawHttpClient::fill(int remainingMs)
{
    // Bytes already waiting are taken at once, without entering the event loop.
    if (socket_.bytesAvailable() == 0) {
        if (socket_.state() != QAbstractSocket::ConnectedState)
            return false;
        QSignalSpy ready(&socket_, &QTcpSocket::readyRead);
        QSignalSpy gone(&socket_, &QTcpSocket::disconnected);
        QDeadlineTimer deadline(remainingMs);
        // Waits in slices of 1 to 50 ms until data arrives, the peer disconnects or the deadline
        // passes; for example, 130 ms left gives waits of 50, 50 and 30.
        while (ready.isEmpty() && gone.isEmpty() && !deadline.hasExpired())
            ready.wait(int(std::max<qint64>(1, std::min<qint64>(deadline.remainingTime(), 50))));
        // A disconnect or a time-out with nothing to read yields false.
        if (socket_.bytesAvailable() == 0)
            return false;
    }
    buffer_ += socket_.readAll();
    return true;
}

// One deadline covers the whole response, so timeoutMs bounds every fill below together, not each
// one separately.
std::optional<RawResponse> RawHttpClient::readResponse(bool headRequest, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    qsizetype headEnd = -1;
    while ((headEnd = buffer_.indexOf("\r\n\r\n")) < 0) {
        if (!fill(int(deadline.remainingTime())))
            return std::nullopt;
    }
    RawResponse response;
    // Splitting on '\n' leaves each line's '\r', which the trimmed() calls below remove.
    const QList<QByteArray> lines = buffer_.left(headEnd).split('\n');
    // From "HTTP/1.1 206 Partial Content" the second token gives 206; a malformed status line
    // gives 0.
    const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
    response.status = statusLine.value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        // A colon at position 0 or no colon at all means the line is skipped, not stored with an
        // empty name.
        if (colon > 0)
            response.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    // The + 4 also removes the blank line ending the head, so the buffer starts at the body.
    buffer_.remove(0, headEnd + 4);
    // Below 200 covers 1xx answers, and also a status of 0 from an unreadable status line.
    const bool noBody = headRequest || response.status == 304 || response.status == 204 || response.status < 200;
    if (noBody)
        return response;
    // Content-Length is checked before Transfer-Encoding, so when both are sent the length
    // decides.
    if (const auto length = response.header("content-length")) {
        const qsizetype n = length->toLongLong();
        while (buffer_.size() < n) {
            if (!fill(int(deadline.remainingTime())))
                return std::nullopt;
        }
        response.body = response.rawBody = buffer_.left(n);
        buffer_.remove(0, n);
        return response;
    }
    if (response.header("transfer-encoding") == "chunked") {
        qsizetype pos = 0;
        for (;;) {
            qsizetype lineEnd;
            // pos is where the current chunk's size line starts in buffer_.
            while ((lineEnd = buffer_.indexOf("\r\n", pos)) < 0) {
                if (!fill(int(deadline.remainingTime())))
                    return std::nullopt;
            }
            bool ok = false;
            // The size is hexadecimal, as in "1a" for 26; a size line with anything but a hex
            // number ends the read with nullopt.
            const qsizetype size = buffer_.mid(pos, lineEnd - pos).toLongLong(&ok, 16);
            if (!ok)
                return std::nullopt;
            // The whole chunk and its trailing CRLF must be buffered: for "5\r\nhello\r\n" with
            // lineEnd 1, that is 1 + 2 + 5 + 2 = 10 bytes.
            while (buffer_.size() < lineEnd + 2 + size + 2) {
                if (!fill(int(deadline.remainingTime())))
                    return std::nullopt;
            }
            response.body += buffer_.mid(lineEnd + 2, size);
            pos = lineEnd + 2 + size + 2;
            if (size == 0)
                break;
        }
        // rawBody keeps the size lines and CRLFs exactly as they were sent.
        response.rawBody = buffer_.left(pos);
        buffer_.remove(0, pos);
        return response;
    }
    // With no framing, the body runs until fill fails, that is until the connection closes or the
    // deadline passes.
    while (fill(int(deadline.remainingTime()))) {
    }
    response.body = response.rawBody = buffer_;
    buffer_.clear();
    return response;
}

std::optional<RawResponse> RawHttpClient::request(const QByteArray& method, const QByteArray& target,
                                                  const QByteArray& extraHeaders, int timeoutMs)
{
    // extraHeaders must end each of its lines with CRLF; the final "\r\n" ends the head.
    send(method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port_) + "\r\n" + extraHeaders +
         "\r\n");
    return readResponse(method == "HEAD", timeoutMs);
}

bool RawHttpClient::waitClosed(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Bytes read while waiting are kept in the buffer, so nothing the server sent before closing
    // is lost.
    while (socket_.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired()) {
        QSignalSpy gone(&socket_, &QTcpSocket::disconnected);
        buffer_ += socket_.readAll();
        gone.wait(int(std::max<qint64>(1, std::min<qint64>(deadline.remainingTime(), 50))));
    }
    buffer_ += socket_.readAll();
    return socket_.state() == QAbstractSocket::UnconnectedState;
}

} // namespace tolvane::test
