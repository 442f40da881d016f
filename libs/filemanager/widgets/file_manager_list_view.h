#pragma once

#include "file_entity.h"
#include "observable.h"
#include "window_type.h"

#include <QPointer>
#include <QScrollArea>
#include <functional>

namespace tolvane::filemanager {

class FileItem;
class FileManagerController;
class FileSelectController;

// The entries of a controller's directory as a list of rows that can be pulled down to
// refresh. Each new listing gets its display texts before it is shown.
class FileManagerListView final : public QScrollArea {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileManagerListView)

public:
    FileManagerListView(FileManagerController* controller, WindowType windowType, FileSelectController* selection,
                        const QColor& iconColour, QWidget* parent = nullptr);
    ~FileManagerListView() override;

    std::function<void(const FileEntityPtr&)> onTap;
    std::function<void(const FileEntityPtr&)> onLongPress;

    QList<FileItem*> rows() const { return rows_; }
    FileItem* rowFor(const QString& path) const;

Q_SIGNALS:
    // A new listing is on screen.
    void rebuilt();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void initFMPage();
    void controllerCallback();
    void getNodeFullArgs();
    void rebuild();
    void refresh();

    QPointer<FileManagerController> controller_;
    WindowType windowType_;
    FileSelectController* selection_;
    QColor iconColour_;
    Observable::Listener listener_;
    QWidget* content_;
    QList<FileItem*> rows_;
    // Pull to refresh: where a press began, when the list stood at its top.
    std::optional<QPoint> pullStart_;
};

} // namespace tolvane::filemanager
