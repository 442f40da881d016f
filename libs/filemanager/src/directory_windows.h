#pragma once

#include "directory.h"

namespace tolvane::filemanager {

// A directory listed through the operating system's directory API.
class DirectoryWindows final : public Directory {
public:
    explicit DirectoryWindows(QString path, QString info = {});
    // A parent link first, then the children in the system's order. Fails with
    // std::runtime_error when the directory is missing or cannot be read.
    QFuture<FileList> list() override;
};

} // namespace tolvane::filemanager
