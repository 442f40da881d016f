#include "http_download.h"

#include "http/repr_digest.h"
#include "http_client.h"
#include "logging.h"
#include "sha256_stream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvane {
namespace {
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The size of a regular file at path, not through a link; -1 for anything else.
qint64 regularSize(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return info.st_size;
}

bool writeAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, std::size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}
} // namespace

HttpDownload::HttpDownload(QUrl url, QString savePath, QObject* parent, QByteArray resumeValidator)
    : QObject(parent)
    , url_(std::move(url))
    , savePath_(std::move(savePath))
    , partPath_(partPathFor(savePath_))
    , resumeValidator_(std::move(resumeValidator))
    , relative_(QFileInfo(savePath_).fileName())
{
    // Decided now: the request may go out (pipelined) before this download's turn comes.
    if (!resumeValidator_.isEmpty())
        resumeFrom_ = std::max<qint64>(regularSize(partPath_), 0);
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
    // A dangling link takes a name too: writing "there" would write where it points.
    const auto taken = [](const QString& path) {
        struct stat info {};
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 || errno != ENOENT;
    };
    return taken(savePath) || taken(partPathFor(savePath));
}

void HttpDownload::setRoot(std::shared_ptr<const SafeFolder> root, QString relative)
{
    root_ = std::move(root);
    relative_ = std::move(relative);
}

QByteArray HttpDownload::requestHeaders() const
{
    // Servers of older builds ignore this and are simply not verified. The benchmark turns
    // it off (TOLVANE_DIGEST=off) to measure what verifying costs.
    static const bool askForDigest = qEnvironmentVariable("TOLVANE_DIGEST") != u"off";
    QByteArray headers = askForDigest ? QByteArray("Want-Repr-Digest: sha-256=1\r\n") : QByteArray();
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
    if (!root_) {
        // The person's own folder: made if missing, links in its path allowed.
        const QString folder = QFileInfo(savePath_).absolutePath();
        if (!QDir().mkpath(folder)) {
            *error = QStringLiteral("cannot create the folder ") + folder;
            return false;
        }
        root_ = SafeFolder::open(folder, error);
        if (!root_)
            return false;
    }
    const qsizetype slash = relative_.lastIndexOf(u'/');
    folder_ = root_->openFolder(slash < 0 ? QString() : relative_.left(slash), true, error);
    if (!folder_.valid())
        return false;
    partName_ = QFile::encodeName(QFileInfo(partPath_).fileName());
    // Only the partial file an earlier attempt left is opened as it is; otherwise the
    // file must be new, so that nothing already there is written over.
    const int fd = resumeFrom_ > 0 ? SafeFolder::openAt(folder_.get(), partName_, O_RDWR)
                                   : SafeFolder::openAt(folder_.get(), partName_, O_RDWR | O_CREAT | O_EXCL, 0666);
    if (fd < 0) {
        *error = QStringLiteral("cannot write %1: %2").arg(partPath_, systemError());
        return false;
    }
    file_.reset(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || (resumeFrom_ > 0 && info.st_size != resumeFrom_)) {
        file_.reset();
        *error = QStringLiteral("cannot resume %1: the partial file changed").arg(partPath_);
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
        // "bytes FROM-TO/TOTAL": only the rest of what we hold is of use, and only if asked for.
        const QByteArray value = contentRange.trimmed();
        const qsizetype dash = value.indexOf('-');
        const qsizetype slash = value.indexOf('/');
        bool fromOk = false;
        bool toOk = false;
        bool totalOk = false;
        qint64 to = -1;
        if (value.startsWith("bytes ") && dash > 6 && slash > dash) {
            from = value.mid(6, dash - 6).toLongLong(&fromOk);
            to = value.mid(dash + 1, slash - dash - 1).toLongLong(&toOk);
            total_ = value.mid(slash + 1).toLongLong(&totalOk);
        }
        const bool whole = fromOk && toOk && totalOk && to + 1 == total_ && (!length || *length == to - from + 1);
        if (resumeFrom_ == 0 || !whole || from != resumeFrom_) {
            *error = QStringLiteral("unexpected part \"%1\" for a download from byte %2")
                         .arg(QString::fromLatin1(contentRange))
                         .arg(resumeFrom_);
            return false;
        }
    }
    if (maxSize_ >= 0 && total_ > maxSize_) {
        *error = QStringLiteral("refused: %1 bytes offered for a file announced as at most %2 bytes")
                     .arg(total_)
                     .arg(maxSize_);
        return false;
    }
    // Without a length the body ends with the connection or its last chunk: it may still
    // not go beyond what was announced.
    bodyEnd_ = total_ >= 0 ? total_ : maxSize_;
    // 200: the whole file (the first attempt, or the file changed since): start over.
    // Truncated only when there is something to cut: ext4 writes back a file truncated to
    // nothing as soon as it is closed, which cost a small file's download a disk write.
    struct stat info {};
    if (::fstat(file_.get(), &info) != 0 || (info.st_size != from && ::ftruncate(file_.get(), from) != 0) ||
        ::lseek(file_.get(), from, SEEK_SET) != from) {
        *error = QStringLiteral("cannot write %1: %2").arg(partPath_, systemError());
        return false;
    }
    received_ = from;
    expectedDigest_ = http::ReprDigest::parseSha256(reprDigest);
    hash_.reset();
    if (!expectedDigest_)
        return true;
    // Resumed: the bytes kept from before count too, read back on the hashing thread; the
    // only time a file is read again.
    hash_ =
        from > 0 ? std::make_unique<Sha256Stream>(total_, file_.get(), from) : std::make_unique<Sha256Stream>(total_);
    return true;
}

