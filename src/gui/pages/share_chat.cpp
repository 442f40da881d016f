/*
 * Builds the chat page: a title bar, a message list drawn by MessageItemDelegate from the
 * controller's MessageListModel, and a panel with picker buttons, a text input and a send button.
 * Clicks on parts of a row come back from the delegate through activated into activate, which
 * copies, downloads, opens routes or local files; right clicks go through contextMenu. The scroll
 * bar's handlers share atBottom_, so the list follows new rows only while the person stays at its
 * end, and scroll requests from the controller are merged by a 50 ms single-shot timer. Every
 * picker and confirmation goes through prompts_, and each asynchronous answer holds the page in a
 * QPointer so that a page closed in the meantime is skipped.
 */
#include "share_chat.h"

#include "app/app_navigator.h"
#include "app/desktop_prompts.h"
#include "controller/chat_controller.h"
#include "controller/message_list_model.h"
#include "logging.h"
#include "page_stack.h"
#include "pages/item/image_previews.h"
#include "platform.h"
#include "screen_adapter.h"
#include "themes/default_theme_data.h"
#include "toast.h"
#include "transfer/transfer.h"
#include "vo_icon_button.h"
#include "vo_navigator.h"
#include "widgets/chat_input.h"
#include "widgets/svg_icon.h"
#include "widgets/title_bar.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvane::gui {
namespace {

using Kind = MessageListModel::Kind;
using Part = MessageItemDelegate::Part;

// The list: tells its delegate the width to lay out at and where the mouse is.
class MessageListView final : public QListView {
public:
    explicit MessageListView(QWidget* parent)
        : QListView(parent)
    {
        // Mouse tracking delivers mouseMoveEvent without a pressed button, so hover parts and the
        // cursor follow the pointer at all times.
        setMouseTracking(true);
        // The list's vertical padding.
        setViewportMargins(0, wi(8), 0, wi(8));
    }

    // The cast relies on the constructor of ShareChat having installed a MessageItemDelegate; any
    // other delegate would make this cast invalid.
    MessageItemDelegate* messageDelegate() const { return static_cast<MessageItemDelegate*>(itemDelegate()); }

    // Room for the scroll bar is always kept, so its coming and going never changes
    // the width rows are measured at.
    void fitWidth()
    {
        // For example, a 400 px contents rect and a 10 px scroll bar hint give rows a width of 390
        // px; std::max keeps the width at 1 or more when the view is squeezed to nothing.
        const int width = contentsRect().width() - verticalScrollBar()->sizeHint().width();
        messageDelegate()->setWidth(std::max(1, width));
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // The delegate gets the new width before the base class handles the resize, so any
        // relayout that the base class starts measures rows at the new width.
        fitWidth();
        QListView::resizeEvent(event);
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        QListView::mouseMoveEvent(event);
        // The base class handles the move first; hover then recomputes the part and cursor at the
        // same point.
        hover(event->position().toPoint());
    }

    void leaveEvent(QEvent* event) override
    {
        QListView::leaveEvent(event);
        messageDelegate()->setHover({}, Part::None);
        viewport()->unsetCursor();
    }

    void scrollContentsBy(int dx, int dy) override
    {
        QListView::scrollContentsBy(dx, dy);
        // Scrolling moves rows under a still mouse, so the hover is recomputed from the global
        // cursor position even though no mouse event arrived.
        hover(viewport()->mapFromGlobal(QCursor::pos()));
    }

private:
    void hover(QPoint pos)
    {
        // A point outside the viewport only clears the hover; the cursor and any open text editor
        // stay as they were.
        if (!viewport()->rect().contains(pos)) {
            messageDelegate()->setHover({}, Part::None);
            return;
        }
        const QModelIndex index = indexAt(pos);
        const Part part = index.isValid() ? messageDelegate()->partAt(index, visualRect(index), pos) : Part::None;
        messageDelegate()->setHover(index, part);
        // Only a Text row whose text part is hovered gets a persistent editor, and only when it is
        // a different row, so moving within the same text never reopens it.
        if (part == Part::Text && index.data(MessageListModel::KindRole).value<Kind>() == Kind::Text &&
            QModelIndex(selectable_) != index) {
            // The text under the mouse becomes selectable; the one before goes back to paint.
            if (selectable_.isValid())
                closePersistentEditor(selectable_);
            selectable_ = index;
            openPersistentEditor(index);
        }
        // Action parts such as Copy, Download or Preview show a pointing hand; the bubble
        // background and its text keep the default cursor.
        const bool clickable = part != Part::None && part != Part::Bubble && part != Part::Text;
        if (clickable)
            viewport()->setCursor(Qt::PointingHandCursor);
        else
            viewport()->unsetCursor();
    }

