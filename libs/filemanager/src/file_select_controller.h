#pragma once

#include "file_entity.h"

namespace tolvane::filemanager {

// The selection of one select page, shared by the page, its window and every row.
class FileSelectController final {
public:
    // The directory the window shows: the folder page's result.
    const QString& currentDirPath() const { return currentDirPath_; }
    // The selected entries in the order they were selected, each path once: the file
    // page's result.
    const FileList& checkList() const { return checkList_; }

    void addCheck(const FileEntityPtr& entity);
    void removeCheck(const FileEntity& entity);
    bool isChecked(const FileEntity& entity) const;
    void updateCurrentDirPath(const QString& path);

private:
    QString currentDirPath_;
    FileList checkList_;
};

} // namespace tolvane::filemanager
