#pragma once

#include "file_entity.h"

namespace tolvane::filemanager {

// A listed entry that is not a directory.
class File : public FileEntity {
public:
    bool isDirectory() const override { return false; }

protected:
    using FileEntity::FileEntity;
};

} // namespace tolvane::filemanager