    // The row whose persistent editor is open. It is invalid until the first text is hovered, and
    // as a persistent index it follows its row when rows are inserted above.
    QPersistentModelIndex selectable_;
};

// The input panel's sheet: a light lavender with rounded top corners.
class PanelSheet final : public QWidget {
public:
    using QWidget::QWidget;
    static inline const QColor colour = QColor(0xF3, 0xEE, 0xFC);

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        const double r = w(16);
        QPainterPath path;
        // The rect is extended by r below the widget, which pushes the bottom corners out of view,
        // so only the top two corners show as rounded.
        path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, r), r, r);
        painter.drawPath(path);
    }
};

// The send button: a paper plane on a rounded square.
class SendButton final : public QPushButton {
    // The class has no Q_OBJECT, so it has no translation context of its own; this macro gives tr
    // the context named here.
    Q_DECLARE_TR_FUNCTIONS(tolvane::gui::SendButton)

public:
    explicit SendButton(QWidget* parent)
        : QPushButton(parent)
    {
        setToolTip(tr("发送"));
        setAccessibleName(tr("发送"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(wi(40), wi(40));
        // Tab focus only: a mouse click on the button does not take focus away from the input.
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor fill = ThemeData::of(this).emphasis;
        // Pressed is 20% darker; hovered or focused is 15% lighter than the theme's emphasis.
        if (isDown())
            fill = fill.darker(120);
        else if (underMouse() || hasFocus())
            fill = fill.lighter(115);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), w(10), w(10));
        const int side = wi(22);
        // The icon is centred plus one pixel to the right; at sizes 40 and 22 this gives x = 20 -
        // 11 + 1 = 10 and y = 9.
        const QRect icon(width() / 2 - side / 2 + 1, height() / 2 - side / 2, side, side);
        svgIcon(QStringLiteral(":/assets/icon/send.svg"), Qt::white).paint(&painter, icon);
    }
};

} // namespace

