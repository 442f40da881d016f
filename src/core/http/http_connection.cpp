#include "http_connection.h"

#include "http_date.h"
#include "http_server.h"
#include "logging.h"

#include <QSocketNotifier>
#include <QTcpSocket>
#include <charconv>
#include <cstring>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/socket.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/sendfile.h>
#endif

namespace tolvane::http {
namespace {
// Bodies up to this size go out in the same write as the head.
constexpr qint64 inlineBodyLimit = 64 * 1024;
// Copying fallback and streamed bodies: keep at most this much queued in the socket.
constexpr qint64 writeHighWater = 512 * 1024;
constexpr qint64 readChunk = 256 * 1024;
// One sendfile turn writes at most this much before other clients get their turn.
constexpr qint64 sendfileTurn = 16 * 1024 * 1024;
// How long a closing connection may take to flush and hear the client close.
constexpr int lingerMs = 2000;

bool bodyAllowed(int status)
{
    return status >= 200 && status != 204 && status != 304;
}

// Appends to a byte array with plain copies into room made beforehand; grows it only when
// the estimate was short.
class HeadWriter {
public:
    HeadWriter(QByteArray& out, qsizetype room)
        : out_(out)
        , used_(out.size())
    {
        out_.resize(used_ + room);
    }

    void put(QByteArrayView bytes)
    {
        if (used_ + bytes.size() > out_.size())
            out_.resize(std::max(out_.size() * 2, used_ + bytes.size()));
        std::memcpy(out_.data() + used_, bytes.data(), size_t(bytes.size()));
        used_ += bytes.size();
    }

    void header(QByteArrayView name, QByteArrayView value)
    {
        put(name);
        put(": ");
        put(value);
        put("\r\n");
    }

    void finish() { out_.resize(used_); }

private:
    QByteArray& out_;
    qsizetype used_;
};

enum DefaultHeaderBit : unsigned {
    DateBit = 1,
    ServerBit = 2,
    FrameOptionsBit = 4,
    ContentTypeOptionsBit = 8,
    XssProtectionBit = 16,
    ContentTypeBit = 32,
    ContentLengthBit = 64,
};

// The bit of a header that the server adds when the handler has not; 0 for any other.
unsigned defaultHeaderBit(QByteArrayView name)
{
    static constexpr std::pair<QByteArrayView, unsigned> known[] = {
        {"date", DateBit},
        {"server", ServerBit},
        {"x-frame-options", FrameOptionsBit},
        {"x-content-type-options", ContentTypeOptionsBit},
        {"x-xss-protection", XssProtectionBit},
        {"content-type", ContentTypeBit},
        {"content-length", ContentLengthBit},
    };
    for (const auto& [header, bit] : known) {
        if (name.size() == header.size() && name.compare(header, Qt::CaseInsensitive) == 0)
            return bit;
    }
    return 0;
}
} // namespace

HttpConnection::HttpConnection(QTcpSocket* socket, std::shared_ptr<IRequestHandler> handler, const HttpLimits& limits,
                               QObject* parent)
    : QObject(parent)
    , socket_(socket)
    , handler_(std::move(handler))
    , limits_(limits)
{
    socket_->setParent(this);
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Bounds what a client can make us hold by sending ahead of our answers.
    socket_->setReadBufferSize(limits_.maxHeadBytes * 2);
    connect(socket_, &QTcpSocket::readyRead, this, &HttpConnection::readyRead);
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
        if (state_ == State::Writing) {
            armTimeout(limits_.sendStallTimeoutMs);
            pump();
        } else if (state_ == State::Closing && socket_->bytesToWrite() == 0) {
            closeConnection();
        } else if (state_ == State::ReadingHead && socket_->bytesAvailable() > 0) {
            parseHead();
        }
    });
    connect(socket_, &QTcpSocket::disconnected, this, &HttpConnection::end);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &HttpConnection::timerFired);
    armTimeout(limits_.idleTimeoutMs);
    if (socket_->state() != QAbstractSocket::ConnectedState)
        QMetaObject::invokeMethod(this, &HttpConnection::end, Qt::QueuedConnection);
}

HttpConnection::~HttpConnection() = default;

