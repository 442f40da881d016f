#pragma once

#include "file.h"

namespace tolvane::filemanager {

// A file found by any of the listers.
class FileUnix final : public File {
public:
    explicit FileUnix(QString path, QString info = {});
};

} // namespace tolvane::filemanager