ShareChat::ShareChat(ChatController* controller, ChatRouteArguments arguments, QWidget* parent)
    : QWidget(parent)
    , controller_(controller)
    , arguments_(std::move(arguments))
{
    const ThemeData& theme = ThemeData::of(this);
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The title bar's back action calls back(), so closing from the bar asks about running
    // downloads just as the keyboard's Back does.
    titleBar_ = new TitleBar(
        tr("文件共享"), 16, [this] { back(); }, this);
    layout->addWidget(titleBar_);

    auto* view = new MessageListView(this);
    list_ = view;
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->verticalScrollBar()->setSingleStep(wi(24));
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Adjust relays out the rows whenever the view is resized, so wrapped text follows the new
    // width.
    list_->setResizeMode(QListView::Adjust);
    // A long history is laid out in steps, so the window shows at once; a step measures
    // rows never laid out before (a text layout each), so it stays small enough to take
    // a few milliseconds.
    list_->setLayoutMode(QListView::Batched);
    list_->setBatchSize(250);
    list_->setUniformItemSizes(false);
    // Right clicks emit customContextMenuRequested, which the lambda below turns into a menu from
    // contextMenu.
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    // A slim bar without arrows, as chat programs have.
    list_->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { width: %1px; background: transparent; margin: 2px; }"
                       "QScrollBar::handle:vertical { background: rgba(0, 0, 0, 50); border-radius: %2px;"
                       " min-height: 32px; }"
                       "QScrollBar::handle:vertical:hover { background: rgba(0, 0, 0, 90); }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(wi(8))
            .arg(wi(2)));
    list_->setAutoFillBackground(false);
    list_->viewport()->setAutoFillBackground(false);
    // Presses on rows land on the viewport and not on this widget, so eventFilter watches the
    // viewport to take focus from the input.
    list_->viewport()->installEventFilter(this);

    // Large enough for a preview on a high-density screen, small enough to keep many.
    previews_ = new ImagePreviews(QSize(wi(280), wi(420)) * 2, this);
    // The delegate is parented to the list and shares the controller and the preview cache with
    // it.
    delegate_ = new MessageItemDelegate(controller_, previews_, list_);
    list_->setItemDelegate(delegate_);
    MessageListModel* model = controller_->model();
    list_->setModel(model);
    // Set once here because the first resizeEvent can come later than the first measurement of the
    // model's rows.
    view->fitWidth();
    // Each dataChanged range reaches the delegate as its first and last row numbers; a model reset
    // calls forgetAll instead.
    connect(model, &QAbstractItemModel::dataChanged, delegate_,
            [this](const QModelIndex& from, const QModelIndex& to) { delegate_->rowsChanged(from.row(), to.row()); });
    connect(model, &QAbstractItemModel::modelReset, delegate_, &MessageItemDelegate::forgetAll);
    connect(delegate_, &MessageItemDelegate::activated, this, &ShareChat::activate);
    connect(list_, &QWidget::customContextMenuRequested, this, [this](QPoint pos) {
        // A press on empty space gives an invalid index, contextMenu returns null and no menu
        // shows; WA_DeleteOnClose frees the menu when it closes.
        if (QMenu* menu = contextMenu(list_->indexAt(pos))) {
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(list_->viewport()->mapToGlobal(pos));
        }
    });
    layout->addWidget(list_, 1);

    // Follows the newest entry while the person is at the end of the list.
    QScrollBar* bar = list_->verticalScrollBar();
    // When the range grows while atBottom_ is set, the bar jumps to the new maximum so the newest
    // row stays in view.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
        if (atBottom_)
            bar->setValue(max);
    });
    // Being within 2 px of the maximum counts as the end; with a maximum of 1000, a value of 998
    // keeps following on and 997 stops it.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { atBottom_ = value >= bar->maximum() - 2; });
    // Every arrival asks for a scroll; a burst of them (a history replay) is answered once,
    // since each answer makes the list lay out all its rows first.
    scrollTimer_.setSingleShot(true);
    scrollTimer_.setInterval(50);
    connect(&scrollTimer_, &QTimer::timeout, this, [this] {
        // This is set again because a scroll by the person during the 50 ms wait may have cleared
        // it.
        atBottom_ = true;
        list_->scrollToBottom();
    });
    connect(controller_, &ChatController::scrollRequested, this, [this] {
        atBottom_ = true;
        // A request that arrives while the timer runs does not restart it, so even a long burst
        // scrolls at most 50 ms after its first request.
        if (!scrollTimer_.isActive())
            scrollTimer_.start();
    });
    // Each arrival goes to messageArrived, which limits alerts to one per second.
    connect(controller_, &ChatController::vibrateRequested, this, &ShareChat::messageArrived);

    layout->addWidget(buildPanel());
    QPalette colours = palette();
    colours.setColor(QPalette::Window, theme.background);
    setPalette(colours);
    setAutoFillBackground(true);

    // setPrompts also hands these prompts to the controller, so its questions open over this page.
    setPrompts(std::make_shared<DesktopPrompts>(this));
    // Shown at once; the window opens behind it.
    QTimer::singleShot(0, controller_, &ChatController::initChat);
}

ShareChat::~ShareChat() = default;

