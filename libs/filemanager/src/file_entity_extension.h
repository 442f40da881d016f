#pragma once

#include "file_entity.h"

namespace tolvane::filemanager {

// Operations on entries that every view of them shares.
class EntityExt final {
public:
    // The last component of the path, trailing separators ignored (".." for both
    // kinds of parent link).
    static QString name(const FileEntity& entity);

    // Directories before files, then by the whole path without regard to letter case,
    // code unit by code unit. Negative when a goes first.
    static int compareTo(const FileEntity& a, const FileEntity& b);

    // Fills modified, size (files), itemsNumber (directories) and mode from the raw
    // listing line. Entries without such a line, the parent links and sizes that are no
    // number keep what they had. Returns whether the entry was filled.
    static bool fillDisplayTexts(FileEntity& entity);
};

} // namespace tolvane::filemanager
