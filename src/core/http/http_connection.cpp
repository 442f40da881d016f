#include "http_connection.h"

#include "http_date.h"
#include "http_server.h"
#include "logging.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <charconv>
#include <cstring>

#ifdef Q_OS_UNIX
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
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
// Descriptor mode: at most this much per read of the socket (what else has arrived is read
// on the next turn).
constexpr qint64 readChunkRaw = 8 * 1024;
// One sendfile turn writes at most this much before other clients get their turn.
constexpr qint64 sendfileTurn = 16 * 1024 * 1024;
// How long a closing connection may take to flush and hear the client close.
constexpr int lingerMs = 2000;
// Requests handed to prepare() ahead of their turn, at most, per look at the buffer.
constexpr int prepareAheadMax = 16;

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
    connect(socket_, &QTcpSocket::bytesWritten, this, &HttpConnection::writtenOut);
    connect(socket_, &QTcpSocket::disconnected, this, &HttpConnection::end);
    setUp();
    if (socket_->state() != QAbstractSocket::ConnectedState)
        QMetaObject::invokeMethod(this, &HttpConnection::end, Qt::QueuedConnection);
    else if (socket_->bytesAvailable() > 0)
        // A connection that waited for a free slot may have its request buffered already;
        // its readyRead went by unheard.
        QMetaObject::invokeMethod(this, &HttpConnection::readyRead, Qt::QueuedConnection);
}

#ifdef Q_OS_UNIX
HttpConnection::HttpConnection(int descriptor, std::shared_ptr<IRequestHandler> handler, const HttpLimits& limits,
                               QObject* parent)
    : QObject(parent)
    , handler_(std::move(handler))
    , limits_(limits)
    , raw_(true)
    , fd_(descriptor)
{
    // QTcpSocket would make the descriptor non-blocking; here that is ours to do.
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0 && !(flags & O_NONBLOCK))
        ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        localAddress_.setAddress(reinterpret_cast<const sockaddr*>(&address));
        localPort_ = address.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port)
                                                   : ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    }
    length = sizeof address;
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        peerAddress_.setAddress(reinterpret_cast<const sockaddr*>(&address));
        peerPort_ = address.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port)
                                                  : ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    }
    readNotifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(readNotifier_, &QSocketNotifier::activated, this, &HttpConnection::readyRead);
    writeNotifier_ = new QSocketNotifier(fd_, QSocketNotifier::Write, this);
    writeNotifier_->setEnabled(false);
    connect(writeNotifier_, &QSocketNotifier::activated, this, &HttpConnection::flushOut);
    setUp();
}
#endif

void HttpConnection::setUp()
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &HttpConnection::timerFired);
    // Connecting and saying nothing must not hold a slot for long.
    armTimeout(limits_.firstRequestTimeoutMs);
}

HttpConnection::~HttpConnection()
{
#ifdef Q_OS_UNIX
    if (raw_) {
        // The notifiers go before the descriptor they watch.
        delete readNotifier_;
        delete writeNotifier_;
        if (fd_ >= 0)
            ::close(fd_);
    }
#endif
}

int HttpConnection::descriptor() const
{
    return raw_ ? fd_ : int(socket_->socketDescriptor());
}

qint64 HttpConnection::inputAvailable() const
{
    return raw_ ? input_.size() : socket_->bytesAvailable();
}

void HttpConnection::consumeInput(qint64 count)
{
    if (!raw_) {
        socket_->skip(count);
        return;
    }
    input_.remove(0, count);
    preparedUpTo_ = std::max<qsizetype>(0, preparedUpTo_ - count);
    if (input_.isEmpty() && input_.capacity() > 2 * readChunkRaw)
        input_ = QByteArray(); // do not keep the room of an unusually large head for good
    // Reading stopped while the buffer was full; there is room again.
    if (readNotifier_ && !readNotifier_->isEnabled() && !peerClosed_ && !ended_ &&
        input_.size() < limits_.maxHeadBytes * 2)
        readNotifier_->setEnabled(true);
}

bool HttpConnection::fillInput()
{
#ifdef Q_OS_UNIX
    // One read of what has arrived, straight into the connection's own buffer. While the
    // buffer is full the socket is not watched, which bounds what a client can make us hold
    // by sending ahead of our answers.
    const qint64 room = std::min<qint64>(readChunkRaw, limits_.maxHeadBytes * 2 - input_.size());
    if (room <= 0) {
        readNotifier_->setEnabled(false);
        return true;
    }
    const qsizetype old = input_.size();
    input_.resize(old + room);
    ssize_t n;
    do {
        n = ::recv(fd_, input_.data() + old, size_t(room), 0);
    } while (n < 0 && errno == EINTR);
    input_.resize(old + std::max<ssize_t>(n, 0));
    if (n > 0)
        return true;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return true;
    if (n < 0) {
        qCDebug(lcHttp) << "reading a request failed:" << qt_error_string(errno);
        abortConnection();
        return false;
    }
    // The client closed its side. What it sent is answered no further than a buffered
    // socket would: what is queued goes out, then the connection ends.
    peerClosed_ = true;
    readNotifier_->setEnabled(false);
    if (output_.isEmpty())
        end();
    return false;
#else
    return true;
#endif
}