// Called only from the constructor. input_, send_ and the picker buttons stay null until it has
// run.
QWidget* ShareChat::buildPanel()
{
    const ThemeData& theme = ThemeData::of(this);
    auto* panel = new PanelSheet(this);
    auto* rows = new QVBoxLayout(panel);
    rows->setContentsMargins(wi(12), wi(4), wi(12), wi(12));
    rows->setSpacing(wi(4));

    auto* choices = new QHBoxLayout;
    choices->setSpacing(0);
    const QColor iconColour = theme.secondaryText;
    // The image button exists only on Android; elsewhere imageButton_ stays null.
    if (currentPlatform() == Platform::Android) {
        imageButton_ = new VoIconButton(
            svgIcon(QStringLiteral(":/assets/icon/image.svg"), iconColour), tr("图片"),
            [this] {
                // The picker may answer after the page has closed, so the QPointer is checked
                // before the controller is used.
                prompts_->chooseFiles([chat = QPointer<ShareChat>(this)](QStringList files) {
                    if (chat)
                        chat->controller_->sendFileForAndroid(files);
                });
            },
            panel);
        choices->addWidget(imageButton_);
    }
    fileButton_ = new VoIconButton(
        svgIcon(QStringLiteral(":/assets/icon/file.svg")), tr("文件"),
        [this] {
            prompts_->chooseFiles([chat = QPointer<ShareChat>(this)](QStringList files) {
                // An empty choice sends nothing; otherwise the platform decides which controller
                // call takes the files.
                if (!chat || files.isEmpty())
                    return;
                if (currentPlatform() == Platform::Android)
                    chat->controller_->sendFileForAndroid(files);
                else
                    chat->controller_->sendFileForDesktop(files);
            });
        },
        panel);
    dirButton_ = new VoIconButton(
        svgIcon(QStringLiteral(":/assets/icon/directory.svg"), QColor(0xF5, 0xB7, 0x3B)), tr("文件夹"),
        [this] {
            // An empty optional means no folder was chosen, and nothing is sent.
            prompts_->chooseFolder([chat = QPointer<ShareChat>(this)](std::optional<QString> folder) {
                if (chat && folder)
                    chat->controller_->sendDir(*folder);
            });
        },
        panel);
    choices->addWidget(fileButton_);
    choices->addWidget(dirButton_);
    choices->addStretch(1);
    rows->addLayout(choices);

    auto* entry = new QHBoxLayout;
    entry->setSpacing(wi(16));
    input_ = new ChatInput(panel);
    input_->setFont(ThemeData::font(14));
    input_->setPlaceholderText(tr("输入消息"));
    input_->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: white; border: 1px solid %1; border-radius: %2px;"
                       " padding: %3px %4px; } QPlainTextEdit:focus { border-color: %5; }")
            .arg(QColor(0xDD, 0xD3, 0xF5).name())
            .arg(wi(10))
            .arg(wi(4))
            .arg(wi(6))
            .arg(theme.emphasis.name()));
    send_ = new SendButton(panel);
    entry->addWidget(input_, 1, Qt::AlignBottom);
    entry->addWidget(send_, 0, Qt::AlignBottom);
    rows->addLayout(entry);
    // Submitting in the input and clicking the button both run sendText, which takes the whole
    // text of the input.
    connect(input_, &ChatInput::submitted, this, &ShareChat::sendText);
    connect(send_, &QPushButton::clicked, this, &ShareChat::sendText);
    return panel;
}

void ShareChat::setPrompts(std::shared_ptr<UserPrompts> prompts)
{
    // One shared prompts object serves both this page and the controller; replacing it here
    // replaces it for both.
    prompts_ = std::move(prompts);
    controller_->setPrompts(prompts_);
}

void ShareChat::sendText()
{
    // The text travels through the controller's inputBox field, so it must be set before
    // sendTextMsg runs.
    controller_->inputBox = input_->toPlainText();
    controller_->sendTextMsg();
    input_->clear();
    input_->setFocus();
    // Again once the send has settled, as the keyboard's submit does on phones.
    QTimer::singleShot(100, input_, [input = input_] { input->setFocus(); });
}

bool ShareChat::downloading() const
{
    // Every entry is scanned; entries without a transfer are skipped, and the first one in the
    // Downloading state ends the scan with true.
    for (const MessageEntry& entry : controller_->messageItems()) {
        if (entry.transfer && entry.transfer->state() == Transfer::State::Downloading)
            return true;
    }
    return false;
}

void ShareChat::back()
{
    // Closing stops the downloads and drops what they fetched: not without asking.
    if (!downloading()) {
        VoNavigator::pop(this);
        return;
    }
    // The answer may come after the page has been closed some other way, so the QPointer is
    // checked, and the page is popped only on yes.
    prompts_->confirm(tr("还有下载正在进行，关闭窗口会停止下载。仍要关闭吗？"),
                      [chat = QPointer<ShareChat>(this)](bool yes) {
                          if (chat && yes)
                              VoNavigator::pop(chat);
                      });
}

void ShareChat::copy(const QString& text, const QString& toast)
{
    // The toast shows before the clipboard is set; both use the same text given by the caller.
    showToast(toast);
    QApplication::clipboard()->setText(text);
}

void ShareChat::openRoute(const QString& route)
{
    // The navigator is looked up among the window's children on every call; if there is none, the
    // route is only logged.
    if (auto* navigator = window()->findChild<AppNavigator*>())
        navigator->toNamed(route);
    else
        qCWarning(lcGui).noquote() << "no navigator for" << route;
}

