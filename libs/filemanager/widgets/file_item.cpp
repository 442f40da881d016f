/*
 * Draws and drives one list row. It paints the icon, the elided name, the details line and an
 * optional link marker, all shifted right by the drag offset. Press, move and release events
 * become a tap, a long press or a horizontal swipe. A press starts a 500 ms long-press timer, and
 * the first move past the slop decides between a drag and a vertical scroll; either one stops the
 * timer. On release, a drag bounces back to zero and selects the entry only if it reached the full
 * swipe distance. Otherwise the release counts as a tap, unless the move scrolled or the long
 * press had already fired.
 */
#include "file_item.h"

#include "file_entity_extension.h"
#include "file_item_suffix.h"
#include "file_select_controller.h"
#include "item_head.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>

namespace tolvane::filemanager {
namespace {
constexpr int sidePadding = 8;
constexpr int iconBox = 30;
constexpr int iconGap = 4;
// Movement below this is still a tap.
constexpr int touchSlop = 8;
// Separator between a path and its link name, with a space on each side; nameText and
// hasLinkMarker both split on it.
const QString linkArrow = QStringLiteral(" -> ");
} // namespace

FileItem::FileItem(FileEntityPtr entity, WindowType windowType, FileSelectController* selection,
                   const QColor& iconColour, QWidget* parent)
    : QWidget(parent)
    , entity_(std::move(entity))
    , windowType_(windowType)
    , selection_(selection)
    , iconColour_(iconColour)
    , suffix_(new FileItemSuffix(*entity_, this))
{
    setFixedHeight(rowHeight);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    longPressTimer_.setSingleShot(true);
    longPressTimer_.setInterval(500);
    connect(&longPressTimer_, &QTimer::timeout, this, [this] {
        // Marks the press so that the release which follows is not also taken as a tap.
        longPressed_ = true;
        if (onLongPress)
            onLongPress();
    });
    slideBack_.setDuration(300);
    slideBack_.setEasingCurve(QEasingCurve::OutBounce);
    connect(&slideBack_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setOffset(value.toDouble()); });
}

QString FileItem::nameText() const
{
    // Paths of the listers never hold the arrow; a path that does shows its link name.
    const QString path = entity_->path.section(linkArrow, 0, 0);
    // Takes the last segment of the part before the arrow, e.g. "/sd/link -> /target" gives
    // "/sd/link" and then "link".
    return path.section(u'/', -1);
}

QString FileItem::detailsText() const
{
    // Fields are joined in this fixed order with a single space between each, empty ones included.
    return QStringList{entity_->modified, entity_->itemsNumber, entity_->mode, entity_->size}.join(u' ');
}

bool FileItem::hasLinkMarker() const
{
    // Splitting gives exactly two parts only when the arrow occurs once; with two arrows the
    // marker shows only if linkTarget is set.
    return !entity_->linkTarget.isEmpty() || entity_->path.split(linkArrow).size() == 2;
}

bool FileItem::isChecked() const
{
    // False when there is no selection controller, so rows of such a list never draw as checked.
    return selection_ && selection_->isChecked(*entity_);
}

QSize FileItem::sizeHint() const
{
    return {300, rowHeight};
}

void FileItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (isChecked()) {
        QColor tint = palette().color(QPalette::Highlight);
        tint.setAlphaF(0.2f);
        painter.fillRect(rect(), tint);
    }
    painter.translate(offset_, 0);

    // The icon is built on the first paint and then reused; it is not rebuilt if the pixel ratio
    // changes later.
    if (icon_.isNull())
        icon_ = getWidgetFromExtension(*entity_, iconColour_, devicePixelRatioF());
    // Centres the 30-pixel box vertically: (54 - 30) / 2 = 12.
    const int iconTop = (rowHeight - iconBox) / 2;
    painter.drawPixmap(QRect(sidePadding, iconTop, iconBox, iconBox), icon_);

    const int textLeft = sidePadding + iconBox + iconGap;
    // Text stops before the suffix; a suffix without a button is 0 wide, so only the padding is
    // kept.
    int textRight = width() - sidePadding - suffix_->width();
    if (hasLinkMarker()) {
        painter.setPen(Qt::black);
        const QString marker = QStringLiteral("->    ");
        // The marker is right-aligned just left of the suffix, and its width is taken from the
        // text area.
        const int markerWidth = painter.fontMetrics().horizontalAdvance(marker);
        painter.drawText(QRect(textRight - markerWidth, 0, markerWidth, rowHeight), Qt::AlignVCenter | Qt::AlignRight,
                         marker);
        textRight -= markerWidth;
    }
    // Clamped so that a very narrow row gives an empty text box rather than a negative width.
    const int textWidth = qMax(0, textRight - textLeft);

    QFont nameFont = font();
    nameFont.setWeight(QFont::Medium);
    painter.setFont(nameFont);
    painter.setPen(Qt::black);
    const QFontMetrics nameMetrics(nameFont);
    // The name starts 8 pixels from the top and is elided in the middle, so both its start and its
    // extension stay visible.
    painter.drawText(QRect(textLeft, 8, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(nameText(), Qt::ElideMiddle, textWidth));

    QFont detailsFont = font();
    detailsFont.setPixelSize(12);
    painter.setFont(detailsFont);
    // Black at 54% opacity: 255 * 0.54 = 137.7, which rounds to 138.
    painter.setPen(QColor(0, 0, 0, qRound(255 * 0.54)));
    const QFontMetrics detailsMetrics(detailsFont);
    // The details line ends 8 pixels above the bottom edge of the row.
    painter.drawText(QRect(textLeft, rowHeight - 8 - detailsMetrics.height(), textWidth, detailsMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     detailsMetrics.elidedText(detailsText(), Qt::ElideRight, textWidth));
}

void FileItem::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Stops any bounce still running, so the new press starts from the current offset.
    slideBack_.stop();
    pressed_ = true;
    dragging_ = false;
    scrolling_ = false;
    longPressed_ = false;
    pressPos_ = event->position().toPoint();
    lastX_ = pressPos_.x();
    longPressTimer_.start();
}

void FileItem::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed_)
        return;
    const QPoint pos = event->position().toPoint();
    const QPoint moved = pos - pressPos_;
    if (!dragging_ && !scrolling_) {
        // A horizontal move wins ties: a move of (9, 9) becomes a drag, while (5, 9) becomes a
        // scroll.
        if (qAbs(moved.x()) > touchSlop && qAbs(moved.x()) >= qAbs(moved.y())) {
            dragging_ = true;
            longPressTimer_.stop();
        } else if (qAbs(moved.y()) > touchSlop) {
            // A vertical move belongs to the list (scrolling, pull to refresh).
            scrolling_ = true;
            longPressTimer_.stop();
        }
    }
    if (dragging_) {
        // Adds the distance moved since the last event, clamped to 0..40; e.g. an offset of 35
        // plus a further 10 pixels stops at 40.
        setOffset(qBound(0.0, offset_ + (pos.x() - lastX_), swipeDistance));
        lastX_ = pos.x();
    }
}

void FileItem::mouseReleaseEvent(QMouseEvent* event)
{
    // A release with no matching left press on this row goes to the base class.
    if (!pressed_ || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    longPressTimer_.stop();
    // A drag never counts as a tap; a tap also needs no scroll and no long press that has already
    // fired.
    if (dragging_)
        endDrag();
    else if (!scrolling_ && !longPressed_)
        handleTap();
}

void FileItem::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeSuffix();
}

void FileItem::handleTap()
{
    // Phones also give a short vibration here; desktop systems have none.
    if (windowType_ == WindowType::selectFile && !entity_->isDirectory() && selection_) {
        // Only files in a file-select list toggle their check; directories still reach onTap,
        // which the list view forwards on.
        if (selection_->isChecked(*entity_))
            selection_->removeCheck(*entity_);
        else
            selection_->addCheck(entity_);
        update();
    }
    if (onTap)
        onTap();
}

void FileItem::endDrag()
{
    dragging_ = false;
    // Exact equality works because the drag clamps at swipeDistance, so a drag that stops at 39
    // selects nothing. The swipe only adds a check, never removes one, and it does so for
    // directories and in directory lists too.
    if (offset_ == swipeDistance && selection_) {
        selection_->addCheck(entity_);
        update();
    }
    // The bounce runs from wherever the finger left off back to 0, over 300 ms.
    slideBack_.setStartValue(offset_);
    slideBack_.setEndValue(0.0);
    slideBack_.start();
}

void FileItem::setOffset(double offset)
{
    offset_ = offset;
    placeSuffix();
    update();
}

void FileItem::placeSuffix()
{
    // Keeps the suffix at the right edge plus the offset and centres it vertically; e.g. width
    // 300, suffix 40 wide, offset 20 gives x = 300 - 8 - 40 + 20 = 272.
    suffix_->move(qRound(width() - sidePadding - suffix_->width() + offset_), (rowHeight - suffix_->height()) / 2);
}

} // namespace tolvane::filemanager
