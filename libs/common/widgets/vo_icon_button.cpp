/*
 * A round icon button of 48 scaled pixels: it paints a grey circle on hover or press, a focus ring
 * only when FocusVisible reports keyboard focus, and the icon inset by 12. onTap, when given, is
 * connected to clicked; Return and Enter click as Space does, and entering or leaving repaints for
 * the hover tint.
 */
#include "vo_icon_button.h"

#include "screen_adapter.h"

#include <QKeyEvent>
#include <QPainter>

namespace tolvane {

VoIconButton::VoIconButton(const QIcon& icon, const QString& toolTip, std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent)
{
    setIcon(icon);
    setToolTip(toolTip);
    setAccessibleName(toolTip);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches it; a click does not leave a focus ring behind.
    setFocusPolicy(Qt::TabFocus);
    // Fixed at the scale in force at construction; a later change of scale does not resize it.
    setFixedSize(sizeHint());
    if (onTap)
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
}

QSize VoIconButton::sizeHint() const
{
    const int side = wi(48);
    return {side, side};
}

void VoIconButton::keyPressEvent(QKeyEvent* event)
{
    focusVisible_.keyUsed();
    update();
    // Return and Enter act as a full animated click; other keys go to the base class, which
    // presses on Space.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void VoIconButton::enterEvent(QEnterEvent* event)
{
    // underMouse changes with the pointer, so the hover tint needs a repaint.
    update();
    QAbstractButton::enterEvent(event);
}

void VoIconButton::leaveEvent(QEvent* event)
{
    update();
    QAbstractButton::leaveEvent(event);
}

void VoIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (isDown() || underMouse()) {
        painter.setPen(Qt::NoPen);
        // Alpha 30 while pressed, 14 on hover only.
        painter.setBrush(QColor(0, 0, 0, isDown() ? 30 : 14));
        painter.drawEllipse(circle);
    }
    if (hasFocus() && focusVisible_.visible()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        // The ring sits one more pixel inside the circle.
        painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }
    // With a side of 48 and a pad of 12 the icon gets 24 by 24, both scaled.
    const int pad = wi(12);
    icon().paint(&painter, rect().adjusted(pad, pad, -pad, -pad));
}

void VoIconButton::focusInEvent(QFocusEvent* event)
{
    focusVisible_.focusIn(event);
    QAbstractButton::focusInEvent(event);
}

void VoIconButton::focusOutEvent(QFocusEvent* event)
{
    focusVisible_.focusOut();
    QAbstractButton::focusOutEvent(event);
}

} // namespace tolvane
