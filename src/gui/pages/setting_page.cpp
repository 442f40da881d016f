/*
 * Builds the settings page: two switch rows wired to the setting controller, two rows showing the
 * default ports, a QR code, a note, and one `LinkRow` per address this device offers. A click on a
 * switch goes straight to the controller. The controller's `changed` signal drives `refresh`,
 * which syncs the switches, subtitles and note, and rebuilds the link rows only when the address
 * list differs. Clicking a link copies it, shows it in the QR code and raises a toast.
 * `SettingItem` and `LinkRow` are the two reusable row widgets the page is built from.
 */
#include "setting_page.h"

#include "app/setting_controller.h"
#include "config/config.h"
#include "dimens.h"
#include "themes/default_theme_data.h"
#include "toast.h"
#include "vo_icon_button.h"
#include "vo_navigator.h"
#include "widgets/qr_code_view.h"
#include "widgets/title_bar.h"
#include "widgets/vo_switch.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvane::gui {
namespace {
// Fill colour of the small square marker drawn before each link.
const QColor deepPurple(0x67, 0x3A, 0xB7);

// Changes only the palette's `WindowText` role, which a `QLabel` uses for its text.
void colour(QLabel* label, const QColor& colour)
{
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
}
} // namespace

// A row of fixed height 68 (scaled). Title and subtitle are stacked and centred vertically by
// stretches above and below, with the optional switch on the right.
SettingItem::SettingItem(const QString& title, const QString& subtitle, VoSwitch* control, QWidget* parent)
    : QWidget(parent)
    , control_(control)
{
    const ThemeData& theme = ThemeData::of(parent);
    setFixedHeight(wi(68));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(wi(12), 0, wi(12), 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(wi(2));
    texts->addStretch(1);
    auto* heading = new QLabel(title, this);
    heading->setFont(ThemeData::font(18, QFont::Bold));
    colour(heading, theme.headlineText);
    subtitle_ = new QLabel(this);
    subtitle_->setFont(ThemeData::font(12));
    // A longer translation takes a second line instead of pushing the switch away.
    subtitle_->setWordWrap(true);
    texts->addWidget(heading);
    texts->addWidget(subtitle_);
    texts->addStretch(1);
    // Stretch factor 1 gives the text column all spare width, so the switch keeps its size hint at
    // the right edge.
    layout->addLayout(texts, 1);
    setSubtitle(subtitle);
    // Information rows pass `nullptr` and get no control.
    if (control_) {
        control_->setParent(this);
        // The switch is named after its row's title, so assistive tools announce the setting
        // rather than a bare switch.
        control_->setAccessibleName(title);
        layout->addWidget(control_);
    }
}

void SettingItem::setSubtitle(const QString& text, bool isError)
{
    const ThemeData& theme = ThemeData::of(this);
    subtitle_->setText(text);
    // `isError` picks the theme's error colour. Otherwise the secondary text colour is made 30%
    // lighter.
    colour(subtitle_, isError ? theme.error : theme.secondaryText.lighter(130));
}

LinkRow::LinkRow(const QString& link, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(link);
    setAccessibleName(link);
    setToolTip(tr("点击复制链接"));
    setCursor(Qt::PointingHandCursor);
    // Tab focus only: a mouse click on a link copies it without moving the keyboard focus.
    setFocusPolicy(Qt::TabFocus);
    setFont(ThemeData::font(14, QFont::Medium));
    setFixedHeight(qRound(Dimens::gap_dp48()));
}

QSize LinkRow::sizeHint() const
{
    // The width is the text plus 12 padding on each side plus 14, the 6-wide marker and its 8 gap
    // that `paintEvent` draws before the text.
    return {fontMetrics().horizontalAdvance(text()) + wi(12) * 2 + wi(14), qRound(Dimens::gap_dp48())};
}

void LinkRow::keyPressEvent(QKeyEvent* event)
{
    // Any key press through here marks the focus as keyboard-driven, and the repaint shows the
    // focus tint at once.
    focusVisible_.keyUsed();
    update();
    // Return and Enter click the row, in addition to the keys `QAbstractButton` already handles.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void LinkRow::focusInEvent(QFocusEvent* event)
{
    focusVisible_.focusIn(event);
    QAbstractButton::focusInEvent(event);
}

void LinkRow::focusOutEvent(QFocusEvent* event)
{
    focusVisible_.focusOut();
    QAbstractButton::focusOutEvent(event);
}

// `paintEvent` tints on `underMouse()`, so entering and leaving both need a repaint.
void LinkRow::enterEvent(QEnterEvent* event)
{
    update();
    QAbstractButton::enterEvent(event);
}

void LinkRow::leaveEvent(QEvent* event)
{
    update();
    QAbstractButton::leaveEvent(event);
}

void LinkRow::paintEvent(QPaintEvent*)
{
    const ThemeData& theme = ThemeData::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool focusShown = hasFocus() && focusVisible_.visible();
    if (isDown() || underMouse() || focusShown) {
        QColor tint = theme.primary;
        // The tint is strongest while pressed (0.35), then for keyboard focus (0.28), then for
        // hover (0.18).
        tint.setAlphaF(isDown() ? 0.35f : focusShown ? 0.28f : 0.18f);
        painter.fillRect(rect(), tint);
    }
    const double pad = w(12);
    const double marker = w(6);
    painter.setPen(Qt::NoPen);
    painter.setBrush(deepPurple);
    painter.drawRoundedRect(QRectF(pad, (height() - marker) / 2, marker, marker), w(2), w(2));
    painter.setPen(theme.bodyText);
    // For example, with `w` leaving numbers unchanged, a 300-wide row leaves 300 − 24 − 6 − 8 =
    // 262 for the text. A longer link loses its middle to an ellipsis.
    const QRectF textArea(pad + marker + w(8), 0, width() - pad * 2 - marker - w(8), height());
    painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(text(), Qt::ElideMiddle, int(textArea.width())));
}

SettingPage::SettingPage(SettingController* controller, QWidget* parent)
    : QWidget(parent)
    , controller_(controller)
{
    const ThemeData& theme = ThemeData::of(parent);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    titleBar_ = new TitleBar(
        tr("设置"), 20, [this] { VoNavigator::pop(this); }, this);
    layout->addWidget(titleBar_);

    auto* scroll = new QScrollArea(this);
    // A resizable body follows the viewport's width. With the horizontal bar off, long links elide
    // instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    // Neither the body nor the viewport fills its background, so the page's own background shows
    // through the scroll area.
    body->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, wi(24));
    rows->setSpacing(0);

    // Created without a parent; `SettingItem` reparents it into its row.
    auto* serverSwitch = new VoSwitch;
    serverItem_ = new SettingItem(tr("开启文件静态部署"), QString(), serverSwitch, body);
    // A user click goes to the controller. The resulting `changed` signal then lets `refresh` set
    // the switch from the controller's state.
    connect(serverSwitch, &VoSwitch::clicked, this, [this](bool on) { controller_->serverEnableChange(on); });
    rows->addWidget(serverItem_);
    // Port rows only show the defaults and have no control.
    rows->addWidget(new SettingItem(tr("静态网页部署端口"), tr("默认为%1").arg(Config::shelfAllPort), nullptr, body));
    rows->addWidget(new SettingItem(tr("聊天服务器端口"), tr("默认为%1").arg(Config::chatPort), nullptr, body));
    auto* filterSwitch = new VoSwitch;
    filterItem_ =
        new SettingItem(tr("IP过滤开关"), tr("默认将以10.开头的IP识别为移动数据的IP并进行过滤"), filterSwitch, body);
    connect(filterSwitch, &VoSwitch::clicked, this, [this](bool on) { controller_->filterEnabledChange(on); });
    rows->addWidget(filterItem_);

    rows->addSpacing(wi(12));
    qr_ = new QrCodeView(wi(220), 20, body);
    rows->addWidget(qr_, 0, Qt::AlignHCenter);
    rows->addSpacing(wi(12));

    note_ = new QLabel(body);
    note_->setWordWrap(true);
    note_->setFont(ThemeData::font(12));
    note_->setContentsMargins(wi(12), 0, wi(12), wi(4));
    colour(note_, theme.secondaryText);
    rows->addWidget(note_);

    // `showLinks` rebuilds the link rows in here. The stretch added after it keeps them packed at
    // the top of the body.
    linkLayout_ = new QVBoxLayout;
    linkLayout_->setSpacing(0);
    rows->addLayout(linkLayout_);
    rows->addStretch(1);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);

    connect(controller_, &SettingController::changed, this, &SettingPage::refresh);
    // Filling `addresses_` before the first `refresh` means that `refresh` finds the list
    // unchanged and does not rebuild the rows again.
    getAddress();
    refresh();
}

