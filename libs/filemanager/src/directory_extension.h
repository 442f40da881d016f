#pragma once

#include "directory.h"

namespace tolvane::filemanager {

// Operations on directories that every view of them shares.
class DirExt final {
public:
    // The directory's listing in EntityExt::compareTo order; a failure of the listing
    // passes through unchanged.
    static QFuture<FileList> listSort(Directory& directory);
};

} // namespace tolvane::filemanager
