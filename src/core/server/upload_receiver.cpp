/*
 * Receives one HTTP upload on a socket it has taken over, moving through the states Head, Body,
 * Lingering and Done. readyRead dispatches by state: readHead parses and checks the head, opens a
 * hidden temporary file and passes on to readBody, which copies the body in steps and calls
 * complete once expected_ bytes are in. complete renames the file to a free name and answers 201,
 * while refuse deletes the file and answers with a JSON error. answer switches to Lingering and
 * reuses the stall timer for lingerMs. The timer, a disconnect or cancel then reach end, the only
 * place that sets Done and schedules deletion.
 */
#include "upload_receiver.h"

#include "http/http_date.h"
#include "http/http_head_parser.h"
#include "http/http_response.h"
#include "http/http_server.h"
#include "logging.h"
#include "upload_name.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QTcpSocket>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

namespace tolvane {
namespace {

// Builds a compact error body such as {"error":"tooLarge","message":"..."}; code is read as
// Latin-1, and every caller passes an ASCII literal.
QByteArray errorJson(const char* code, const QString& message)
{
    return QJsonDocument(
               QJsonObject{{QStringLiteral("error"), QLatin1String(code)}, {QStringLiteral("message"), message}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

UploadReceiver::UploadReceiver(QTcpSocket* socket, std::shared_ptr<const UploadSink> sink, bool overPeerLimit,
                               QObject* parent)
    : QObject(parent)
    , socket_(socket)
    , sink_(std::move(sink))
    , overPeerLimit_(overPeerLimit)
    , peer_(socket->peerAddress().toString())
{
    // As the socket's parent, the receiver takes it along when deleteLater runs in end.
    socket_->setParent(this);
    // With the read buffer capped, Qt stops reading once it is full, so TCP flow control holds a
    // fast sender back until readBody drains it.
    socket_->setReadBufferSize(stepBytes);
    stall_.setSingleShot(true);
    // One timer serves two roles: in Head and Body it is the stall timeout, restarted by each body
    // step; in Lingering it marks the end of the linger period.
    connect(&stall_, &QTimer::timeout, this, [this] {
        if (state_ == State::Lingering) {
            end();
            return;
        }
        qCInfo(lcChat).noquote() << "upload from" << peer_ << "stalled after" << received_ << "of" << expected_
                                 << "bytes";
        // The limit is shown in whole seconds, e.g. 30000 ms gives "30 s".
        refuse(408, "stalled", QStringLiteral("nothing arrived for %1 s").arg(sink_->limits.stallTimeoutMs / 1000));
    });
    connect(socket_, &QTcpSocket::readyRead, this, &UploadReceiver::readyRead);
    // A disconnect leads to end in every state; in Lingering it is the normal way the client
    // leaves.
    connect(socket_, &QTcpSocket::disconnected, this, [this] {
        if (state_ == State::Head || state_ == State::Body)
            qCInfo(lcChat).noquote() << "upload from" << peer_ << "cut off after" << received_ << "bytes";
        end();
    });
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
#ifdef Q_OS_UNIX
        // The answer is out: say so with a half close, and read on until the client is done.
        if (state_ == State::Lingering && socket_->bytesToWrite() == 0)
            ::shutdown(int(socket_->socketDescriptor()), SHUT_WR);
#endif
    });
    // Started before the head arrives, so a client that never sends a head also gets a 408 after
    // stallTimeoutMs.
    stall_.start(sink_->limits.stallTimeoutMs);
    // The head may already wait in the socket's buffer.
    QMetaObject::invokeMethod(this, &UploadReceiver::readyRead, Qt::QueuedConnection);
}

UploadReceiver::~UploadReceiver()
{
    // A receiver destroyed in mid-body still removes its partial file; complete clears the name
    // first, so a finished file survives.
    discardFile();
}

void UploadReceiver::cancel()
{
    if (state_ == State::Done)
        return;
    if (state_ == State::Head || state_ == State::Body)
        qCInfo(lcChat).noquote() << "upload from" << peer_ << "stopped: the window closed";
    // If abort raises disconnected, that handler's end and the one below both pass end's Done
    // check, which lets only the first one act.
    socket_->abort();
    end();
}

void UploadReceiver::readyRead()
{
    switch (state_) {
    case State::Head:
        readHead();
        break;
    case State::Body:
        readBody();
        break;
    case State::Lingering:
        // Dropping these bytes keeps the small read buffer from filling, so the client can finish
        // sending and then read the answer.
        socket_->skip(socket_->bytesAvailable());
        break;
    case State::Done:
        break;
    }
}

void UploadReceiver::readHead()
{
    const http::HttpLimits headLimits;
    // Peeked, not read: an incomplete head stays in the socket and is parsed again from its start
    // on the next readyRead.
    const QByteArray peeked = socket_->peek(headLimits.maxHeadBytes + 4);
    const http::HttpHeadParser::Result head = http::HttpHeadParser::parse(peeked, headLimits);
    switch (head.status) {
    case http::HttpHeadParser::Status::NeedMore:
        return;
    case http::HttpHeadParser::Status::Malformed:
        refuse(400, "badRequest", QStringLiteral("malformed request"));
        return;
    case http::HttpHeadParser::Status::TooLarge:
        refuse(431, "headTooLarge", QStringLiteral("request head too large"));
        return;
    case http::HttpHeadParser::Status::Complete:
        break;
    }
    // Removes exactly the head, so the next byte read is the first byte of the body.
    socket_->skip(head.headLength);
    state_ = State::Body;

    const QByteArray path = head.request.encodedPath();
    // The name is what follows the second slash, e.g. "/upload/photo%20a.jpg" gives
    // "photo%20a.jpg"; a path with no second slash yields the whole path, which holds a '/' and is
    // refused.
    const QByteArray encodedName = path.mid(path.indexOf('/', 1) + 1);
    const std::optional<QString> name = encodedName.contains('/') ? std::nullopt : uploadFileName(encodedName);
    if (!name) {
        refuse(400, "badName", QStringLiteral("not a plain file name"));
        return;
    }
    name_ = *name;
    if (head.chunked || !head.contentLength) {
        refuse(411, "lengthRequired", QStringLiteral("the upload must announce its length"));
        return;
    }
    // Clamps the unsigned 64-bit length to qint64's maximum, so a huge announced length stays
    // positive and fails the size check below.
    expected_ = qint64(qMin<quint64>(*head.contentLength, quint64(std::numeric_limits<qint64>::max())));
    const UploadLimits& limits = sink_->limits;
    if (expected_ > limits.maxBytes) {
        refuse(413, "tooLarge", QStringLiteral("larger than the %1 bytes this window takes").arg(limits.maxBytes));
        return;
    }
    const qint64 free = QStorageInfo(sink_->folder).bytesAvailable();
    // bytesAvailable is negative when unknown, and the check is then skipped. With 600 MiB free
    // and a 512 MiB margin, at most 88 MiB is accepted.
    if (free >= 0 && expected_ > free - limits.diskMarginBytes) {
        refuse(507, "noSpace", QStringLiteral("not enough free space on the host"));
        return;
    }
    // Decided by the caller at construction, but refused only here, after the head, so the client
    // still gets an answer.
    if (overPeerLimit_) {
        refuse(429, "tooMany", QStringLiteral("at most %1 uploads at once from one address").arg(limits.maxPerPeer));
        return;
    }

    // A hidden name of our own while the body arrives: nothing can serve or take it.
    for (int attempt = 0; attempt < 16 && !file_.isOpen(); ++attempt) {
        // A random 64-bit number as 16 zero-padded hex digits; NewOnly never opens an existing
        // file, so a collision just tries another name, up to 16 times.
        file_.setFileName(QDir(sink_->folder)
                              .filePath(QStringLiteral(".upload-%1.part")
                                            .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'))));
        file_.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    }
    if (!file_.isOpen()) {
        qCWarning(lcChat).noquote() << "cannot write an upload into" << sink_->folder << '-' << file_.errorString();
        // An empty name keeps discardFile from removing a file this receiver never created.
        file_.setFileName(QString());
        refuse(500, "cannotWrite", QStringLiteral("the host cannot write the file"));
        return;
    }
    qCInfo(lcChat).noquote() << "upload from" << peer_ << "of" << expected_ << "bytes:" << name_;
    // Sent only after every check has passed, so a refused client that waits for it can skip
    // sending its body.
    if (const auto expect = head.request.header("expect");
        expect && expect->compare("100-continue", Qt::CaseInsensitive) == 0)
        socket_->write("HTTP/1.1 100 Continue\r\n\r\n");
    // Part of the body may already be buffered behind the head.
    readBody();
}

void UploadReceiver::readBody()
{
    while (received_ < expected_ && socket_->bytesAvailable() > 0) {
        // e.g. 1 MB still due and 300 KB buffered gives one step of 256 KiB; bytes past expected_
        // are never read here and are dropped while lingering.
        const qint64 want = qMin(qMin(expected_ - received_, socket_->bytesAvailable()), stepBytes);
        buffer_.resize(want);
        const qint64 got = socket_->read(buffer_.data(), want);
        if (got <= 0)
            break;
        if (file_.write(buffer_.constData(), got) != got) {
            qCWarning(lcChat).noquote() << "cannot write an upload:" << file_.errorString();
            refuse(507, "cannotWrite", QStringLiteral("the host could not write the file: ") + file_.errorString());
            return;
        }
        received_ += got;
        stall_.start(sink_->limits.stallTimeoutMs);
    }
    // A zero-length upload completes at once with an empty file.
    if (received_ == expected_)
        complete();
}

void UploadReceiver::complete()
{
    // Flushing before close surfaces a failed write while the upload can still be refused.
    if (!file_.flush()) {
        refuse(507, "cannotWrite", QStringLiteral("the host could not write the file: ") + file_.errorString());
        return;
    }
    file_.close();
    // Renaming never replaces: two uploads of one name both arrive, the later one numbered.
    const QDir folder(sink_->folder);
    QString finalName;
    // A rename that fails while the target exists means the name is taken, so the next candidate
    // is tried: "photo.jpg", then "photo (1).jpg". After 10,000 taken names finalName stays empty.
    for (int n = 0; n < 10'000; ++n) {
        const QString candidate = uploadNameCandidate(name_, n);
        const QString target = folder.filePath(candidate);
        if (QFile::rename(file_.fileName(), target)) {
            finalName = candidate;
            break;
        }
        if (!QFileInfo::exists(target))
            break; // refused for another reason than a taken name
    }
    if (finalName.isEmpty()) {
        refuse(500, "cannotWrite", QStringLiteral("the host could not name the file"));
        return;
    }
    file_.setFileName(QString()); // kept from here on
    const UploadedFile uploaded{folder.filePath(finalName), finalName, received_, peer_};
    qCInfo(lcChat).noquote() << "upload from" << peer_ << "complete:" << uploaded.path;
    // The size goes out as a double because JSON numbers are doubles.
    answer(201,
           QJsonDocument(QJsonObject{{QStringLiteral("name"), finalName}, {QStringLiteral("size"), double(received_)}})
               .toJson(QJsonDocument::Compact));
    if (sink_->uploaded)
        sink_->uploaded(uploaded);
}

void UploadReceiver::refuse(int status, const char* code, const QString& message)
{
    discardFile();
    answer(status, errorJson(code, message));
}

void UploadReceiver::answer(int status, const QByteArray& json)
{
    // Only the first answer is sent; a later refusal, e.g. from the stall timer, writes nothing.
    if (state_ == State::Lingering || state_ == State::Done)
        return;
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(status) + ' ' + http::HttpResponse::reasonPhrase(status) +
        "\r\ndate: " + http::HttpDate::now() + "\r\nserver: " + http::HttpServer::serverName() +
        "\r\ncontent-type: application/json; charset=utf-8\r\ncontent-length: " + QByteArray::number(json.size()) +
        "\r\ncache-control: no-store\r\nx-content-type-options: nosniff\r\nconnection: close\r\n\r\n";
    // Set before writing, so the bytesWritten handler already sees Lingering and can half-close
    // once the answer is out.
    state_ = State::Lingering;
    socket_->write(head + json);
    // Whatever else the client sends (the rest of a refused body, bytes past the announced
    // length) is read and dropped; the connection ends when it is done or soon after.
    socket_->skip(socket_->bytesAvailable());
    // When this expires, the timer's handler sees Lingering and calls end.
    stall_.start(lingerMs);
}

void UploadReceiver::discardFile()
{
    // An empty file name means no temporary file is owned, either never opened or already renamed.
    if (file_.fileName().isEmpty())
        return;
    file_.close();
    file_.remove();
    file_.setFileName(QString());
}

void UploadReceiver::end()
{
    if (state_ == State::Done)
        return;
    state_ = State::Done;
    stall_.stop();
    discardFile();
    // Detaching first keeps the socket's signals, including any raised by abort, from reaching
    // this receiver again.
    socket_->disconnect(this);
    socket_->abort();
    Q_EMIT finished();
    deleteLater();
}

} // namespace tolvane