void ShareChat::activate(const QModelIndex& index, MessageItemDelegate::Part part)
{
    const auto kind = index.data(MessageListModel::KindRole).value<Kind>();
    // TargetRole holds a local path; Open and ShowInFolder use it, and an empty path means nothing
    // local is known.
    const QString target = index.data(MessageListModel::TargetRole).toString();
    switch (part) {
    case Part::Copy:
        if (kind == Kind::Text)
            copy(index.data(MessageListModel::TextRole).toString(), tr("内容已复制"));
        else if (kind == Kind::File)
            copy(index.data(MessageListModel::UrlRole).toString(), tr("链接已复制"));
        else if (kind == Kind::Directory)
            copy(delegate_->folderLinks(index.row()), tr("链接已复制"));
        break;
    case Part::Download:
        controller_->download(index.row());
        break;
    case Part::Preview:
        openRoute(QStringLiteral("/image?url=") +
                  QString::fromUtf8(QUrl::toPercentEncoding(delegate_->fileUrl(index.row()).toString())));
        break;
    case Part::VideoRow:
        openRoute(QStringLiteral("/video?url=") +
                  QString::fromUtf8(QUrl::toPercentEncoding(delegate_->fileUrl(index.row()).toString())));
        break;
    case Part::Open:
        // An entry with an empty target has nothing local to open, so the click does nothing.
        if (!target.isEmpty())
            QDesktopServices::openUrl(QUrl::fromLocalFile(target));
        break;
    case Part::ShowInFolder: {
        // A download's folder, or where a browser's upload lies on this host.
        const QString path = target.isEmpty() ? index.data(MessageListModel::UploadPathRole).toString() : target;
        if (!path.isEmpty())
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
        break;
    }
    case Part::SaveAs:
        saveUploadAs(index);
        break;
    // These parts do nothing on a click here; selecting text is left to the persistent editor that
    // MessageListView opens.
    case Part::None:
    case Part::Bubble:
    case Part::Text:
        break;
    }
}

// A new menu is built on each call. Actions that run later capture QPersistentModelIndex, so a row
// moved by later insertions still points at the same entry.
QMenu* ShareChat::contextMenu(const QModelIndex& index)
{
    if (!index.isValid())
        return nullptr;
    const auto kind = index.data(MessageListModel::KindRole).value<Kind>();
    // The menu is parented to this page, so it is also freed if the page goes away before the menu
    // closes.
    auto* menu = new QMenu(this);
    switch (kind) {
    case Kind::Text:
    case Kind::Tip:
    case Kind::Qr: {
        const QString text = index.data(MessageListModel::TextRole).toString();
        menu->addAction(tr("复制"), this, [this, text] { copy(text, tr("内容已复制")); });
        break;
    }
    case Kind::File: {
        const QString url = index.data(MessageListModel::UrlRole).toString();
        // The name is copied into the lambda when the menu is built and not read again when the
        // action is chosen.
        menu->addAction(tr("复制文件名"), this, [this, name = index.data(MessageListModel::NameRole).toString()] {
            copy(name, tr("内容已复制"));
        });
        menu->addAction(tr("复制链接"), this, [this, url] { copy(url, tr("链接已复制")); });
        break;
    }
    case Kind::Directory: {
        // Folder links are computed only when the action runs, so the row is kept as a persistent
        // index rather than as text.
        const QPersistentModelIndex row(index);
        menu->addAction(tr("复制文件夹名"), this, [this, name = index.data(MessageListModel::NameRole).toString()] {
            copy(name, tr("内容已复制"));
        });
        menu->addAction(tr("复制链接"), this,
                        [this, row] { copy(delegate_->folderLinks(row.row()), tr("链接已复制")); });
        break;
    }
    // DirectoryPart rows add no copy actions; they can still get the upload or finished-transfer
    // actions below.
    case Kind::DirectoryPart:
        break;
    }
    // Only uploads carry UploadedByRole. They add save-as, keep and show-in-folder, and keep is
    // disabled once KeptRole is true.
    if (index.data(MessageListModel::UploadedByRole).isValid()) {
        menu->addSeparator();
        const QPersistentModelIndex row(index);
        menu->addAction(tr("另存为…"), this, [this, row] { saveUploadAs(row); });
        QAction* keep = menu->addAction(tr("窗口关闭后保留"), this, [this, row] { keepUpload(row); });
        keep->setEnabled(!index.data(MessageListModel::KeptRole).toBool());
        menu->addAction(tr("在文件夹中显示"), this, [this, row] { activate(row, Part::ShowInFolder); });
    }
    const auto state = Transfer::State(index.data(MessageListModel::StateRole).toInt());
    // A finished transfer adds open and show-in-folder, which both run through activate with the
    // matching part.
    if (state == Transfer::State::Done) {
        menu->addSeparator();
        const QPersistentModelIndex row(index);
        menu->addAction(tr("打开"), this, [this, row] { activate(row, Part::Open); });
        menu->addAction(tr("在文件夹中显示"), this, [this, row] { activate(row, Part::ShowInFolder); });
    }
    // An empty menu is deleted so the caller gets null and no empty popup appears, for example on
    // a DirectoryPart row with no upload and no finished transfer.
    if (menu->isEmpty()) {
        delete menu;
        return nullptr;
    }
    return menu;
}

