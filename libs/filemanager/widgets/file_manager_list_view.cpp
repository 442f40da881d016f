/*
 * Shows a controller's directory as a scrollable column of FileItem rows, rebuilding the whole
 * column whenever the controller reports a change. initFMPage registers a shared listener that
 * runs controllerCallback, which fills each entity's display texts and then rebuilds. Taps and
 * long presses on rows are forwarded, together with their entity, through onTap and onLongPress.
 * An event filter on the viewport and on every row tracks pull to refresh.
 */
#include "file_manager_list_view.h"

#include "file_entity_extension.h"
#include "file_item.h"
#include "file_manager_controller.h"
#include "logging.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

namespace tolvane::filemanager {
namespace {
// How far a press at the top must travel downwards to refresh.
constexpr int pullDistance = 80;
// Extra space added below the last row, but only when there is at least one row.
constexpr int bottomSpace = 100;
} // namespace

FileManagerListView::FileManagerListView(FileManagerController* controller, WindowType windowType,
                                         FileSelectController* selection, const QColor& iconColour, QWidget* parent)
    : QScrollArea(parent)
    , controller_(controller)
    , windowType_(windowType)
    , selection_(selection)
    , iconColour_(iconColour)
    , listener_(std::make_shared<std::function<void()>>([this] { controllerCallback(); }))
    , content_(nullptr)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Presses on the empty viewport reach eventFilter here; rows install the same filter in
    // rebuild, since they receive their own presses.
    viewport()->installEventFilter(this);
    auto* refreshKey = new QShortcut(QKeySequence::Refresh, this);
    connect(refreshKey, &QShortcut::activated, this, &FileManagerListView::refresh);
    // An initial build from the nodes the controller already has, before any display texts are
    // filled; initFMPage then either fills the texts or asks for a refresh.
    rebuild();
    initFMPage();
}

FileManagerListView::~FileManagerListView()
{
    // The QPointer becomes null once the controller is destroyed, so the listener is removed only
    // from a live controller.
    if (controller_)
        controller_->removeListener(listener_);
}

FileItem* FileManagerListView::rowFor(const QString& path) const
{
    // A linear search that returns the first row whose entity path matches exactly, or null.
    for (FileItem* row : rows_) {
        if (row->entity()->path == path)
            return row;
    }
    return nullptr;
}

void FileManagerListView::initFMPage()
{
    controller_->addListener(listener_);
    qCDebug(lcFileManager).noquote() << "初始化的路径 ->" << controller_->dirPath();
    // An empty listing is loaded through the controller; otherwise the nodes already present only
    // need their display texts.
    if (controller_->fileNodes().isEmpty())
        refresh();
    else
        getNodeFullArgs();
}

void FileManagerListView::controllerCallback()
{
    getNodeFullArgs();
}

void FileManagerListView::getNodeFullArgs()
{
    for (const FileEntityPtr& entity : controller_->fileNodes())
        EntityExt::fillDisplayTexts(*entity);
    rebuild();
}

void FileManagerListView::rebuild()
{
    rows_.clear();
    // The old rows go with their container, later: a tap on one of them may be what led
    // here, and it is still being handled.
    if (QWidget* old = takeWidget())
        old->deleteLater();
    content_ = new QWidget;
    content_->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(content_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (controller_) {
        for (const FileEntityPtr& entity : controller_->fileNodes()) {
            auto* row = new FileItem(entity, windowType_, selection_, iconColour_, content_);
            // These callbacks look up the view's onTap and onLongPress at the moment they fire, so
            // a handler set after the rebuild still receives them.
            row->onTap = [this, entity] {
                if (onTap)
                    onTap(entity);
            };
            row->onLongPress = [this, entity] {
                if (onLongPress)
                    onLongPress(entity);
            };
            // Rows take presses themselves, so a filter on the viewport alone would miss pulls
            // that start on a row.
            row->installEventFilter(this);
            layout->addWidget(row);
            rows_ << row;
        }
    }
    if (!rows_.isEmpty())
        layout->addSpacing(bottomSpace);
    // The stretch keeps the rows at the top when they do not fill the viewport.
    layout->addStretch(1);
    setWidget(content_);
    Q_EMIT rebuilt();
}

void FileManagerListView::refresh()
{
    if (controller_)
        controller_->updateFileNodes();
}

bool FileManagerListView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A pull counts only if the list stands at its top when pressed; global coordinates let
        // presses on the viewport and on any row be compared alike.
        if (verticalScrollBar()->value() == verticalScrollBar()->minimum())
            pullStart_ = mouse->globalPosition().toPoint();
        else
            pullStart_.reset();
        break;
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (pullStart_) {
            const QPoint moved = mouse->globalPosition().toPoint() - *pullStart_;
            // The pull must travel at least 80 pixels and more down than sideways: a move of (10,
            // 80) refreshes, while (90, 80) does not.
            if (moved.y() >= pullDistance && moved.y() > qAbs(moved.x()))
                refresh();
        }
        pullStart_.reset();
        break;
    }
    default:
        break;
    }
    // Whether the event goes any further is left to the base class.
    return QScrollArea::eventFilter(watched, event);
}

} // namespace tolvane::filemanager