qint64 HttpConnection::bytesToWrite() const
{
    return raw_ ? output_.size() : socket_->bytesToWrite();
}

void HttpConnection::queueOut(const char* data, qint64 size)
{
    if (!raw_) {
        socket_->write(data, size);
        return;
    }
    if (size <= 0)
        return;
    output_.append(data, size);
    writeNotifier_->setEnabled(true);
}

void HttpConnection::flushOut()
{
#ifdef Q_OS_UNIX
    // Descriptor mode: the socket can take more. Queued bytes go first; once they are out,
    // the connection goes on as after QTcpSocket::bytesWritten.
    writeNotifier_->setEnabled(false);
    if (ended_)
        return;
    if (output_.isEmpty()) {
        pump(); // sendfile was waiting
        return;
    }
    ssize_t n;
    do {
        n = ::send(fd_, output_.constData(), size_t(output_.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        qCDebug(lcHttp) << "writing a response failed:" << qt_error_string(errno);
        abortConnection();
        return;
    }
    if (n > 0)
        output_.remove(0, n);
    if (!output_.isEmpty()) {
        writeNotifier_->setEnabled(true);
        return;
    }
    if (output_.capacity() > writeHighWater)
        output_ = QByteArray();
    if (peerClosed_) {
        end();
        return;
    }
    writtenOut();
#endif
}

void HttpConnection::writtenOut()
{
    if (ended_)
        return;
    if (state_ == State::Writing) {
        armTimeout(limits_.sendStallTimeoutMs);
        pump();
    } else if (state_ == State::Closing && bytesToWrite() == 0) {
        closeConnection();
    } else if (state_ == State::ReadingHead && inputAvailable() > 0) {
        parseHead();
    }
}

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
    if (ended_ || (raw_ && !fillInput()))
        return;
    switch (state_) {
    case State::ReadingHead:
        parseHead();
        break;
    case State::DiscardingBody:
        discardBody();
        break;
    case State::Writing:
        prepareAhead(); // the next request waits in the buffer; its answer may get ready
        break;
    case State::Closing:
        consumeInput(inputAvailable());
        break;
    }
}

void HttpConnection::parseHead()
{
    if (ended_ || state_ != State::ReadingHead)
        return;
    // Answers queued for a client that sends requests without reading them hold back the next.
    if (bytesToWrite() > writeHighWater)
        return;
    // Descriptor mode parses the head where it was read. Otherwise one copy of what Qt has
    // buffered goes into a buffer kept for the connection's life, and nothing is consumed
    // before the handler has said whether it takes the connection over.
    const qint64 available = std::min<qint64>(inputAvailable(), limits_.maxHeadBytes + 4);
    if (available <= 0)
        return;
    QByteArrayView data;
    if (raw_) {
        data = QByteArrayView(input_.constData(), available);
    } else {
        headBuffer_.resize(available);
        const qint64 peeked = socket_->peek(headBuffer_.data(), available);
        data = QByteArrayView(headBuffer_.constData(), std::max<qint64>(peeked, 0));
    }
    // Blank lines before a request line are allowed and ignored.
    qsizetype blank = 0;
    while (blank < data.size() && (data[blank] == '\r' || data[blank] == '\n'))
        ++blank;
    if (blank > 0) {
        consumeInput(blank);
        if (blank < data.size())
            parseHead();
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
    if (raw_) {
        request.localAddress = localAddress_;
        request.localPort = localPort_;
        request.peerAddress = peerAddress_;
        request.peerPort = peerPort_;
    } else {
        request.localAddress = socket_->localAddress();
        request.localPort = socket_->localPort();
        request.peerAddress = socket_->peerAddress();
        request.peerPort = socket_->peerPort();
    }
    dispatch();
}

void HttpConnection::dispatch()
{
    // A handler served in descriptor mode has said it never takes connections over, and
    // there is no QTcpSocket to hand on.
    if (!raw_ && handler_->wantsConnection(head_.request)) {
        handOver();
        return;
    }
    consumeInput(head_.headLength);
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
    if (response.deferred) {
        const auto finish = std::exchange(response.deferred, {});
        state_ = State::Writing; // further requests wait in the buffer
        armTimeout(limits_.sendStallTimeoutMs);
        const QPointer<HttpConnection> self(this);
        finish(std::move(response), [self](HttpResponse done) {
            if (self && !self->ended_)
                self->startResponse(std::move(done));
        });
        if (self)
            prepareAhead();
        return;
    }
    const QPointer<HttpConnection> self(this);
    startResponse(std::move(response));
    if (self)
        prepareAhead();
}

// A client that pipelines (the folder downloads send several requests at once) would
// otherwise wait, for each file, until the answer before it is out before the server even
// looks at the next request: a file's digest, computed on first request, then stood
// between every two files and the link went idle meanwhile. Only whole heads without a
// body are looked at, from where the current request ended; none is consumed.
void HttpConnection::prepareAhead()
{
    if (!raw_ || ended_ || state_ != State::Writing || head_.chunked || (head_.contentLength && *head_.contentLength))
        return;
    qsizetype at = preparedUpTo_;
    for (int n = 0; n < prepareAheadMax && at < input_.size(); ++n) {
        while (at < input_.size() && (input_[at] == '\r' || input_[at] == '\n'))
            ++at;
        HttpHeadParser::Result ahead = HttpHeadParser::parse(QByteArrayView(input_).sliced(at), limits_);
        if (ahead.status != HttpHeadParser::Status::Complete || ahead.chunked ||
            (ahead.contentLength && *ahead.contentLength))
            break;
        at += ahead.headLength;
        preparedUpTo_ = at;
        ahead.request.localAddress = localAddress_;
        ahead.request.localPort = localPort_;
        ahead.request.peerAddress = peerAddress_;
        ahead.request.peerPort = peerPort_;
        try {
            handler_->prepare(ahead.request);
        } catch (const std::exception& error) {
            qCDebug(lcHttp).noquote() << "preparing" << ahead.request.target << "failed:" << error.what();
        }
        if (ended_)
            return;
    }
}

void HttpConnection::discardBody()
{
    const qint64 n = std::min<qint64>(inputAvailable(), static_cast<qint64>(bodyLeft_));
    if (n > 0)
        consumeInput(n);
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
                    queueOut(out);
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
    // With nothing queued, the bytes go straight to the kernel: most answers leave in this
    // one call, without a turn of the event loop. Only what does not fit is queued.
    if (bytesToWrite() == 0) {
        const ssize_t n = ::send(descriptor(), bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n == bytes.size())
            return true;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            abortConnection();
            return false;
        }
        queueOut(bytes.constData() + std::max<ssize_t>(n, 0), bytes.size() - std::max<ssize_t>(n, 0));
        return true;
    }
#endif
    queueOut(bytes);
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
        if (bytesToWrite() > 0)
            return false;
        const int out = descriptor();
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
                writeNotifier_ = new QSocketNotifier(descriptor(), QSocketNotifier::Write, this);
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
    while (remaining > 0 && bytesToWrite() < writeHighWater) {
        QByteArray chunk(std::min(remaining, readChunk), Qt::Uninitialized);
        const qint64 n = region.file->readAt(chunk.data(), chunk.size(), region.offset + fileSent_);
        if (n <= 0) {
            qCDebug(lcHttp) << "file ended or failed before its announced length";
            abortConnection();
            return false;
        }
        chunk.truncate(n);
        queueOut(chunk);
        fileSent_ += n;
        remaining -= n;
    }
    return remaining == 0;
}

bool HttpConnection::pumpStream()
{
    auto& source = std::get<std::shared_ptr<BodySource>>(body_);
    while (bytesToWrite() < writeHighWater) {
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
                queueOut("0\r\n\r\n", 5);
            bodyEnded_ = true;
            return true;
        }
        if (chunked_)
            queueOut(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
        else
            queueOut(piece);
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
    if (inputAvailable() > 0)
        QMetaObject::invokeMethod(this, &HttpConnection::parseHead, Qt::QueuedConnection);
}

void HttpConnection::closeConnection()
{
    if (ended_)
        return;
    if (state_ != State::Closing) {
        state_ = State::Closing;
        armTimeout(lingerMs);
    }
    if (bytesToWrite() > 0)
        return; // writtenOut() comes back here
#ifdef Q_OS_UNIX
    // Half-close and keep reading what the client still sends, so that unread input does
    // not turn our last answer into a reset; the client's close (or the linger time) ends it.
    ::shutdown(descriptor(), SHUT_WR);
    consumeInput(inputAvailable());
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
    if (!raw_)
        socket_->abort();
    end(); // closes a descriptor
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
    if (raw_) {
#ifdef Q_OS_UNIX
        delete readNotifier_;
        readNotifier_ = nullptr;
        ::close(fd_);
        fd_ = -1;
#endif
    } else {
        disconnect(socket_, nullptr, this, nullptr);
    }
    Q_EMIT finished();
    deleteLater();
}

} // namespace tolvane::http
