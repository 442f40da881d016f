#pragma once

#include <QString>
#include <memory>
#include <utility>

namespace tolvane {

// An open file descriptor, closed with its owner.
class UniqueFd final {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd)
        : fd_(fd)
    {
    }
    UniqueFd(UniqueFd&& other) noexcept
        : fd_(std::exchange(other.fd_, -1))
    {
    }
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// A folder that downloads write into, held open by its descriptor. Everything below it is
// reached from that descriptor one name at a time and never through a symbolic link
// (openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS, or O_NOFOLLOW where openat2 is
// missing), so a link planted in the folder, or the folder swapped for one, cannot send
// a download's bytes anywhere else.
class SafeFolder final {
public:
    // The folder the person chose; a link there is theirs to have, so it is followed.
    static std::shared_ptr<SafeFolder> open(const QString& path, QString* error);
    // A new folder `name` inside parent, made here and now (it must not exist yet).
    static std::shared_ptr<SafeFolder> makeNew(const SafeFolder& parent, const QString& name, QString* error);

    int fd() const { return fd_.get(); }
    QString path() const { return path_; }

    // The folder at relative ("a/b", "" for this one), the missing ones made when create is
    // set. Refuses "..", links and anything that is not a folder.
    UniqueFd openFolder(const QString& relative, bool create, QString* error) const;
    // Removes the regular file at relative; a link or a folder there is left alone.
    bool removeFile(const QString& relative) const;

    // Opens name (one name, no slash) in the folder dirFd without following a link at it.
    static int openAt(int dirFd, const QByteArray& name, int flags, unsigned mode = 0);
    // Whether anything, a dangling link included, has name in dirFd.
    static bool existsAt(int dirFd, const QByteArray& name);

private:
    SafeFolder(UniqueFd fd, QString path)
        : fd_(std::move(fd))
        , path_(std::move(path))
    {
    }

    UniqueFd fd_;
    QString path_;
};

} // namespace tolvane
