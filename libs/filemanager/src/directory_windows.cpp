/*
 * Lists a directory through QFileInfo and QDir, after checking that it exists and can be read. The
 * future it returns is already finished, so the caller waits for the whole listing before getting
 * it.
 */
#include "directory_windows.h"

#include "file_unix.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <stdexcept>

namespace tolvane::filemanager {

DirectoryWindows::DirectoryWindows(QString path, QString info)
    : Directory(std::move(path), std::move(info))
{
}

QFuture<FileList> DirectoryWindows::list()
{
    const QFileInfo self(path);
    if (!self.isDir() || !self.isReadable()) {
        return QtFuture::makeExceptionalFuture<FileList>(
            std::make_exception_ptr(std::runtime_error("cannot list " + path.toStdString())));
    }
    // The parent link is the path with a separator and ".." appended, so C:\a gives C:\a\.., whose
    // last component EntityExt::name reads as "..".
    FileList result{getPlatformDirectory(path + QDir::separator() + QStringLiteral(".."))};
    const QFileInfoList children =
        QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& child : children) {
        // Children get no info line, so fillDisplayTexts leaves their display texts as they are.
        const QString childPath = QDir::toNativeSeparators(child.filePath());
        if (child.isDir())
            result << getPlatformDirectory(childPath);
        else
            result << std::make_shared<FileUnix>(childPath);
    }
    return QtFuture::makeReadyFuture(result);
}

} // namespace tolvane::filemanager
