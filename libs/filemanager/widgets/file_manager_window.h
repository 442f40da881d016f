#pragma once

#include "file_entity.h"
#include "window_type.h"

#include <QList>
#include <QWidget>

class QVariantAnimation;

namespace tolvane::filemanager {

class FileManagerController;
class FileManagerListView;
class FileSelectController;

// Browses the directory tree from initPath: directory rows are entered, ".." goes up.
// The page around it owns the selection.
class FileManagerWindow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileManagerWindow)

public:
    FileManagerWindow(const QString& initPath, WindowType windowType, FileSelectController* selection,
                      QWidget* parent = nullptr);

    const QString& currentPath() const { return currentPath_; }
    FileManagerController* controller() const { return controllers_.first(); }
    FileManagerListView* listView() const { return listView_; }

    // The list's tap: files are the row's business, directories are entered.
    void handleTap(const FileEntityPtr& entity);
    void enterDir(const QString& path);
    // The system back action: asks the page to close rather than walking up the tree.
    bool onWillPop();

Q_SIGNALS:
    void closeRequested();

private:
    void buldHome();

    QList<FileManagerController*> controllers_;
    QString currentPath_;
    WindowType windowType_;
    FileSelectController* selection_;
    FileManagerListView* listView_ = nullptr;
    QVariantAnimation* fade_;
};

} // namespace tolvane::filemanager
