#include "http_client.h"

#include "http_download.h"
#include "http_response_parser.h"
#include "logging.h"

#include <QPointer>
#include <QTcpSocket>
#include <boost/beast/http/error.hpp>
#include <cstring>

namespace tolvane {
namespace {
// Received bytes wait here until parsed; bodies leave at once, so this is all we hold.
// File writes are synchronous, so they cannot fall behind the socket: what is not read
// stays in the kernel and TCP slows the sender down.
constexpr qsizetype bufferSize = 256 * 1024;
// Reads per wake-up, so a fast sender cannot keep timers and other sockets waiting.
constexpr int readsPerTurn = 16;

QByteArray requestFor(const HttpDownload& download)
{
    const QUrl& url = download.url();
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/'))
        target.prepend('/');
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() != -1)
        host += ':' + QByteArray::number(url.port());
    return "GET " + target + " HTTP/1.1\r\nHost: " + host +
           "\r\nUser-Agent: Tolvane/" TOLVANE_VERSION "\r\nAccept: */*\r\n" + download.requestHeaders() + "\r\n";
}

QString statusText(const HttpResponseParser& parser)
{
    return QStringLiteral("HTTP status %1 %2").arg(parser.status()).arg(QString::fromLatin1(parser.reason())).trimmed();
}
} // namespace

HttpClient::HttpClient(QObject* parent)
    : QObject(parent)
{
    stallTimer_.setSingleShot(true);
    connect(&stallTimer_, &QTimer::timeout, this, &HttpClient::checkStall);
    resumeTimer_.setSingleShot(true);
    resumeTimer_.setInterval(2);
    connect(&resumeTimer_, &QTimer::timeout, this, &HttpClient::readSocket);
}

HttpClient::~HttpClient()
{
    if (!queue_.empty())
        failAll(QStringLiteral("cancelled"));
    dropConnection();
}

void HttpClient::abort(const QString& error)
{
    failAll(error);
}

void HttpClient::enqueue(HttpDownload* download)
{
    queue_.push_back(download);
    // The front download's file exists from the start, so a free name chosen for another
    // download right after sees it taken. A failure is reported by the pump.
    if (queue_.size() == 1) {
        QString error;
        download->open(&error);
    }
    schedulePump();
}

void HttpClient::remove(HttpDownload* download)
{
    const auto it = std::find(queue_.begin(), queue_.end(), download);
    if (it == queue_.end())
        return;
    const std::size_t index = std::size_t(it - queue_.begin());
    queue_.erase(it);
    if (index < sent_) {
        dropConnection();
        schedulePump();
    }
}

void HttpClient::schedulePump()
{
    if (pumpScheduled_)
        return;
    pumpScheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            pumpScheduled_ = false;
            pump();
        },
        Qt::QueuedConnection);
}

void HttpClient::pump()
{
    if (queue_.empty()) {
        dropConnection();
        stallTimer_.stop();
        return;
    }
    HttpDownload* front = queue_.front();
    QString error;
    if (!front->open(&error)) {
        dropFront(error);
        return;
    }
    if (socket_ && sent_ == 0 && !sameOrigin(front->url()))
        dropConnection();
    if (!socket_) {
        connectTo(front->url());
        return;
    }
    sendRequests();
}

void HttpClient::connectTo(const QUrl& url)
{
    if (url.scheme() != u"http" || url.host().isEmpty()) {
        dropFront(QStringLiteral("cannot download %1: only http:// addresses are supported").arg(url.toString()));
        return;
    }
    host_ = url.host();
    port_ = quint16(url.port(80));
    if (!buffer_)
        buffer_.reset(new char[bufferSize]);
    socket_ = new QTcpSocket(this);
    connect(socket_, &QTcpSocket::connected, this, [this] {
        connected_ = true;
        // Requests are small and go out while answers arrive: Nagle would hold them back.
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        lastActivity_.restart();
        sendRequests();
    });
    connect(socket_, &QTcpSocket::readyRead, this, &HttpClient::readSocket);
    // Queued: a failed write inside sendRequests() must not end downloads under its caller.
    const QPointer<QTcpSocket> socket(socket_);
    connect(
        socket_, &QTcpSocket::errorOccurred, this,
        [this, socket] {
            if (!socket || socket != socket_)
                return;
            if (!connected_)
                failAll(QStringLiteral("cannot connect to %1: %2").arg(origin(), socket_->errorString()), true);
            else
                connectionLost(socket_->errorString());
        },
        Qt::QueuedConnection);
    connect(
        socket_, &QTcpSocket::disconnected, this,
        [this, socket] {
            if (socket && socket == socket_)
                connectionLost(QStringLiteral("the connection was closed"));
        },
        Qt::QueuedConnection);
    lastActivity_.restart();
    stallTimer_.start(stallTimeoutMs_);
    // Unbuffered: reads go from the kernel straight into buffer_, without Qt's own copy.
    socket_->connectToHost(host_, port_, QIODevice::ReadWrite | QIODevice::Unbuffered);
}

