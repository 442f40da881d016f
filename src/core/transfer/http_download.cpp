#include "http_download.h"

#include "http/repr_digest.h"
#include "http_client.h"
#include "logging.h"
#include "sha256_stream.h"

#include <QDir>
#include <QFileInfo>

namespace tolvane {

HttpDownload::HttpDownload(QUrl url, QString savePath, QObject* parent, QByteArray resumeValidator)
    : QObject(parent)
    , url_(std::move(url))
    , savePath_(std::move(savePath))
    , partPath_(partPathFor(savePath_))
    , resumeValidator_(std::move(resumeValidator))
{
    // Decided now: the request may go out (pipelined) before this download's turn comes.
    if (!resumeValidator_.isEmpty())
        resumeFrom_ = std::max<qint64>(QFileInfo(partPath_).size(), 0);
    if (resumeFrom_ == 0)
        resumeValidator_.clear();
    received_ = resumeFrom_;
}

QString HttpDownload::partPathFor(const QString& savePath)
{
    const QFileInfo info(savePath);
    return info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".part");
}

bool HttpDownload::isTaken(const QString& savePath)
{
    return QFileInfo::exists(savePath) || QFileInfo::exists(partPathFor(savePath));
}

QByteArray HttpDownload::requestHeaders() const
{
    // Servers of older builds ignore this and are simply not verified.
    QByteArray headers = "Want-Repr-Digest: sha-256=1\r\n";
    if (resumeFrom_ > 0)
        headers += "Range: bytes=" + QByteArray::number(resumeFrom_) + "-\r\nIf-Range: " + resumeValidator_ + "\r\n";
    return headers;
}

HttpDownload::~HttpDownload()
{
    if (!done_)
        cancel();
}

void HttpDownload::start(HttpClient* client)
{
    client_ = client;
    client->enqueue(this);
}

void HttpDownload::cancel()
{
    if (done_)
        return;
    if (client_)
        client_->remove(this);
    fail(QStringLiteral("cancelled"));
}

bool HttpDownload::open(QString* error)
{
    if (opened_)
        return true;
    const QString folder = QFileInfo(savePath_).absolutePath();
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot create the folder ") + folder;
        return false;
    }
    file_.setFileName(partPath_);
    // Unbuffered: each received chunk goes to the kernel in one write, no second copy here.
    // A partial file being resumed keeps its bytes until the answer says where to go on.
    const QIODevice::OpenMode mode =
        resumeFrom_ > 0 ? QIODevice::ReadWrite : QIODevice::WriteOnly | QIODevice::Truncate;
    if (!file_.open(mode | QIODevice::Unbuffered)) {
        *error = QStringLiteral("cannot write %1: %2").arg(partPath_, file_.errorString());
        return false;
    }
    opened_ = true;
    return true;
}

bool HttpDownload::accept(int status, std::optional<qint64> length, const QByteArray& contentRange,
                          const QByteArray& lastModified, const QByteArray& reprDigest, QString* error)
{
    if (!open(error))
        return false;
    validator_ = lastModified;
    total_ = length.value_or(-1);
    qint64 from = 0;
    if (status == 206) {
        // "bytes FROM-TO/TOTAL": only the rest of what we hold is of use.
        const QByteArray value = contentRange.trimmed();
        const qsizetype dash = value.indexOf('-');
        const qsizetype slash = value.indexOf('/');
        bool fromOk = false;
        bool totalOk = false;
        if (value.startsWith("bytes ") && dash > 6 && slash > dash) {
            from = value.mid(6, dash - 6).toLongLong(&fromOk);
            total_ = value.mid(slash + 1).toLongLong(&totalOk);
        }
        if (!fromOk || !totalOk || from != resumeFrom_) {
            *error = QStringLiteral("unexpected part \"%1\" for a download from byte %2")
                         .arg(QString::fromLatin1(contentRange))
                         .arg(resumeFrom_);
            return false;
        }
    }
    // 200: the whole file (the first attempt, or the file changed since): start over.
    if (!file_.resize(from) || !file_.seek(from)) {
        *error = QStringLiteral("cannot write %1: %2").arg(partPath_, file_.errorString());
        return false;
    }
    received_ = from;
    expectedDigest_ = http::ReprDigest::parseSha256(reprDigest);
    hash_.reset();
    if (!expectedDigest_)
        return true;
    hash_ = std::make_unique<Sha256Stream>(total_);
    // Resumed: the bytes kept from before count too; the only time a file is read back.
    if (from > 0 && file_.seek(0)) {
        QByteArray buffer(1 << 20, Qt::Uninitialized);
        for (qint64 at = 0; at < from;) {
            const qint64 n = file_.read(buffer.data(), std::min<qint64>(buffer.size(), from - at));
            if (n <= 0) {
                *error = QStringLiteral("cannot read %1: %2").arg(partPath_, file_.errorString());
                return false;
            }
            hash_->update(buffer.constData(), n);
            at += n;
        }
        if (!file_.seek(from)) {
            *error = QStringLiteral("cannot write %1: %2").arg(partPath_, file_.errorString());
            return false;
        }
    }
    return true;
}