qint64 HttpConnection::nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void HttpConnection::armTimeout(int ms)
{
    // Every request moves the deadline; restarting a QTimer each time would cost a timer
    // unregistration and registration. The timer is only restarted when the deadline comes
    // sooner than it is set for; a timer that fires before the deadline is set again.
    deadline_ = nowMs() + ms;
    if (!timer_.isActive() || deadline_ < timerDue_) {
        timer_.start(ms);
        timerDue_ = deadline_;
    }
}

void HttpConnection::timerFired()
{
    const qint64 left = deadline_ - nowMs();
    if (left > 0) {
        timer_.start(int(left));
        timerDue_ = deadline_;
        return;
    }
    timedOut();
}

void HttpConnection::readyRead()
{
    switch (state_) {
    case State::ReadingHead:
        parseHead();
        break;
    case State::DiscardingBody:
        discardBody();
        break;
    case State::Writing:
        break; // the next request waits in the buffer
    case State::Closing:
        socket_->skip(socket_->bytesAvailable());
        break;
    }
}

void HttpConnection::parseHead()
{
    if (ended_ || state_ != State::ReadingHead)
        return;
    // Answers queued for a client that sends requests without reading them hold back the next.
    if (socket_->bytesToWrite() > writeHighWater)
        return;
    // One copy of what has arrived, into a buffer kept for the connection's life; nothing
    // is consumed before the handler has said whether it takes the connection over.
    const qint64 available = std::min<qint64>(socket_->bytesAvailable(), limits_.maxHeadBytes + 4);
    if (available <= 0)
        return;
    headBuffer_.resize(available);
    const qint64 peeked = socket_->peek(headBuffer_.data(), available);
    QByteArrayView data(headBuffer_.constData(), std::max<qint64>(peeked, 0));
    // Blank lines before a request line are allowed and ignored.
    qsizetype blank = 0;
    while (blank < data.size() && (data[blank] == '\r' || data[blank] == '\n'))
        ++blank;
    if (blank > 0) {
        socket_->skip(blank);
        data = data.sliced(blank);
        if (data.isEmpty())
            return;
    }
    head_ = HttpHeadParser::parse(data, limits_);
    if (headBuffer_.size() > 4096)
        headBuffer_.clear(); // an unusually large head: do not keep its room for good
    if (head_.status == HttpHeadParser::Status::NeedMore) {
        // The head time-out runs from its first byte; a head that arrives whole needs none.
        if (!headStarted_) {
            headStarted_ = true;
            armTimeout(limits_.headTimeoutMs);
        }
        return;
    }
    switch (head_.status) {
    case HttpHeadParser::Status::NeedMore:
        return;
    case HttpHeadParser::Status::Malformed:
        answerAndClose(400, "Bad Request");
        return;
    case HttpHeadParser::Status::TooLarge:
        answerAndClose(431, "Request Header Fields Too Large");
        return;
    case HttpHeadParser::Status::Complete:
        break;
    }
    headStarted_ = false;
    HttpRequest& request = head_.request;
    request.localAddress = socket_->localAddress();
    request.localPort = socket_->localPort();
    request.peerAddress = socket_->peerAddress();
    request.peerPort = socket_->peerPort();
    dispatch();
}

void HttpConnection::dispatch()
{
    if (handler_->wantsConnection(head_.request)) {
        handOver();
        return;
    }
    socket_->skip(head_.headLength);
    keepAlive_ = head_.request.keepAlive;
    if (head_.chunked) {
        // A chunked request body is never needed here; answer and close instead of reading it.
        keepAlive_ = false;
    } else if (head_.contentLength && *head_.contentLength > quint64(limits_.maxBodyBytes)) {
        answerAndClose(413, "Payload Too Large");
        return;
    } else if (head_.contentLength && *head_.contentLength > 0) {
        bodyLeft_ = *head_.contentLength;
        state_ = State::DiscardingBody;
        armTimeout(limits_.headTimeoutMs);
        discardBody();
        return;
    }
    respond();
}

void HttpConnection::respond()
{
    HttpResponse response;
    try {
        response = handler_->handleRequest(head_.request);
    } catch (const std::exception& error) {
        qCWarning(lcHttp).noquote() << "request handler failed on" << head_.request.method << head_.request.target
                                    << ":" << error.what();
        response = HttpResponse::text(500, "Internal Server Error");
        response.setHeader("content-type", "text/plain");
    } catch (...) {
        qCWarning(lcHttp).noquote() << "request handler failed on" << head_.request.method << head_.request.target;
        response = HttpResponse::text(500, "Internal Server Error");
        response.setHeader("content-type", "text/plain");
    }
    startResponse(std::move(response));
}