bool HttpDownload::write(const char* data, qsizetype size, QString* error)
{
    bodyBytes_ += size;
    if (bodyEnd_ >= 0 && size > bodyEnd_ - received_) {
        *error = QStringLiteral("refused: the body goes on beyond the %1 bytes announced").arg(bodyEnd_);
        return false;
    }
    if (!writeAll(file_.get(), data, size)) {
        *error = QStringLiteral("cannot write %1: %2").arg(partPath_, systemError());
        return false;
    }
    received_ += size;
    if (hash_)
        hash_->update(data, size);
    return true;
}

bool HttpDownload::hashBehind() const
{
    // Below Sha256Stream's own bound of 8 MiB by more than one read, so that update()
    // never waits; and enough that the thread, hashing ~1.5 GB/s, still has work when the
    // reader looks again 2 ms later (at 2 MiB it ran dry between looks and set the pace).
    constexpr qsizetype limit = 6 * 1024 * 1024;
    return hash_ && hash_->backlog() >= limit;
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
    // Closed here rather than by the holder, so that a failed last write-back is seen.
    const bool closed = ::close(file_.release()) == 0;
    if (!closed) {
        fail(QStringLiteral("cannot write %1: %2").arg(partPath_, systemError()));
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
    if (!rename(&error)) {
        fail(error);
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

// The final name appears only now, and never over a file that took it meanwhile: the
// next free numbered name is taken instead.
bool HttpDownload::rename(QString* error)
{
    const QString name = QFileInfo(relative_).fileName();
    const int dot = name.lastIndexOf(u'.');
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    const int folder = folder_.get();
    for (int n = 0; n < 10000; ++n) {
        const QString candidate = n == 0 ? name : base + QString::number(n) + extension;
        const QByteArray encoded = QFile::encodeName(candidate);
        if (n > 0 && SafeFolder::existsAt(folder, QFile::encodeName(u'.' + candidate + QStringLiteral(".part"))))
            continue;
        int renamed = ::renameat2(folder, partName_.constData(), folder, encoded.constData(), RENAME_NOREPLACE);
        if (renamed != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without RENAME_NOREPLACE: a hard link is refused over a name too.
            renamed = ::linkat(folder, partName_.constData(), folder, encoded.constData(), 0);
            if (renamed == 0)
                ::unlinkat(folder, partName_.constData(), 0);
        }
        if (renamed == 0) {
            savePath_ = QFileInfo(savePath_).path() + u'/' + candidate;
            return true;
        }
        if (errno != EEXIST) {
            *error = QStringLiteral("cannot rename %1 to %2: %3").arg(partPath_, candidate, systemError());
            return false;
        }
    }
    *error = QStringLiteral("cannot rename %1: no free name").arg(partPath_);
    return false;
}

void HttpDownload::fail(const QString& error, bool retryable)
{
    if (done_)
        return;
    done_ = true;
    retryable_ = retryable;
    client_ = nullptr;
    file_.reset();
    hash_.reset();
    // Only a file this download opened (made new, or kept from its own earlier attempt) is
    // removed: one that never had its turn touched nothing. What the network cut short
    // stays for the next attempt.
    const bool keep = retryable && received_ > 0;
    if (opened_ && !keep && ::unlinkat(folder_.get(), partName_.constData(), 0) != 0 && errno != ENOENT)
        qCWarning(lcTransfer).noquote() << "cannot remove the partial file" << partPath_;
    qCDebug(lcTransfer).noquote() << "download of" << url_.toString() << "failed:" << error;
    Q_EMIT finished(false, error);
}

} // namespace tolvane