void HttpClient::sendRequests()
{
    if (!connected_)
        return;
    QByteArray out;
    const std::size_t before = sent_;
    while (sent_ < queue_.size() && sent_ < std::size_t(maxInFlight_) && sameOrigin(queue_[sent_]->url())) {
        out += requestFor(*queue_[sent_]);
        ++sent_;
    }
    if (out.isEmpty())
        return;
    if (before == 0)
        lastActivity_.restart();
    if (!stallTimer_.isActive())
        stallTimer_.start(stallTimeoutMs_);
    socket_->write(out);
}

void HttpClient::readSocket()
{
    for (int turn = 0; turn < readsPerTurn && socket_; ++turn) {
        // The bytes wait in the socket (and the kernel) instead of the event loop waiting
        // for the hashing thread; checked again shortly.
        if (sent_ > 0 && !queue_.empty() && queue_.front()->hashBehind()) {
            if (!resumeTimer_.isActive())
                resumeTimer_.start();
            return;
        }
        const qint64 n = socket_->read(buffer_.get() + end_, bufferSize - end_);
        if (n < 0) {
            connectionLost(socket_->errorString());
            return;
        }
        if (n == 0)
            return;
        lastActivity_.restart();
        end_ += n;
        if (!parseBuffer())
            return;
    }
}

// Feeds the buffered bytes to the answers due. False when the connection or this client
// went away meanwhile.
bool HttpClient::parseBuffer()
{
    const QPointer<HttpClient> guard(this);
    const quint64 epoch = epoch_;
    while (begin_ < end_) {
        if (sent_ == 0) {
            if (queue_.empty()) {
                dropConnection();
                return false;
            }
            failAll(QStringLiteral("%1 sent data nobody asked for").arg(origin()));
            return false;
        }
        HttpDownload* front = queue_.front();
        if (!parser_) {
            QString error;
            if (!front->open(&error)) {
                dropFront(error);
                return false;
            }
            parser_ = std::make_unique<HttpResponseParser>(front);
        }
        boost::beast::error_code ec;
        const std::size_t used =
            parser_->put(boost::asio::const_buffer(buffer_.get() + begin_, std::size_t(end_ - begin_)), ec);
        begin_ += qsizetype(used);
        if (ec == boost::beast::http::error::need_more)
            break;
        if (ec) {
            if (!parser_->sinkError().isEmpty())
                dropFront(parser_->sinkError());
            else
                failAll(QStringLiteral("malformed response from %1: %2")
                            .arg(origin(), QString::fromStdString(ec.message())));
            return false;
        }
        if (parser_->is_done()) {
            if (!finishResponse())
                return false;
            continue;
        }
        if (used > 0 && parser_->accepted()) {
            front->reportProgress();
            if (!guard || epoch_ != epoch)
                return false;
        }
        if (used == 0)
            break;
    }
    if (begin_ == end_) {
        begin_ = end_ = 0;
    } else if (begin_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + begin_, std::size_t(end_ - begin_));
        end_ -= begin_;
        begin_ = 0;
    }
    if (end_ == bufferSize) {
        // One element (a chunk header, say) that fills the whole buffer: no file server sends that.
        failAll(QStringLiteral("malformed response from %1: an element larger than %2 bytes")
                    .arg(origin())
                    .arg(bufferSize));
        return false;
    }
    return true;
}

