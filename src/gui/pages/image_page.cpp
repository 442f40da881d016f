/*
 * Shows one image from a URL across the whole page. An ImageLoader fetches it, a status label
 * shows the loading text and then any error, and a close button at the top right goes back. A
 * loaded image hides the label and is drawn centred, at its own size or shrunk to fit. Escape,
 * Back and Alt+Left also pop this page.
 */
#include "image_page.h"

#include "screen_adapter.h"
#include "themes/default_theme_data.h"
#include "vo_icon_button.h"
#include "vo_navigator.h"
#include "widgets/image_loader.h"
#include "widgets/svg_icon.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

namespace tolvane::gui {
namespace {
const QColor nearWhite(0xFE, 0xFA, 0xFD);
}

ImagePage::ImagePage(const QUrl& url, QWidget* parent)
    : QWidget(parent)
    , url_(url)
    , loader_(new ImageLoader(this))
{
    const ThemeData& theme = ThemeData::of(parent);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, nearWhite);
    setPalette(colours);
    // Strong focus lets the page receive the back keys.
    setFocusPolicy(Qt::StrongFocus);

    status_ = new QLabel(tr("加载中…"), this);
    status_->setAlignment(Qt::AlignCenter);
    status_->setWordWrap(true);
    status_->setFont(ThemeData::font(14));
    QPalette statusColours = status_->palette();
    statusColours.setColor(QPalette::WindowText, theme.secondaryText);
    status_->setPalette(statusColours);

    close_ = new VoIconButton(
        svgIcon(QStringLiteral(":/assets/icon/close.svg"), theme.appBarIcon), tr("关闭"), [this] { back(); }, this);

    connect(loader_, &ImageLoader::loaded, this, [this](const QImage& image) {
        image_ = image;
        status_->hide();
        update();
        Q_EMIT imageLoaded();
    });
    connect(loader_, &ImageLoader::failed, this, [this](const QString& error) {
        failed_ = true;
        status_->setText(error);
        status_->show();
        Q_EMIT loadFailed(error);
    });
    // Loading starts only after both handlers are connected, so a result reported at once still
    // reaches them.
    loader_->load(url_);
}

QRect ImagePage::imageRect() const
{
    if (image_.isNull())
        return {};
    // The picture's own size in device-independent pixels, shrunk to fit when larger.
    const QSizeF own = QSizeF(image_.size()) / image_.devicePixelRatio();
    const QSizeF room = size();
    QSizeF shown = own;
    // Shrunk, never enlarged: in a 400×800 page a 200×150 picture keeps its size, while 800×600
    // becomes 400×300.
    if (own.width() > room.width() || own.height() > room.height())
        shown = own.scaled(room, Qt::KeepAspectRatio);
    // At least one pixel each way, so a very thin picture never rounds to an empty rectangle.
    const QSize whole(std::max(1, qRound(shown.width())), std::max(1, qRound(shown.height())));
    // Centred: the 400×300 example sits (800 − 300) / 2 = 250 from the top.
    return QRect(QPoint((width() - whole.width()) / 2, (height() - whole.height()) / 2), whole);
}

void ImagePage::paintEvent(QPaintEvent*)
{
    if (image_.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(imageRect(), image_);
}

void ImagePage::resizeEvent(QResizeEvent*)
{
    const int margin = wi(24);
    status_->setGeometry(rect().adjusted(margin, margin, -margin, -margin));
    const QSize button = close_->sizeHint();
    // The button sits 8 scaled units from the top and right edges at its preferred size, and is
    // raised above the status label that covers most of the page.
    close_->setGeometry(width() - button.width() - wi(8), wi(8), button.width(), button.height());
    close_->raise();
}

void ImagePage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back ||
        (event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier)) {
        back();
        return;
    }
    // Any other key goes to the base class.
    QWidget::keyPressEvent(event);
}

void ImagePage::back()
{
    VoNavigator::pop(this);
}

} // namespace tolvane::gui
