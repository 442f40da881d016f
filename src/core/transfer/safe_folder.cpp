/*
 * Opens folders by descriptor and reaches everything below them one name at a time, so a symbolic
 * link on the way makes the call fail rather than being followed. Each step goes through openAt,
 * which tries openat2 confined beneath the folder and falls back to openat with O_NOFOLLOW.
 * UniqueFd owns each descriptor it is given and closes it when it is replaced or destroyed.
 */
#include "safe_folder.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tolvane {
namespace {
// Set once openat2 turns out to be missing (kernels before 5.6, some sandboxes).
bool noOpenat2 = false;

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool plainName(const QByteArray& name)
{
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/');
}
} // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    if (this != &other)
        reset(std::exchange(other.fd_, -1));
    return *this;
}

void UniqueFd::reset(int fd)
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

int SafeFolder::openAt(int dirFd, const QByteArray& name, int flags, unsigned mode)
{
    if (!plainName(name)) {
        errno = EINVAL;
        return -1;
    }
    // These flags are added to every call, so no descriptor leaks into a child process, and a link
    // as the last name fails even on the fallback path.
    flags |= O_CLOEXEC | O_NOFOLLOW;
#ifdef SYS_openat2
    if (!noOpenat2) {
        open_how how{};
        how.flags = std::uint64_t(flags);
        // openat2 rejects a nonzero mode unless a file is being created.
        how.mode = (flags & O_CREAT) ? mode : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
        int fd;
        do
            fd = int(::syscall(SYS_openat2, dirFd, name.constData(), &how, sizeof how));
        while (fd < 0 && errno == EINTR);
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM))
            return fd;
        // Only ENOSYS and EPERM reach here; any other failure is returned as the answer. ENOSYS
        // turns openat2 off for all later calls, while EPERM uses the old call only this once.
        noOpenat2 = errno == ENOSYS; // EPERM: a seccomp filter may refuse it; try the old way
    }
#endif
    int fd;
    do
        fd = ::openat(dirFd, name.constData(), flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

bool SafeFolder::existsAt(int dirFd, const QByteArray& name)
{
    struct stat info {};
    // Any error other than ENOENT, such as EACCES, counts as taken, so a name that cannot be
    // checked is never treated as free.
    return ::fstatat(dirFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

std::shared_ptr<SafeFolder> SafeFolder::open(const QString& path, QString* error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *error = QStringLiteral("cannot open the folder %1: %2").arg(path, systemError());
        return nullptr;
    }
    return std::shared_ptr<SafeFolder>(new SafeFolder(UniqueFd(fd), QDir::cleanPath(path)));
}

std::shared_ptr<SafeFolder> SafeFolder::makeNew(const SafeFolder& parent, const QString& name, QString* error)
{
    const QString path = parent.path_ + u'/' + name;
    const QByteArray encoded = QFile::encodeName(name);
    // mkdirat fails with EEXIST on a name that already exists, which is what keeps this folder
    // new.
    if (!plainName(encoded) || ::mkdirat(parent.fd(), encoded.constData(), 0777) != 0) {
        *error = QStringLiteral("cannot create the folder %1: %2").arg(path, systemError());
        return nullptr;
    }
    const int fd = openAt(parent.fd(), encoded, O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        *error = QStringLiteral("cannot open the folder %1: %2").arg(path, systemError());
        return nullptr;
    }
    return std::shared_ptr<SafeFolder>(new SafeFolder(UniqueFd(fd), path));
}

UniqueFd SafeFolder::openFolder(const QString& relative, bool create, QString* error) const
{
    // Closing the duplicate that is returned leaves this folder's own descriptor open. With no
    // segments, the duplicate itself is the result.
    UniqueFd current(::fcntl(fd(), F_DUPFD_CLOEXEC, 0));
    if (!current.valid()) {
        *error = QStringLiteral("cannot open the folder %1: %2").arg(path_, systemError());
        return {};
    }
    QString reached = path_;
    // SkipEmptyParts turns "a//b/" into "a" and "b", and turns "" into no steps at all.
    for (const QString& segment : relative.split(u'/', Qt::SkipEmptyParts)) {
        reached += u'/' + segment;
        const QByteArray name = QFile::encodeName(segment);
        if (!plainName(name)) {
            *error = QStringLiteral("refused the folder %1").arg(reached);
            return {};
        }
        // EEXIST is accepted here; the openAt below then checks that what exists is a real folder.
        if (create && ::mkdirat(current.get(), name.constData(), 0777) != 0 && errno != EEXIST) {
            *error = QStringLiteral("cannot create the folder %1: %2").arg(reached, systemError());
            return {};
        }
        // O_NOFOLLOW with O_DIRECTORY: a link where a folder should be fails (ELOOP/ENOTDIR).
        const int next = openAt(current.get(), name, O_RDONLY | O_DIRECTORY);
        if (next < 0) {
            *error = QStringLiteral("cannot open the folder %1: %2").arg(reached, systemError());
            return {};
        }
        current.reset(next);
    }
    return current;
}

bool SafeFolder::removeFile(const QString& relative) const
{
    const qsizetype slash = relative.lastIndexOf(u'/');
    QString error;
    // For "x/y.part" the slash is at 1, giving folder "x" and name "y.part". With no slash, -1
    // gives this folder and the whole string as the name.
    const UniqueFd folder = openFolder(slash < 0 ? QString() : relative.left(slash), false, &error);
    if (!folder.valid())
        return false;
    const QByteArray name = QFile::encodeName(relative.mid(slash + 1));
    struct stat info {};
    // AT_SYMLINK_NOFOLLOW makes a link report itself rather than its target, so only a real
    // regular file passes S_ISREG.
    if (!plainName(name) || ::fstatat(folder.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode))
        return false;
    return ::unlinkat(folder.get(), name.constData(), 0) == 0;
}

} // namespace tolvane
