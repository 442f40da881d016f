#pragma once

#include "command_runner.h"

#include <QList>
#include <QString>
#include <memory>

namespace tolvane::filemanager {

// One listed file or directory. A plain mutable record: a listing hands its entries to
// the caller, and the list view fills in the four display texts in place.
class FileEntity {
public:
    virtual ~FileEntity() = default;

    // The shell that lists this directory; only Unix directory entries have one.
    std::shared_ptr<CommandRunner> runner;
    QString path;
    // The raw line the lister produced for the entry; "" when it has none.
    QString info;
    QString modified;
    QString itemsNumber;
    QString mode;
    QString size;
    // For an entry made from a symbolic link: the link's target as the listing shows it.
    // The path is the link's own path, so it can be opened and entered like the target.
    QString linkTarget;

    virtual bool isDirectory() const = 0;

    // Everything before the last component: "/" directly under the root, "." without
    // a separator.
    QString parentPath() const;
    // "type:dir path:/a" or "type:file path:/a/b.txt".
    QString toString() const;
    // Entries are the same entry when their paths are equal, whatever their kind.
    bool operator==(const FileEntity& other) const { return path == other.path; }

protected:
    FileEntity(QString path, QString info, std::shared_ptr<CommandRunner> runner = {});
};

using FileEntityPtr = std::shared_ptr<FileEntity>;
using FileList = QList<FileEntityPtr>;

} // namespace tolvane::filemanager
