/*
 * Builds the home page: a top bar of icon buttons, the painted logo with a water ripple behind it,
 * and two cards that start or join sharing. Which scan buttons exist depends on the system:
 * picture scanning everywhere except Android, and camera scanning on Android or when a camera is
 * listed. The ripple follows the logo's centre through an event filter on the logo and through the
 * page's own resize. Logo::paint draws the same tile for the widget and for every size of the
 * program icon.
 */
#include "home_page.h"

#include "app/app_navigator.h"
#include "app/send_channel.h"
#include "app/theme_widget.h"
#include "pages/dialog/join_chat.h"
#include "pages/setting_page.h"
#include "permission_util.h"
#include "platform.h"
#include "screen_adapter.h"
#include "themes/default_theme_data.h"
#include "utils/scan_util.h"
#include "vo_card_button.h"
#include "vo_icon_button.h"
#include "vo_navigator.h"
#include "widgets/svg_icon.h"
#include "widgets/water_ripple.h"

#include <QCameraDevice>
#include <QEvent>
#include <QFileDialog>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMediaDevices>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tolvane::gui {
namespace {

// The logo's side in design units, and the reference for its corner radius.
constexpr double logoSide = 100;
const QColor indigo(0x3F, 0x51, 0xB5);
const QColor pink(0xE9, 0x1E, 0x63);
const QColor joinCardColour(0xF8, 0xB0, 0xCC);

// The 100 x 100 tile: an indigo-to-pink diagonal with the share mark in near-white.
class Logo final : public QWidget {
public:
    explicit Logo(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(wi(logoSide), wi(logoSide));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // The tile in a square of `side` pixels.
    static void paint(QPainter& painter, int side)
    {
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF tile(0, 0, side, side);
        QLinearGradient gradient(tile.topLeft(), tile.bottomRight());
        gradient.setColorAt(0, indigo);
        gradient.setColorAt(1, pink);
        QPainterPath path;
        // The radius scales with the side: 16 × 19.375 / 100 = 3.1 px at 16 px, and 49.6 px at 256
        // px.
        const double radius = side * 19.375 / logoSide;
        path.addRoundedRect(tile, radius, radius);
        painter.fillPath(path, gradient);
        // The share mark as high as the tile allows, with the icon's own inner space.
        const int inset = qRound(side * 0.14);
        const QRect mark = QRect(0, 0, side, side).adjusted(inset, inset, -inset, -inset);
        svgIcon(QStringLiteral(":/assets/icon/share.svg"), QColor(0xFA, 0xFA, 0xFA)).paint(&painter, mark);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paint(painter, width());
    }
};

// Builds one home card around a centred, wrapping white label; a tap runs onTap, and the label
// text is the accessible name.
VoCardButton* card(const QString& text, const QColor& colour, std::function<void()> onTap, QWidget* parent)
{
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(ThemeData::font(20, QFont::Bold));
    // Longer words than the Chinese ones (English) break into lines inside the card.
    label->setWordWrap(true);
    label->setContentsMargins(wi(12), 0, wi(12), 0);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(colours);
    // Inside a button a label would take the button's text role.
    label->setForegroundRole(QPalette::WindowText);
    // White on the light cards: a soft shadow keeps the letters apart from the colour.
    auto* shadow = new QGraphicsDropShadowEffect(label);
    shadow->setOffset(0, w(1));
    shadow->setBlurRadius(w(6));
    shadow->setColor(QColor(0, 0, 0, 70));
    label->setGraphicsEffect(shadow);
    auto* button = new VoCardButton(label, std::move(onTap), {colour, 24, 8, Qt::black}, parent);
    const int margin = wi(8);
    // 150 by 200 scaled units plus 8 on every side: 166 by 216 before scaling.
    button->setFixedSize(wi(150) + 2 * margin, wi(200) + 2 * margin);
    button->setAccessibleName(text);
    return button;
}

} // namespace

HomePage::HomePage(AppNavigator* navigator, SettingController* settings, QWidget* parent)
    : QWidget(parent)
    , navigator_(navigator)
    , settings_(settings)
{
    const ThemeData& theme = ThemeData::of(parent);
    // Phones only: storage access, and files that other apps share into this one.
    if (currentPlatform() == Platform::Android) {
        (void)PermissionUtil::requestStorage();
        SendChannel::install(navigator_);
    }

    ripple_ = new WaterRipple(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, wi(60));
    layout->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, wi(12), 0);
    bar->setSpacing(0);
    bar->addStretch(1);
    const bool phone = currentPlatform() == Platform::Android;
    if (!phone) {
        imageScanButton_ = new VoIconButton(
            svgIcon(QStringLiteral(":/assets/icon/image_scan.svg"), theme.appBarActionIcon), tr("从图片文件识别二维码"),
            [this] { openImageScan(); }, this);
        bar->addWidget(imageScanButton_);
    }
    // Cameras are listed once, here, so a camera plugged in later does not add the button.
    if (phone || !QMediaDevices::videoInputs().isEmpty()) {
        scanButton_ = new VoIconButton(
            svgIcon(QStringLiteral(":/assets/icon/qr_code.svg"), Qt::black), tr("扫码加入"),
            [this] { Q_EMIT scanRequested(); }, this);
        bar->addWidget(scanButton_);
        // Connected only when the scan button exists, so scanRequested starts the scanner only on
        // pages that have the button.
        connect(this, &HomePage::scanRequested, this, [this] { (void)ScanUtil::parseScan(navigator_); });
    }
    settingsButton_ = new VoIconButton(
        svgIcon(QStringLiteral(":/assets/icon/settings.svg"), theme.appBarActionIcon), tr("设置"),
        [this] { openSettings(); }, this);
    bar->addWidget(settingsButton_);
    auto* barWidget = new QWidget(this);
    barWidget->setFixedHeight(wi(56));
    barWidget->setLayout(bar);
    layout->addWidget(barWidget);

