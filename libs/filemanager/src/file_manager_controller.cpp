/*
 * Lists the browsed directory and keeps its sorted entries. Each result is matched against the
 * path it was asked for, so a late listing of an older path is dropped. Each listing's Directory
 * is held in listing_ until its continuation runs. The continuations are bound to this object and
 * do not run once it is destroyed.
 */
#include "file_manager_controller.h"

#include "directory.h"
#include "directory_extension.h"
#include "logging.h"

#include <QPromise>

namespace tolvane::filemanager {

FileManagerController::FileManagerController(QString dirPath, QObject* parent)
    : QObject(parent)
    , dirPath_(std::move(dirPath))
{
    qCCritical(lcFileManager).noquote() << "初始化";
}

QFuture<void> FileManagerController::updateFileNodes(std::optional<QString> path)
{
    if (path)
        dirPath_ = *path;
    qCDebug(lcFileManager).noquote() << "_getFileNodes" << dirPath_;
    // Copied so that the continuation compares against the path asked for now, not against what
    // dirPath_ holds later.
    const QString requested = dirPath_;

    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    DirectoryPtr directory;
    try {
        // Throws on a platform without a lister; the error becomes the future's exception instead
        // of escaping to the caller.
        directory = Directory::getPlatformDirectory(requested);
    } catch (...) {
        qCWarning(lcFileManager).noquote() << "cannot list" << requested;
        promise->setException(std::current_exception());
        promise->finish();
        return promise->future();
    }
    // Held here, not by the continuation: the continuation lives in the shell's own
    // pending call, and holding the shell from there would keep both alive for good.
    listing_.append(directory);
    // Weak, so the continuation does not keep the directory alive; once it is gone, lock gives
    // null and removeOne removes nothing.
    const std::weak_ptr<Directory> listed = directory;
    const auto settled = [this, listed] { listing_.removeOne(listed.lock()); };
    DirExt::listSort(*directory)
        .then(this,
              [this, promise, requested, settled](const FileList& entries) {
                  settled();
                  // Only the newest path's result is kept: asking for /a and then /b drops /a's
                  // entries when they arrive, yet /a's future still finishes.
                  if (requested == dirPath_) {
                      fileNodes_ = entries;
                      qCDebug(lcFileManager).noquote() << qHash(quintptr(this)) << "_getFileNodes后";
                      // Listeners run whenever a current listing arrives, even when a relisting of
                      // the same path changed nothing.
                      notifyListeners();
                  }
                  promise->finish();
              })
        .onFailed(this, [promise, requested, settled] {
            settled();
            qCWarning(lcFileManager).noquote() << "listing" << requested << "failed";
            // Inside the onFailed handler, std::current_exception is the listing's own exception,
            // passed on to the caller's future.
            promise->setException(std::current_exception());
            promise->finish();
        });
    return promise->future();
}

} // namespace tolvane::filemanager
