#include "readable_file.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <linux/openat2.h>
#endif

namespace tolvane::http {

#ifdef Q_OS_UNIX

std::unique_ptr<ReadableFile> ReadableFile::open(const QString& path, QString* error)
{
    return openNative(QFile::encodeName(path), error);
}

#ifdef Q_OS_LINUX
namespace {
// openat2(2) with RESOLVE_NO_SYMLINKS: -1 with ELOOP when a link is on the way, -1 with
// ENOSYS where the kernel (or a sandbox) does not offer it; then it is not tried again.
int openWithoutLinks(const char* path, int flags)
{
    static bool unavailable = false;
    if (unavailable) {
        errno = ENOSYS;
        return -1;
    }
    open_how how{};
    how.flags = quint64(flags);
    how.resolve = RESOLVE_NO_SYMLINKS;
    for (;;) {
        const long fd = ::syscall(SYS_openat2, AT_FDCWD, path, &how, sizeof how);
        if (fd >= 0)
            return int(fd);
        if (errno == EINTR)
            continue;
        if (errno == ENOSYS || errno == EPERM || errno == E2BIG) {
            unavailable = true;
            errno = ENOSYS;
        }
        return -1;
    }
}
} // namespace
#endif

std::unique_ptr<ReadableFile> ReadableFile::openNative(const QByteArray& nativePath, QString* error, bool* linkFree)
{
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return nullptr;
    };
    // O_NONBLOCK: a FIFO put in place of the file cannot stall the event loop in open().
    // It changes nothing for reading a regular file.
    constexpr int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd = -1;
    if (linkFree)
        *linkFree = false;
#ifdef Q_OS_LINUX
    if (linkFree) {
        fd = openWithoutLinks(nativePath.constData(), flags);
        if (fd >= 0)
            *linkFree = true;
        else if (errno != ELOOP && errno != ENOSYS)
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
    }
#endif
    if (fd < 0)
        fd = ::open(nativePath.constData(), flags);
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
    // Qt::UTC rather than QTimeZone::utc(): the same time, without building a time zone
    // for every file answered.
    file->modified_ = QDateTime::fromMSecsSinceEpoch(qint64(mtime.tv_sec) * 1000 + mtime.tv_nsec / 1'000'000, Qt::UTC);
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

#ifdef Q_OS_LINUX
namespace {
// /proc/self/fd, opened once: asking it for one descriptor's link then walks one name
// instead of four. A child made by fork() must not use its parent's, so it opens its own.
int procSelfFd()
{
    static int dir = -1;
    static bool forkHandlerSet = false;
    if (!forkHandlerSet) {
        forkHandlerSet = true;
        ::pthread_atfork(nullptr, nullptr, [] { dir = -1; });
    }
    if (dir < 0)
        dir = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return dir;
}
} // namespace
#endif

QByteArray ReadableFile::resolvedNativePath() const
{
#ifdef Q_OS_LINUX
    // Where the open descriptor really leads, whatever its path names by now.
    char name[16];
    char* end = name + sizeof name;
    *--end = '\0';
    unsigned value = unsigned(fd_);
    do {
        *--end = char('0' + value % 10);
        value /= 10;
    } while (value > 0);
    char buffer[4096];
    const int dir = procSelfFd();
    const ssize_t n =
        dir >= 0 ? ::readlinkat(dir, end, buffer, sizeof buffer)
                 : ::readlink(QByteArray(QByteArray("/proc/self/fd/") + end).constData(), buffer, sizeof buffer);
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

std::unique_ptr<ReadableFile> ReadableFile::openNative(const QByteArray& nativePath, QString* error, bool* linkFree)
{
    if (linkFree)
        *linkFree = false;
    return open(QFile::decodeName(nativePath), error);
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
