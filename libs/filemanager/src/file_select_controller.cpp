/*
 * Keeps the checked entries in a list compared by path, so checking, unchecking and lookup each
 * scan the whole list.
 */
#include "file_select_controller.h"

#include <algorithm>

namespace tolvane::filemanager {

void FileSelectController::addCheck(const FileEntityPtr& entity)
{
    // Compared by path, so a second entry object with the same path is not added.
    if (!isChecked(*entity))
        checkList_ << entity;
}

void FileSelectController::removeCheck(const FileEntity& entity)
{
    const auto it = std::find_if(checkList_.begin(), checkList_.end(),
                                 [&entity](const FileEntityPtr& checked) { return *checked == entity; });
    // Erases only the first match; addCheck keeps each path once, so that is the only one.
    if (it != checkList_.end())
        checkList_.erase(it);
}

bool FileSelectController::isChecked(const FileEntity& entity) const
{
    return std::any_of(checkList_.cbegin(), checkList_.cend(),
                       [&entity](const FileEntityPtr& checked) { return *checked == entity; });
}

void FileSelectController::updateCurrentDirPath(const QString& path)
{
    currentDirPath_ = path;
}

} // namespace tolvane::filemanager