bool HttpDownload::write(const char* data, qsizetype size, QString* error)
{
    if (file_.write(data, size) != size) {
        *error = QStringLiteral("cannot write %1: %2").arg(partPath_, file_.errorString());
        return false;
    }
    received_ += size;
    if (hash_)
        hash_->update(data, size);
    return true;
}

void HttpDownload::reportProgress()
{
    if (received_ == reported_)
        return;
    reported_ = received_;
    Q_EMIT progress(received_, total_);
}

void HttpDownload::complete()
{
    if (done_)
        return;
    QString error;
    if (!open(&error)) {
        fail(error);
        return;
    }
    file_.close();
    if (file_.error() != QFileDevice::NoError) {
        fail(QStringLiteral("cannot write %1: %2").arg(partPath_, file_.errorString()));
        return;
    }
    if (expectedDigest_) {
        // Waits only for what the hashing thread has not yet taken in: a few MiB at most.
        const QByteArray digest = hash_->finish();
        hash_.reset();
        if (digest != *expectedDigest_) {
            fail(QStringLiteral("corrupt: the file received does not match the sender's SHA-256 digest"));
            return;
        }
        verified_ = true;
    }
    // The final name appears only now. Never over a file that took the name meanwhile.
    if (QFileInfo::exists(savePath_)) {
        const QFileInfo info(savePath_);
        const int dot = info.fileName().lastIndexOf(u'.');
        const QString base = dot > 0 ? info.fileName().left(dot) : info.fileName();
        const QString extension = dot > 0 ? info.fileName().mid(dot) : QString();
        for (int n = 1;; ++n) {
            const QString candidate = info.path() + u'/' + base + QString::number(n) + extension;
            if (!isTaken(candidate)) {
                savePath_ = candidate;
                break;
            }
        }
    }
    if (!QFile::rename(partPath_, savePath_)) {
        fail(QStringLiteral("cannot rename %1 to %2").arg(partPath_, savePath_));
        return;
    }
    done_ = true;
    client_ = nullptr;
    // An empty body still tells the watchers that all of it (nothing) has arrived.
    if (received_ == 0)
        Q_EMIT progress(0, total_ < 0 ? 0 : total_);
    else
        reportProgress();
    Q_EMIT finished(true, {});
}

void HttpDownload::fail(const QString& error, bool retryable)
{
    if (done_)
        return;
    done_ = true;
    retryable_ = retryable;
    client_ = nullptr;
    if (file_.isOpen())
        file_.close();
    // Only a file this download opened is removed: one that never had its turn touched
    // nothing. What the network cut short stays for the next attempt.
    const bool keep = retryable && received_ > 0;
    if (opened_ && !keep && QFileInfo::exists(partPath_) && !QFile::remove(partPath_))
        qCWarning(lcTransfer).noquote() << "cannot remove the partial file" << partPath_;
    qCDebug(lcTransfer).noquote() << "download of" << url_.toString() << "failed:" << error;
    Q_EMIT finished(false, error);
}

} // namespace tolvane