// The front download's answer is complete. False when the connection is not to be used further.
bool HttpClient::finishResponse()
{
    const int status = parser_->status();
    if (status >= 100 && status <= 199 && status != 101) {
        parser_.reset(); // an interim answer; the real one follows
        return true;
    }
    if (status == 101) {
        failAll(QStringLiteral("%1 switched protocols instead of answering").arg(origin()));
        return false;
    }
    const std::unique_ptr<HttpResponseParser> parser = std::move(parser_);
    HttpDownload* front = queue_.front();
    queue_.pop_front();
    --sent_;
    ++answered_;
    const bool keepAlive = parser->keep_alive();
    if (!keepAlive) {
        // The server closes after this answer: the unanswered requests go out again.
        dropConnection();
        schedulePump();
    } else {
        sendRequests();
    }
    const QPointer<HttpClient> guard(this);
    const quint64 epoch = epoch_;
    if (parser->accepted())
        front->complete();
    else
        front->fail(statusText(*parser));
    if (!guard || epoch_ != epoch || !keepAlive)
        return false;
    if (queue_.empty()) {
        dropConnection();
        stallTimer_.stop();
        return false;
    }
    // Those queued by the finished handlers go out now, not a loop turn later.
    sendRequests();
    return socket_ != nullptr;
}

void HttpClient::connectionLost(const QString& why)
{
    if (parser_ && parser_->got_some()) {
        boost::beast::error_code ec;
        parser_->put_eof(ec);
        if (!ec && parser_->is_done()) {
            finishResponse(); // a body that ends with the connection
            return;
        }
        QString error;
        if (!parser_->is_header_done())
            error = QStringLiteral("connection to %1 closed in the middle of the response head").arg(origin());
        else if (const std::optional<qint64> length = parser_->contentLength(); length && !parser_->chunked())
            error = QStringLiteral("connection to %1 closed after %2 of %3 bytes")
                        .arg(origin())
                        .arg(parser_->bodyBytes())
                        .arg(*length);
        else
            error = QStringLiteral("connection to %1 closed in the middle of the body, after %2 bytes")
                        .arg(origin())
                        .arg(parser_->bodyBytes());
        failAll(error + QStringLiteral(" (") + why + u')', true);
        return;
    }
    if (sent_ == 0 || answered_ > 0) {
        // Between answers: the server ended keep-alive. What it did not answer goes out again.
        dropConnection();
        schedulePump();
        return;
    }
    failAll(QStringLiteral("connection to %1 closed before any response (%2)").arg(origin(), why), true);
}

void HttpClient::dropFront(const QString& error)
{
    HttpDownload* front = queue_.front();
    queue_.pop_front();
    if (sent_ > 0)
        dropConnection(); // its answer is on the way and cannot be skipped
    schedulePump();
    front->fail(error);
}

void HttpClient::failAll(const QString& error, bool retryable)
{
    std::vector<QPointer<HttpDownload>> failed(queue_.begin(), queue_.end());
    queue_.clear();
    dropConnection();
    stallTimer_.stop();
    for (const QPointer<HttpDownload>& download : failed) {
        if (download)
            download->fail(error, retryable);
    }
}

void HttpClient::dropConnection()
{
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
        socket_->deleteLater();
        socket_ = nullptr;
    }
    connected_ = false;
    sent_ = 0;
    answered_ = 0;
    parser_.reset();
    begin_ = end_ = 0;
    ++epoch_;
    // A window holds many entries, most of them idle: only a busy client keeps a buffer.
    if (queue_.empty())
        buffer_.reset();
}

void HttpClient::checkStall()
{
    if (queue_.empty() || !socket_)
        return;
    const qint64 quiet = lastActivity_.elapsed();
    if (quiet < stallTimeoutMs_) {
        stallTimer_.start(int(stallTimeoutMs_ - quiet));
        return;
    }
    failAll(QStringLiteral("no data from %1 for %2 s").arg(origin()).arg(stallTimeoutMs_ / 1000.0), true);
}

bool HttpClient::sameOrigin(const QUrl& url) const
{
    return url.host() == host_ && url.port(80) == port_;
}

QString HttpClient::origin() const
{
    return host_ + u':' + QString::number(port_);
}

} // namespace tolvane
