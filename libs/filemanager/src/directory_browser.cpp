/*
 * Lists nothing: every call returns an already finished future that holds an empty list, without
 * even a parent link.
 */
#include "directory_browser.h"

#include <QFuture>

namespace tolvane::filemanager {

DirectoryBrowser::DirectoryBrowser(QString path, QString info)
    : Directory(std::move(path), std::move(info))
{
}

QFuture<FileList> DirectoryBrowser::list()
{
    return QtFuture::makeReadyFuture(FileList{});
}

} // namespace tolvane::filemanager
