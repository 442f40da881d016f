#include "directory_extension.h"

#include "file_entity_extension.h"

#include <algorithm>

namespace tolvane::filemanager {

QFuture<FileList> DirExt::listSort(Directory& directory)
{
    // Launch::Sync runs the sort right where the listing completes, without queueing it to another
    // thread.
    return directory.list().then(QtFuture::Launch::Sync, [](FileList entries) {
        // std::sort is not stable, so entries that compare equal, such as paths differing only in
        // case, may come out in either order.
        std::sort(entries.begin(), entries.end(),
                  [](const FileEntityPtr& a, const FileEntityPtr& b) { return EntityExt::compareTo(*a, *b) < 0; });
        return entries;
    });
}

} // namespace tolvane::filemanager
