/*
 * A select page for folders: confirming emits the directory that the selection controller last
 * recorded as current.
 */
#include "directory_select_page.h"

namespace tolvane::filemanager {

DirectorySelectPage::DirectorySelectPage(QWidget* parent)
    : SelectPage(tr("选择文件夹"), WindowType::selectDirectory, parent)
{
}

void DirectorySelectPage::deliverResult()
{
    Q_EMIT directoryChosen(selection().currentDirPath());
}

} // namespace tolvane::filemanager
