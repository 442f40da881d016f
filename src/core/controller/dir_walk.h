#pragma once

#include <QList>
#include <QString>
#include <atomic>

namespace tolvane {

// One entry below a shared folder, as its part message describes it.
struct DirWalkEntry {
    enum class Kind { Folder, File, Other };
    QString path; // the folder's path as given, a slash, the names below it
    Kind kind = Kind::Other;
    qint64 size = 0; // files only
};

struct DirWalkResult {
    QList<DirWalkEntry> entries;
    // Set when the walk stopped: the folder that could not be read, and why.
    QString failedPath;
    QString error;
    bool cancelled = false;

    bool ok() const { return error.isEmpty() && !cancelled; }
};

// Lists everything below root, at every depth, following symbolic links; a folder is
// listed before what it holds. A link back to a folder that encloses it is listed but not
// entered again. A link whose target is missing is an Other entry. Any folder that cannot
// be read fails the whole walk: a folder is shared complete or not at all. Blocks on the
// file system, so it runs on a worker; it stops soon after `cancelled` is set.
DirWalkResult walkDir(const QString& root, const std::atomic_bool& cancelled);

} // namespace tolvane