void HttpConnection::discardBody()
{
    const qint64 n = std::min<qint64>(socket_->bytesAvailable(), static_cast<qint64>(bodyLeft_));
    if (n > 0)
        socket_->skip(n);
    bodyLeft_ -= quint64(n);
    if (bodyLeft_ > 0)
        return;
    respond();
}

void HttpConnection::handOver()
{
    const HttpRequest request = head_.request;
    QTcpSocket* socket = socket_;
    timer_.stop();
    delete writeNotifier_;
    writeNotifier_ = nullptr;
    disconnect(socket, nullptr, this, nullptr);
    socket->setReadBufferSize(0);
    socket->setParent(nullptr);
    socket_ = nullptr;
    ended_ = true;
    Q_EMIT finished();
    deleteLater();
    handler_->takeConnection(request, socket);
}

void HttpConnection::answerAndClose(int status, const QByteArray& text)
{
    head_.request = HttpRequest();
    head_.request.method = "GET";
    keepAlive_ = false;
    HttpResponse response = HttpResponse::text(status, text);
    response.setHeader("content-type", "text/plain");
    startResponse(std::move(response));
}

void HttpConnection::startResponse(HttpResponse response)
{
    state_ = State::Writing;
    armTimeout(limits_.sendStallTimeoutMs);
    const HttpRequest& request = head_.request;

    // Which of the headers the server owes every answer the handler has set already, in
    // one pass over its headers (the server's own come after the handler's, in this order).
    unsigned present = 0;
    qsizetype transferEncodingAt = -1;
    qsizetype connectionAt = -1;
    for (qsizetype i = 0; i < response.headers.size(); ++i) {
        const QByteArray& name = response.headers.at(i).first;
        present |= defaultHeaderBit(name);
        if (transferEncodingAt < 0 && name.compare("transfer-encoding", Qt::CaseInsensitive) == 0)
            transferEncodingAt = i;
        else if (connectionAt < 0 && name.compare("connection", Qt::CaseInsensitive) == 0)
            connectionAt = i;
    }

    const bool withBody = bodyAllowed(response.status);
    chunked_ = false;
    qint64 contentLength = -1; // added by the server when >= 0
    if (withBody && !(present & ContentLengthBit)) {
        if (std::holds_alternative<std::monostate>(response.body))
            contentLength = 0;
        else if (const auto* bytes = std::get_if<QByteArray>(&response.body))
            contentLength = bytes->size();
        else if (const auto* region = std::get_if<FileRegion>(&response.body))
            contentLength = region->length;
        else if (request.version >= 11)
            chunked_ = true;
        else
            keepAlive_ = false; // HTTP/1.0 without a length: the end of the connection ends the body
    }
    QByteArrayView connection;
    if (!keepAlive_)
        connection = "close";
    else if (request.version < 11)
        connection = "keep-alive";

    qint64 inlineLength = 0;
    if (const auto* region = std::get_if<FileRegion>(&response.body); region && region->length <= inlineBodyLimit)
        inlineLength = region->length;
    else if (const auto* bytes = std::get_if<QByteArray>(&response.body))
        inlineLength = bytes->size() + 32;
    // The head goes into the connection's output buffer with plain copies; its room is
    // reckoned first, together with a small body that follows it in the same write.
    qsizetype room = 320 + inlineLength;
    for (const auto& [name, value] : response.headers)
        room += name.size() + value.size() + 4;
    QByteArray& out = outBuffer_;
    out.resize(0);
    HeadWriter head(out, room);
    char digits[24];
    head.put("HTTP/1.1 ");
    head.put(QByteArrayView(digits, std::to_chars(digits, digits + sizeof digits, response.status).ptr));
    head.put(" ");
    head.put(HttpResponse::reasonPhrase(response.status));
    head.put("\r\n");
    for (qsizetype i = 0; i < response.headers.size(); ++i) {
        const auto& [name, value] = response.headers.at(i);
        if (i == transferEncodingAt && chunked_)
            head.header(name, "chunked");
        else if (i == connectionAt && !connection.isNull())
            head.header(name, connection);
        else
            head.header(name, value);
    }
    if (!(present & DateBit))
        head.header("date", HttpDate::now());
    if (!(present & ServerBit))
        head.header("server", HttpServer::serverName());
    if (!(present & FrameOptionsBit))
        head.header("X-Frame-Options", "SAMEORIGIN");
    if (!(present & ContentTypeOptionsBit))
        head.header("X-Content-Type-Options", "nosniff");
    if (!(present & XssProtectionBit))
        head.header("X-XSS-Protection", "1; mode=block");
    if (!(present & ContentTypeBit))
        head.header("content-type", "text/plain; charset=utf-8");
    if (contentLength >= 0) {
        head.header("content-length",
                    QByteArrayView(digits, std::to_chars(digits, digits + sizeof digits, contentLength).ptr));
    }
    if (chunked_ && transferEncodingAt < 0)
        head.header("transfer-encoding", "chunked");
    if (!connection.isNull() && connectionAt < 0)
        head.header("connection", connection);
    head.put("\r\n");
    head.finish();

    body_ = {};
    bodyEnded_ = true;
    fileSent_ = 0;
    if (withBody && !request.isHead()) {
        if (auto* bytes = std::get_if<QByteArray>(&response.body)) {
            if (chunked_ && !bytes->isEmpty())
                out += QByteArray::number(bytes->size(), 16) + "\r\n" + *bytes + "\r\n";
            else
                out += *bytes;
            if (chunked_)
                out += "0\r\n\r\n";
        } else if (auto* region = std::get_if<FileRegion>(&response.body)) {
            if (region->length <= inlineBodyLimit) {
                const qsizetype start = out.size();
                out.resize(start + region->length);
                qint64 got = 0;
                while (got < region->length) {
                    const qint64 n =
                        region->file->readAt(out.data() + start + got, region->length - got, region->offset + got);
                    if (n <= 0)
                        break;
                    got += n;
                }
                if (got < region->length) {
                    // The file shrank or failed: what was read goes out, then the connection ends
                    // short of the announced length so the client knows.
                    out.resize(start + got);
                    socket_->write(out);
                    closeConnectionShort();
                    return;
                }
            } else {
#ifdef Q_OS_LINUX
                useSendfile_ = region->file->handle() >= 0;
#else
                useSendfile_ = false;
#endif
                body_ = std::move(response.body);
                bodyEnded_ = false;
            }
        } else if (std::holds_alternative<std::shared_ptr<BodySource>>(response.body)) {
            body_ = std::move(response.body);
            bodyEnded_ = false;
        } else if (chunked_) {
            out += "0\r\n\r\n";
        }
    }
    const bool written = writeOut(out);
    if (out.capacity() > 16 * 1024)
        out = QByteArray(); // after a large inline body: do not keep its room for good
    if (!written)
        return;
    pump();
}