void ShareChat::saveUploadAs(const QPersistentModelIndex& index)
{
    if (!index.isValid())
        return;
    prompts_->chooseSaveFile(index.data(MessageListModel::NameRole).toString(),
                             [chat = QPointer<ShareChat>(this), index](std::optional<QString> path) {
                                 // Checked again in the callback: the page may be gone, the dialog
                                 // cancelled, or the row removed while the dialog was open.
                                 if (!chat || !path || !index.isValid())
                                     return;
                                 const QString name = QFileInfo(*path).fileName();
                                 // An existing file is never overwritten; a toast says so and
                                 // nothing is written.
                                 if (QFileInfo::exists(*path)) {
                                     showToast(tr("%1 已存在，没有覆盖").arg(name));
                                     return;
                                 }
                                 // An empty string from the controller means success; any other
                                 // text is the reason shown in the failure toast.
                                 const QString why = chat->controller_->saveUploadAs(index.row(), *path);
                                 showToast(why.isEmpty() ? tr("已另存为 %1").arg(name)
                                                               : tr("另存失败：%1").arg(why));
                             });
}

void ShareChat::keepUpload(const QPersistentModelIndex& index)
{
    // The toast shows only when the controller reports that the upload was kept.
    if (index.isValid() && controller_->keepUpload(index.row()))
        showToast(tr("已保留，窗口关闭后不会删除"));
}

void ShareChat::sharePaths(const QStringList& paths)
{
    QStringList files;
    // Each folder is sent as soon as it is met, while plain files are collected and sent together
    // in one call after the loop.
    for (const QString& path : paths) {
        if (QFileInfo(path).isDir()) {
            controller_->sendDir(path);
            // The folder that holds the shared folder is remembered, presumably as the starting
            // folder of the next desktop picker.
            DesktopPrompts::setLastFolder(QFileInfo(path).absolutePath());
        } else {
            files.append(path);
        }
    }
    if (!files.isEmpty())
        controller_->sendFileForDesktop(files);
}

void ShareChat::messageArrived()
{
    // At most one alert per second: an arrival within 1000 ms of the last alert is dropped, and
    // the clock restarts only when an alert goes through.
    if (alerted_.isValid() && alerted_.elapsed() < 1000)
        return;
    alerted_.start();
    // The desktop's counterpart of a phone's vibration: the task bar entry asks for attention.
    if (!window()->isActiveWindow())
        QApplication::alert(window());
}

void ShareChat::keyPressEvent(QKeyEvent* event)
{
    // The system Back key and Alt+Left both go through back(), so running downloads are asked
    // about first.
    if (event->key() == Qt::Key_Back || (event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier)) {
        back();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ShareChat::mousePressEvent(QMouseEvent* event)
{
    // A press outside the input takes its focus (and a phone's keyboard) away.
    input_->clearFocus();
    QWidget::mousePressEvent(event);
}

bool ShareChat::eventFilter(QObject* watched, QEvent* event)
{
    // The base's answer is returned, so the press still reaches the list after the input has lost
    // focus.
    if (watched == list_->viewport() && event->type() == QEvent::MouseButtonPress)
        input_->clearFocus();
    return QWidget::eventFilter(watched, event);
}

void ShareChat::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    // A drag without URLs, or with any URL that is not a local file, is not accepted, so no drop
    // is offered.
    if (!data->hasUrls())
        return;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            return;
    }
    event->acceptProposedAction();
}

void ShareChat::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        // URLs that are not local files are skipped here, since dragEnterEvent refuses only the
        // drag as a whole.
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    if (paths.isEmpty())
        return;
    // The action is accepted before sharing, so the drag source sees the drop as taken even while
    // the controller handles the paths.
    event->acceptProposedAction();
    sharePaths(paths);
}

} // namespace tolvane::gui
