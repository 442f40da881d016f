/*
 * A pressable card: QAbstractButton turns mouse and key input into pressed, released and clicked,
 * and each press or release animates t_ between 0 and 1, shrinking the card rect and fading its
 * shadow while the child follows on every frame. A click runs onTap and starts a timer that
 * swallows a second press within the double-click interval. FocusVisible decides whether the focus
 * ring paints.
 */
#include "vo_card_button.h"

#include "haptic_feedback.h"
#include "screen_adapter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace tolvane {

VoCardButton::VoCardButton(QWidget* child, std::function<void()> onTap, Look look, QWidget* parent)
    : QAbstractButton(parent)
    , child_(child)
    , onTap_(std::move(onTap))
    , look_(std::move(look))
{
    child_->setParent(this);
    // The child lets presses through, so they reach the button.
    child_->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (onTap_) {
        setCursor(Qt::PointingHandCursor);
        // Without onTap the card takes no focus and mousePressEvent ignores presses, leaving it
        // inert.
        setFocusPolicy(Qt::TabFocus);
    } else {
        setFocusPolicy(Qt::NoFocus);
    }
    animation_.setDuration(pressMs);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // Each animation frame moves the child with the shrinking card.
        t_ = value.toDouble();
        child_->setGeometry(cardRect().toAlignedRect());
        update();
    });
    // pressed: the finger went down (or came back onto the card); released: it went up
    // or slid off. clicked follows released only for a full tap.
    connect(this, &QAbstractButton::pressed, this, [this] {
        animateTo(1);
        HapticFeedback::longPress();
    });
    connect(this, &QAbstractButton::released, this, [this] {
        HapticFeedback::longPress();
        animateTo(0);
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        lastTap_.start();
        if (onTap_)
            onTap_();
    });
}

void VoCardButton::animateTo(double end)
{
    animation_.stop();
    animation_.setStartValue(t_);
    animation_.setEndValue(end);
    // Duration follows the distance left: releasing at t = 0.4 takes 40 ms; no distance gives 0,
    // and the value is set directly since a zero-length run is skipped.
    animation_.setDuration(int(pressMs * qAbs(end - t_)));
    if (animation_.duration() == 0) {
        t_ = end;
        update();
        return;
    }
    animation_.start();
}

QRectF VoCardButton::cardRect() const
{
    const double margin = w(look_.margin);
    const QRectF box = QRectF(rect()).adjusted(margin, margin, -margin, -margin);
    // Fully pressed, the card is 98 %: a 200-wide box becomes 196, kept centred.
    const double scale = 1 - 0.02 * t_;
    QRectF scaled(0, 0, box.width() * scale, box.height() * scale);
    scaled.moveCenter(box.center());
    return scaled;
}

void VoCardButton::resizeEvent(QResizeEvent*)
{
    child_->setGeometry(cardRect().toAlignedRect());
}

void VoCardButton::mousePressEvent(QMouseEvent* event)
{
    // Ignored, the press goes on to the parent.
    if (!onTap_) {
        event->ignore();
        return;
    }
    // The second press of a double click is not a new tap: the first one has acted.
    if (lastTap_.isValid() && lastTap_.elapsed() < QApplication::doubleClickInterval()) {
        event->accept();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void VoCardButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Accepted so the base class does not treat the double click as another press.
    event->accept();
}

void VoCardButton::keyPressEvent(QKeyEvent* event)
{
    // Any key marks the focus as keyboard focus, so the ring shows.
    focusVisible_.keyUsed();
    update();
    // Held-down Return or Enter repeats are ignored, so one press taps once; Space is left to the
    // base class.
    if (onTap_ && !event->isAutoRepeat() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void VoCardButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    // The radius shrinks with the card.
    const double radius = w(look_.radius) * (1 - 0.02 * t_);

    // A blur of 4 as four widening rings, fading out with the press.
    const double shadowOpacity = 0.04 - 0.04 * t_;
    if (shadowOpacity > 0) {
        QColor shade = look_.shadow;
        painter.setPen(Qt::NoPen);
        for (int i = 4; i >= 1; --i) {
            // Ring i = 4 is the outermost and faintest (a quarter of the opacity), i = 1 the full
            // opacity; drawn outermost first so inner rings lie on top, at rest 0.01 to 0.04.
            shade.setAlphaF(float(shadowOpacity * (5 - i) / 4));
            painter.setBrush(shade);
            painter.drawRoundedRect(card.adjusted(-i, -i, i, i), radius + i, radius + i);
        }
    }
    QPainterPath path;
    path.addRoundedRect(card, radius, radius);
    painter.fillPath(path, look_.background);
    if (hasFocus() && focusVisible_.visible()) {
        // The ring is the background darkened to 140 %.
        painter.setPen(QPen(look_.background.darker(140), 3));
        painter.drawPath(path);
    }
}

void VoCardButton::focusInEvent(QFocusEvent* event)
{
    focusVisible_.focusIn(event);
    QAbstractButton::focusInEvent(event);
}

void VoCardButton::focusOutEvent(QFocusEvent* event)
{
    focusVisible_.focusOut();
    QAbstractButton::focusOutEvent(event);
}

} // namespace tolvane