    logo_ = new Logo(this);
    // The page watches the logo's events, so when the layout moves or resizes it, the ripple is
    // centred again.
    logo_->installEventFilter(this);
    layout->addStretch(1);
    layout->addWidget(logo_, 0, Qt::AlignCenter);
    layout->addStretch(1);

    auto* cards = new QHBoxLayout;
    cards->setContentsMargins(0, 0, 0, 0);
    createCard_ = card(
        tr("发起共享"), theme.primary, [this] { navigator_->toNamed(TolvanePages::createChatRoute()); }, this);
    joinCard_ = card(
        tr("加入共享"), joinCardColour, [this] { openJoinDialog(); }, this);
    // Spread evenly: equal space before, between and after the cards.
    cards->addStretch(1);
    cards->addWidget(createCard_);
    cards->addStretch(1);
    cards->addWidget(joinCard_);
    cards->addStretch(1);
    layout->addLayout(cards);

    // The tab chain links only the buttons that exist: image scan, camera scan, settings, then the
    // two cards, skipping past a missing button.
    if (imageScanButton_)
        setTabOrder(imageScanButton_, scanButton_ ? static_cast<QWidget*>(scanButton_) : settingsButton_);
    if (scanButton_)
        setTabOrder(scanButton_, settingsButton_);
    setTabOrder(settingsButton_, createCard_);
    setTabOrder(createCard_, joinCard_);
    // Lowered beneath its siblings so the full-page ripple paints behind the logo, bar and cards.
    ripple_->lower();
}

QIcon HomePage::logoIcon()
{
    QIcon icon;
    // Seven square renders from 16 to 256 px, each on a transparent fill so the rounded corners
    // stay clear.
    for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap picture(side, side);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        Logo::paint(painter, side);
        painter.end();
        icon.addPixmap(picture);
    }
    return icon;
}

void HomePage::openSettings()
{
    VoNavigator(this).pushVoid(new ThemeWidget(new SettingPage(settings_)));
}

void HomePage::openJoinDialog()
{
    (new JoinChat(navigator_))->open(this);
}

void HomePage::openImageScan()
{
    // One chooser at a time; it goes when it is answered.
    if (findChild<QFileDialog*>())
        return;
    auto* dialog = new QFileDialog(this, tr("选择含有二维码的图片"));
    // Deleted once closed, so findChild stops finding it and a new chooser can open.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters({tr("图片 (*.png *.jpg *.jpeg *.gif *.bmp *.webp)"), tr("所有文件 (*)")});
    connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString& path) { (void)ScanUtil::scanImageFile(navigator_, path); });
    // open() shows the dialog window-modal and returns at once; the chosen path arrives through
    // fileSelected.
    dialog->open();
}

void HomePage::resizeEvent(QResizeEvent*)
{
    // The ripple covers the whole page and is centred again, since the layout may have moved the
    // logo.
    ripple_->setGeometry(rect());
    placeRipple();
}

bool HomePage::eventFilter(QObject* watched, QEvent* event)
{
    // Only the logo's Move and Resize events are acted on; every event still goes on to the base
    // filter.
    if (watched == logo_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeRipple();
    return QWidget::eventFilter(watched, event);
}

void HomePage::placeRipple()
{
    // The logo's geometry is in page coordinates, which match the ripple's, because it fills the
    // page from the origin.
    ripple_->setCentre(QRectF(logo_->geometry()).center());
}

} // namespace tolvane::gui
