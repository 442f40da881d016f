/*
 * The base of the select pages: a bar with a back button and title, a FileManagerWindow over the
 * selection controller the page holds, and cancel and confirm buttons. Every way out goes through
 * close. Back, cancel, Escape and the system back key all close without a result. Only confirm
 * calls the subclass's deliverResult before the navigator pops the page.
 */
#include "select_page.h"

#include "file_manager_config.h"
#include "file_manager_window.h"
#include "item_head.h"
#include "vo_icon_button.h"
#include "vo_navigator.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace tolvane::filemanager {
namespace {
// Buttons are a fixed 160 x 42 pixels; the style sheet supplies their colours and rounded corners.
QPushButton* bottomButton(const QString& text, const QString& style, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFixedSize(160, 42);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(style);
    return button;
}
} // namespace

SelectPage::SelectPage(const QString& title, WindowType windowType, QWidget* parent)
    : QWidget(parent)
    , window_(nullptr)
{
    // Runs before libraryPicture loads the back icon below, since libraryPicture builds its
    // resource path from the asset prefix.
    FileManagerConfig::applyAssetPrefixRule();
    setWindowTitle(title);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 4, 4, 4);
    back_ = new VoIconButton(
        QIcon(libraryPicture(QStringLiteral("assets/icon/arrow_back.svg"), 24, devicePixelRatioF())), tr("返回"),
        [this] { close(false); }, this);
    auto* heading = new QLabel(title, this);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    headingFont.setPixelSize(18);
    heading->setFont(headingFont);
    heading->setStyleSheet(QStringLiteral("color: black;"));
    bar->addWidget(back_);
    bar->addWidget(heading, 1);
    layout->addLayout(bar);

    // The window and its list read and write the page's own selection controller through this
    // pointer.
    window_ = new FileManagerWindow(FileManagerConfig::initPath(), windowType, &selection_, this);
    connect(window_, &FileManagerWindow::closeRequested, this, [this] { close(false); });
    layout->addWidget(window_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(24, 4, 24, 16);
    const QColor primary = palette().color(QPalette::Highlight);
    cancel_ = bottomButton(tr("取消"),
                           QStringLiteral("QPushButton { font-weight: bold; color: black; background: #eeeeee;"
                                          " border: none; border-radius: 10px; }"),
                           this);
    // The confirm button takes the palette's highlight colour as its background.
    confirm_ = bottomButton(tr("确定"),
                            QStringLiteral("QPushButton { font-weight: bold; color: white; background: %1;"
                                           " border: none; border-radius: 10px; }")
                                .arg(primary.name()),
                            this);
    connect(cancel_, &QPushButton::clicked, this, [this] { close(false); });
    connect(confirm_, &QPushButton::clicked, this, [this] { close(true); });
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    buttons->addWidget(confirm_);
    layout->addLayout(buttons);
}

SelectPage::~SelectPage() = default;

void SelectPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Back || event->key() == Qt::Key_Escape) {
        // Both keys go through the window, which answers with closeRequested, so they end in
        // close(false) just like the back button.
        window_->onWillPop();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SelectPage::close(bool withResult)
{
    if (withResult)
        deliverResult();
    // The page is popped whether or not it delivers a result; any result goes out first, before
    // the page leaves the navigator.
    VoNavigator::pop(this);
}

} // namespace tolvane::filemanager
