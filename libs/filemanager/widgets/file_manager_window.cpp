/*
 * Hosts the list view for one controller, fades the list in when created, and walks directories on
 * tap. A directory tap computes the new path, using the parent for "..". It then asks the
 * controller to load that path and records it in the selection controller, and the controller's
 * listener rebuilds the list. The back action does not move up the tree; it only emits
 * closeRequested.
 */
#include "file_manager_window.h"

#include "file_entity_extension.h"
#include "file_manager_controller.h"
#include "file_manager_list_view.h"
#include "file_select_controller.h"
#include "logging.h"

#include <QGraphicsOpacityEffect>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tolvane::filemanager {
namespace {
// The directory above path; the root stays the root.
QString parentOf(const QString& path)
{
    // Trailing slashes are dropped first, keeping at least one character: "/a/b/" gives "/a/b" and
    // then "/a"; "/a" gives "/"; a name with no slash comes back unchanged.
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    const qsizetype cut = trimmed.lastIndexOf(u'/');
    if (cut < 0)
        return trimmed;
    return cut == 0 ? QStringLiteral("/") : trimmed.left(cut);
}
} // namespace

FileManagerWindow::FileManagerWindow(const QString& initPath, WindowType windowType, FileSelectController* selection,
                                     QWidget* parent)
    : QWidget(parent)
    , currentPath_(initPath)
    , windowType_(windowType)
    , selection_(selection)
    , fade_(new QVariantAnimation(this))
{
    // The only controller; controller() returns the first element of this list, so the controller
    // must exist before buldHome builds the list view.
    controllers_ << new FileManagerController(initPath, this);
    if (selection_)
        selection_->updateCurrentDirPath(initPath);

    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(0xf5, 0xf5, 0xf5));
    setPalette(colours);
    buldHome();

    auto* effect = new QGraphicsOpacityEffect(listView_);
    // The list starts fully transparent, so nothing shows before the 200 ms fade begins.
    effect->setOpacity(0);
    listView_->setGraphicsEffect(effect);
    fade_->setDuration(200);
    fade_->setEasingCurve(QEasingCurve::InOutQuad);
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    connect(fade_, &QVariantAnimation::valueChanged, effect,
            [effect](const QVariant& value) { effect->setOpacity(value.toDouble()); });
    // Once shown, the list paints without the effect's extra pass.
    connect(fade_, &QVariantAnimation::finished, listView_, [this] { listView_->setGraphicsEffect(nullptr); });
    fade_->start();
}

void FileManagerWindow::buldHome()
{
    qCWarning(lcFileManager) << "controllers:" << controllers_.size();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window's icons take the theme's primary colour.
    listView_ =
        new FileManagerListView(controller(), windowType_, selection_, palette().color(QPalette::Highlight), this);
    listView_->onTap = [this](const FileEntityPtr& entity) { handleTap(entity); };
    listView_->onLongPress = [](const FileEntityPtr&) {};
    layout->addWidget(listView_);
}

void FileManagerWindow::handleTap(const FileEntityPtr& entity)
{
    if (!entity->isDirectory())
        return;
    // ".." goes up from the tracked current path, not to the entry's own path.
    if (EntityExt::name(*entity) == u"..")
        currentPath_ = parentOf(currentPath_);
    else
        currentPath_ = entity->path;
    // The list updates through the controller's listener, not directly from here.
    enterDir(currentPath_);
    if (selection_)
        selection_->updateCurrentDirPath(currentPath_);
    qCCritical(lcFileManager).noquote() << "currentPath ->" << currentPath_;
}

void FileManagerWindow::enterDir(const QString& path)
{
    controller()->updateFileNodes(path);
}

bool FileManagerWindow::onWillPop()
{
    Q_EMIT closeRequested();
    // SelectPage's key handler ignores the returned value; the page closes because of
    // closeRequested.
    return false;
}

} // namespace tolvane::filemanager
