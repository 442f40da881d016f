#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <memory>

class QFile;

namespace tolvane::http {

// A regular file opened for reading by the file servers, with the size and modification
// time of the very file that is open (not of whatever the path names a moment later). It is
// read by position, so that a response reads it without a shared file position. On Unix a
// bare descriptor: opening costs one open and one fstat, and nothing more is asked of the
// file system while the response goes out.
class ReadableFile final {
    Q_DISABLE_COPY_MOVE(ReadableFile)

public:
    // Opens `path`; nullptr, with the reason in `error`, when it cannot be opened or is not
    // a regular file (a directory, a device, a FIFO). Never blocks on a FIFO and never makes
    // a terminal the controlling one.
    static std::unique_ptr<ReadableFile> open(const QString& path, QString* error = nullptr);
    // The same for a path already in the file system's encoding (QFile::encodeName()).
    // With `linkFree`, Linux first opens without following any symbolic link; when that
    // works, *linkFree is true: no component of the path was a link at the moment the file
    // was opened. Otherwise (a link on the way, or a kernel without openat2) the file is
    // opened as usual and *linkFree is false.
    static std::unique_ptr<ReadableFile> openNative(const QByteArray& nativePath, QString* error = nullptr,
                                                    bool* linkFree = nullptr);
    ~ReadableFile();

    // The operating system's descriptor, for sendfile(2); -1 where there is none.
    int handle() const;
    qint64 size() const { return size_; }
    // UTC, to the millisecond.
    const QDateTime& lastModified() const { return modified_; }
    // Where the open file really is, all links resolved, in the file system's encoding;
    // empty when that cannot be told.
    QByteArray resolvedNativePath() const;
    // Reads up to `maxSize` bytes from `offset`: the count read, 0 at the end, -1 on error.
    qint64 readAt(char* data, qint64 maxSize, qint64 offset);

private:
    ReadableFile() = default;

    qint64 size_ = 0;
    QDateTime modified_;
#ifdef Q_OS_UNIX
    int fd_ = -1;
#else
    std::unique_ptr<QFile> file_;
#endif
};

} // namespace tolvane::http
