/*
 * Implements an animated on/off switch on top of QAbstractButton's checkable state. position_ runs
 * from 0 to 1 and is the only value paintEvent reads for the thumb's place and colours. slide_
 * drives it on user toggles, while a state set from code jumps it straight to the end.
 * focusVisible_ is fed focus and key events so the focus halo appears only when it reports
 * visible.
 */
#include "vo_switch.h"

#include "screen_adapter.h"
#include "themes/default_theme_data.h"

#include <QKeyEvent>
#include <QPainter>

namespace tolvane::gui {

VoSwitch::VoSwitch(QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // TabFocus: a mouse click toggles without taking focus.
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
    slide_.setDuration(150);
    slide_.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        position_ = value.toDouble();
        update();
    });
}

QSize VoSwitch::sizeHint() const
{
    return {wi(52), wi(36)};
}

// Set from code (the controller's state): no slide, the thumb jumps.
void VoSwitch::checkStateSet()
{
    slide_.stop();
    // QAbstractButton calls this after setChecked, so a running slide is stopped first; otherwise
    // it would keep moving the thumb.
    position_ = isChecked() ? 1 : 0;
    update();
}

void VoSwitch::nextCheckState()
{
    // The base toggle runs first so isChecked gives the new target; the slide starts from
    // position_, so a second click mid-slide reverses from where the thumb is.
    QAbstractButton::nextCheckState();
    slide_.stop();
    slide_.setStartValue(position_);
    slide_.setEndValue(isChecked() ? 1.0 : 0.0);
    slide_.start();
}

void VoSwitch::keyPressEvent(QKeyEvent* event)
{
    focusVisible_.keyUsed();
    update();
    // QAbstractButton handles Space itself; Return and Enter are mapped to click so they toggle
    // too.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void VoSwitch::paintEvent(QPaintEvent*)
{
    const ThemeData& theme = ThemeData::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double trackWidth = w(34);
    const double trackHeight = w(14);
    const double thumb = w(20);
    const QPointF centre = QRectF(rect()).center();
    const QRectF track(centre.x() - trackWidth / 2, centre.y() - trackHeight / 2, trackWidth, trackHeight);

    QColor trackColour = position_ > 0.5 ? theme.toggleActive : theme.inactive;
    trackColour.setAlphaF(position_ > 0.5 ? 0.5f : 0.7f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackColour);
    painter.drawRoundedRect(track, trackHeight / 2, trackHeight / 2);

    // The thumb centre moves between the centres of the track's round ends: for a 34 by 14 track
    // it travels 34 - 14 = 20, from left + 7 to left + 27.
    const double x = track.left() + trackHeight / 2 + position_ * (trackWidth - trackHeight);
    const QPointF thumbCentre(x, centre.y());
    if (hasFocus() && focusVisible_.visible()) {
        QColor halo = theme.toggleActive;
        halo.setAlphaF(0.35f);
        painter.setBrush(halo);
        painter.drawEllipse(thumbCentre, thumb * 0.9, thumb * 0.9);
    }
    // A soft shadow under the thumb, then the thumb.
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(thumbCentre + QPointF(0, 1), thumb / 2 + 0.5, thumb / 2 + 0.5);
    const QColor off(0xFA, 0xFA, 0xFA);
    const QColor on = theme.toggleActive;
    // Linear blend from near-white when off to the theme colour when on, by position_; at 0.5 each
    // channel is halfway.
    const QColor thumbColour = QColor::fromRgbF(off.redF() + (on.redF() - off.redF()) * float(position_),
                                                off.greenF() + (on.greenF() - off.greenF()) * float(position_),
                                                off.blueF() + (on.blueF() - off.blueF()) * float(position_));
    painter.setBrush(thumbColour);
    painter.drawEllipse(thumbCentre, thumb / 2, thumb / 2);
}

void VoSwitch::focusInEvent(QFocusEvent* event)
{
    focusVisible_.focusIn(event);
    QAbstractButton::focusInEvent(event);
}

void VoSwitch::focusOutEvent(QFocusEvent* event)
{
    focusVisible_.focusOut();
    QAbstractButton::focusOutEvent(event);
}

} // namespace tolvane::gui
