#pragma once

#include "file_entity.h"
#include "window_type.h"

#include <QPixmap>
#include <QPoint>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

namespace tolvane::filemanager {

class FileItemSuffix;
class FileSelectController;

// One row of the file manager list: icon, name, details line, link marker and suffix.
// A tap toggles a file in a file-select list; a swipe of 40 pixels to the right selects
// any entry.
class FileItem final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileItem)

public:
    static constexpr int rowHeight = 54;
    static constexpr double swipeDistance = 40;

    FileItem(FileEntityPtr entity, WindowType windowType, FileSelectController* selection, const QColor& iconColour,
             QWidget* parent = nullptr);

    std::function<void()> onTap;
    std::function<void()> onLongPress;

    const FileEntityPtr& entity() const { return entity_; }
    // The shown texts, for the list and for tests.
    QString nameText() const;
    QString detailsText() const;
    bool hasLinkMarker() const;
    bool isChecked() const;
    double dragOffset() const { return offset_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void handleTap();
    void endDrag();
    void setOffset(double offset);
    void placeSuffix();

    FileEntityPtr entity_;
    WindowType windowType_;
    FileSelectController* selection_;
    QColor iconColour_;
    QPixmap icon_;
    FileItemSuffix* suffix_;
    QTimer longPressTimer_;
    QVariantAnimation slideBack_;
    QPoint pressPos_;
    int lastX_ = 0;
    double offset_ = 0;
    bool pressed_ = false;
    bool dragging_ = false;
    bool scrolling_ = false;
    bool longPressed_ = false;
};

} // namespace tolvane::filemanager
