#pragma once

#include "file_entity.h"

#include <QFuture>

namespace tolvane::filemanager {

class Directory;
using DirectoryPtr = std::shared_ptr<Directory>;

// A listed directory that can list its own entries.
class Directory : public FileEntity {
public:
    bool isDirectory() const override { return true; }

    // The entries as the platform's lister finds them, unsorted.
    virtual QFuture<FileList> list() = 0;

    // The directory entry of this platform's lister, each with a shell of its own where
    // the lister needs one (started only when listed). Throws std::runtime_error
    // "没有平台对应的实现" on a platform without a lister.
    static DirectoryPtr getPlatformDirectory(const QString& path, const QString& info = {});

protected:
    using FileEntity::FileEntity;
};

} // namespace tolvane::filemanager
