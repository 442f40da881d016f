/*
 * Opens a select page through the navigator and turns the page's signal into a future. The signal
 * writes into a shared optional, and the continuation reads it once the page has been popped. If
 * the page closes without confirming, the value stays empty.
 */
#include "file_manager.h"

#include "directory_select_page.h"
#include "file_select_page.h"
#include "vo_navigator.h"

namespace tolvane::filemanager {

QFuture<std::optional<FileList>> FileManager::pickFiles(QWidget* context)
{
    auto* page = new FileSelectPage;
    auto result = std::make_shared<std::optional<FileList>>();
    QObject::connect(page, &FileSelectPage::filesChosen, [result](const FileList& files) { *result = files; });
    return VoNavigator(context).pushVoid(page).then([result] { return *result; });
}

QFuture<std::optional<QString>> FileManager::pickDirectory(QWidget* context)
{
    auto* page = new DirectorySelectPage;
    auto result = std::make_shared<std::optional<QString>>();
    QObject::connect(page, &DirectorySelectPage::directoryChosen, [result](const QString& path) { *result = path; });
    return VoNavigator(context).pushVoid(page).then([result] { return *result; });
}

} // namespace tolvane::filemanager
