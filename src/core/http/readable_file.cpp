#include "readable_file.h"

#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tolvane::http {

#ifdef Q_OS_UNIX

std::unique_ptr<ReadableFile> ReadableFile::open(const QString& path, QString* error)
{
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return nullptr;
    };
    // O_NONBLOCK: a FIFO put in place of the file cannot stall the event loop in open().
    // It changes nothing for reading a regular file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    std::unique_ptr<ReadableFile> file(new ReadableFile);
    file->fd_ = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(st.st_mode))
        return fail(QStringLiteral("not a regular file"));
    file->size_ = st.st_size;
#ifdef Q_OS_DARWIN
    const timespec& mtime = st.st_mtimespec;
#else
    const timespec& mtime = st.st_mtim;
#endif
    file->modified_ =
        QDateTime::fromMSecsSinceEpoch(qint64(mtime.tv_sec) * 1000 + mtime.tv_nsec / 1'000'000, QTimeZone::utc());
    return file;
}

ReadableFile::~ReadableFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int ReadableFile::handle() const
{
    return fd_;
}

QByteArray ReadableFile::resolvedNativePath() const
{
#ifdef Q_OS_LINUX
    // One readlink of the open descriptor instead of resolving every component of the path
    // again, and it names the file that is open, whatever the path names now.
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd_);
    char buffer[4096];
    const ssize_t n = ::readlink(link, buffer, sizeof buffer);
    if (n > 0 && size_t(n) < sizeof buffer)
        return QByteArray(buffer, n);
#endif
#ifdef F_GETPATH
    char path[PATH_MAX];
    if (::fcntl(fd_, F_GETPATH, path) == 0)
        return QByteArray(path);
#endif
    return {};
}

qint64 ReadableFile::readAt(char* data, qint64 maxSize, qint64 offset)
{
    for (;;) {
        const ssize_t n = ::pread(fd_, data, size_t(maxSize), off_t(offset));
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

#else

std::unique_ptr<ReadableFile> ReadableFile::open(const QString& path, QString* error)
{
    std::unique_ptr<ReadableFile> file(new ReadableFile);
    file->file_ = std::make_unique<QFile>(path);
    const QFileInfo info(path);
    if (!info.isFile() || !file->file_->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = info.isFile() ? file->file_->errorString() : QStringLiteral("not a regular file");
        return nullptr;
    }
    file->size_ = file->file_->size();
    file->modified_ = info.lastModified().toUTC();
    return file;
}

ReadableFile::~ReadableFile() = default;

int ReadableFile::handle() const
{
    return -1;
}

QByteArray ReadableFile::resolvedNativePath() const
{
    return QFile::encodeName(QFileInfo(file_->fileName()).canonicalFilePath());
}

qint64 ReadableFile::readAt(char* data, qint64 maxSize, qint64 offset)
{
    if (!file_->seek(offset))
        return -1;
    return file_->read(data, maxSize);
}

#endif

} // namespace tolvane::http
