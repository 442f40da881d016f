/*
 * A select page for files: confirming emits the selection controller's check list, which may be
 * empty.
 */
#include "file_select_page.h"

namespace tolvane::filemanager {

FileSelectPage::FileSelectPage(QWidget* parent)
    : SelectPage(tr("选择文件"), WindowType::selectFile, parent)
{
}

void FileSelectPage::deliverResult()
{
    Q_EMIT filesChosen(selection().checkList());
}

} // namespace tolvane::filemanager
