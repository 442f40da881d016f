#pragma once

#include "directory.h"

namespace tolvane::filemanager {

// A directory that lists nothing (macOS, where the system's own pickers are used).
class DirectoryBrowser final : public Directory {
public:
    explicit DirectoryBrowser(QString path, QString info = {});
    QFuture<FileList> list() override;
};

} // namespace tolvane::filemanager