void SettingPage::getAddress()
{
    addresses_ = controller_->fileSystemLinks();
    showLinks(addresses_);
    // The QR code starts on the first link, or empty when there is none.
    qr_->setText(addresses_.isEmpty() ? QString() : addresses_.first());
}

void SettingPage::showLinks(const QStringList& links)
{
    // Deleting a row widget also takes it out of `linkLayout_`, so the layout holds only the new
    // rows.
    qDeleteAll(links_);
    links_.clear();
    for (const QString& link : links) {
        auto* row = new LinkRow(link, linkLayout_->parentWidget());
        // Each connection captures its own link by value, so a click copies that row's address.
        connect(row, &LinkRow::clicked, this, [this, link] { copyLink(link); });
        linkLayout_->addWidget(row);
        links_.append(row);
    }
    // Tab runs down the page: switches, then the links.
    QWidget* previous = filterSwitch();
    for (LinkRow* row : links_) {
        // For example, with two links the order becomes filter switch → link 1 → link 2.
        setTabOrder(previous, row);
        previous = row;
    }
}

void SettingPage::refresh()
{
    // The blockers silence both switches while they are set from the controller, so syncing sends
    // nothing back through their signals.
    const QSignalBlocker serverBlocker(serverSwitch());
    const QSignalBlocker filterBlocker(filterSwitch());
    serverSwitch()->setChecked(controller_->serverEnable());
    filterSwitch()->setChecked(controller_->filterEnabled());
    const QString browse = tr("开启后可通过本机IP地址+%1浏览文件").arg(Config::shelfAllPort);
    // A non-empty server error turns the subtitle into the error colour, and the tooltip carries
    // the full error text.
    if (!controller_->serverError().isEmpty()) {
        serverItem_->setSubtitle(tr("未能启动，端口%1无法使用").arg(Config::shelfAllPort), true);
        serverItem_->subtitle()->setToolTip(controller_->serverError());
    } else {
        serverItem_->setSubtitle(browse);
        serverItem_->subtitle()->setToolTip(QString());
    }
    note_->setText(controller_->serverEnable()
                       ? tr("局域网的设备使用浏览器打开以下链接即可浏览本机文件，点击可复制链接和更新二维码")
                       : tr("文件静态部署已关闭，以下链接暂时打不开"));

    // The filter changes which addresses this device offers.
    const QStringList links = controller_->fileSystemLinks();
    // Rows are rebuilt only when the list really differs, so focus and the QR code stay put on
    // other refreshes.
    if (links != addresses_) {
        const QString shown = qr_->text();
        addresses_ = links;
        showLinks(links);
        // The QR code keeps the link it showed if that link is still offered. Otherwise it moves
        // to the first link, or to an empty string when the list is empty.
        qr_->setText(links.contains(shown) ? shown : links.value(0));
    }
}

void SettingPage::copyLink(const QString& link)
{
    // Copying also points the QR code at the clicked link, so scanning gives the same address.
    QGuiApplication::clipboard()->setText(link);
    qr_->setText(link);
    showToast(tr("已复制到剪切板"));
}

void SettingPage::keyPressEvent(QKeyEvent* event)
{
    // Escape, the Back key and Alt+Left close the page, matching the title bar's back action.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back ||
        (event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier)) {
        VoNavigator::pop(this);
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tolvane::gui