bool HttpConnection::writeOut(const QByteArray& bytes)
{
#ifdef Q_OS_UNIX
    // With nothing queued in Qt, the bytes go straight to the kernel: most answers leave in
    // this one call, without a turn of the event loop. Qt queues only what does not fit.
    if (socket_->bytesToWrite() == 0) {
        const ssize_t n = ::send(int(socket_->socketDescriptor()), bytes.constData(), size_t(bytes.size()),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n == bytes.size())
            return true;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            abortConnection();
            return false;
        }
        socket_->write(bytes.constData() + std::max<ssize_t>(n, 0), bytes.size() - std::max<ssize_t>(n, 0));
        return true;
    }
#endif
    socket_->write(bytes);
    return true;
}

void HttpConnection::pump()
{
    if (ended_ || state_ != State::Writing)
        return;
    bool done = bodyEnded_;
    if (!done) {
        if (std::holds_alternative<FileRegion>(body_))
            done = pumpFile();
        else
            done = pumpStream();
    }
    if (ended_ || state_ != State::Writing)
        return;
    if (done)
        finishResponse();
}

bool HttpConnection::pumpFile()
{
    const FileRegion& region = std::get<FileRegion>(body_);
    qint64 remaining = region.length - fileSent_;
#ifdef Q_OS_LINUX
    if (useSendfile_ && remaining > 0) {
        // Whatever Qt still buffers (the head) must reach the socket before the file does.
        if (socket_->bytesToWrite() > 0)
            return false;
        const int out = int(socket_->socketDescriptor());
        const int in = region.file->handle();
        qint64 budget = sendfileTurn;
        while (remaining > 0 && budget > 0) {
            off_t offset = region.offset + fileSent_;
            const ssize_t n = ::sendfile(out, in, &offset, size_t(std::min(remaining, budget)));
            if (n > 0) {
                fileSent_ += n;
                remaining -= n;
                budget -= n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            if (n < 0 && (errno == EINVAL || errno == ENOSYS) && fileSent_ == 0) {
                useSendfile_ = false; // this file or socket cannot do it; copy instead
                break;
            }
            if (n == 0)
                qCDebug(lcHttp) << "file ended before its announced length";
            else
                qCDebug(lcHttp) << "sending a file failed:" << qt_error_string(errno);
            abortConnection();
            return false;
        }
        if (remaining == 0)
            return true;
        if (useSendfile_) {
            armTimeout(limits_.sendStallTimeoutMs);
            if (!writeNotifier_) {
                writeNotifier_ = new QSocketNotifier(socket_->socketDescriptor(), QSocketNotifier::Write, this);
                connect(writeNotifier_, &QSocketNotifier::activated, this, [this] {
                    writeNotifier_->setEnabled(false);
                    pump();
                });
            }
            writeNotifier_->setEnabled(true);
            return false;
        }
    }
#endif
    while (remaining > 0 && socket_->bytesToWrite() < writeHighWater) {
        QByteArray chunk(std::min(remaining, readChunk), Qt::Uninitialized);
        const qint64 n = region.file->readAt(chunk.data(), chunk.size(), region.offset + fileSent_);
        if (n <= 0) {
            qCDebug(lcHttp) << "file ended or failed before its announced length";
            abortConnection();
            return false;
        }
        chunk.truncate(n);
        socket_->write(chunk);
        fileSent_ += n;
        remaining -= n;
    }
    return remaining == 0;
}

bool HttpConnection::pumpStream()
{
    auto& source = std::get<std::shared_ptr<BodySource>>(body_);
    while (socket_->bytesToWrite() < writeHighWater) {
        QByteArray piece;
        try {
            piece = source->read(64 * 1024);
        } catch (const std::exception& error) {
            qCWarning(lcHttp) << "response body failed:" << error.what();
            abortConnection();
            return false;
        }
        if (piece.isEmpty()) {
            if (chunked_)
                socket_->write("0\r\n\r\n");
            bodyEnded_ = true;
            return true;
        }
        if (chunked_)
            socket_->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
        else
            socket_->write(piece);
    }
    return false;
}

void HttpConnection::finishResponse()
{
    body_ = {};
    bodyEnded_ = true;
    if (!keepAlive_) {
        closeConnection();
        return;
    }
    state_ = State::ReadingHead;
    armTimeout(limits_.idleTimeoutMs);
    if (socket_->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &HttpConnection::readyRead, Qt::QueuedConnection);
}

void HttpConnection::closeConnection()
{
    if (ended_)
        return;
    if (state_ != State::Closing) {
        state_ = State::Closing;
        armTimeout(lingerMs);
    }
    if (socket_->bytesToWrite() > 0)
        return; // bytesWritten comes back here
#ifdef Q_OS_UNIX
    // Half-close and keep reading what the client still sends, so that unread input does
    // not turn our last answer into a reset; the client's close (or the linger time) ends it.
    ::shutdown(int(socket_->socketDescriptor()), SHUT_WR);
    socket_->skip(socket_->bytesAvailable());
#else
    socket_->disconnectFromHost();
#endif
}

void HttpConnection::closeConnectionShort()
{
    // Written bytes still go out, then the connection ends without the rest of the body.
    keepAlive_ = false;
    body_ = {};
    bodyEnded_ = true;
    closeConnection();
}

void HttpConnection::abortConnection()
{
    if (ended_)
        return;
    socket_->abort();
    end();
}

void HttpConnection::timedOut()
{
    switch (state_) {
    case State::ReadingHead:
        if (headStarted_)
            answerAndClose(408, "Request Timeout");
        else
            closeConnection();
        break;
    case State::DiscardingBody:
    case State::Writing:
    case State::Closing:
        abortConnection();
        break;
    }
}

void HttpConnection::end()
{
    if (ended_)
        return;
    ended_ = true;
    timer_.stop();
    delete writeNotifier_;
    writeNotifier_ = nullptr;
    disconnect(socket_, nullptr, this, nullptr);
    Q_EMIT finished();
    deleteLater();
}

} // namespace tolvane::http
