/*
 * Paints the home-page ripple: three breathing circles plus one ring that flies outwards, both
 * sized from w(areaWidth). WaterRipple owns two animations: the breathing one loops forever and,
 * through onBreathing, starts the flight one near each peak. Each animation writes its value to
 * breathing_ or flight_ and requests a repaint. paintEvent passes those values to the two
 * stateless painters, which turn them into radii and opacities.
 */
#include "water_ripple.h"

#include "screen_adapter.h"
#include "themes/default_theme_data.h"

#include <QEasingCurve>
#include <QPainter>

namespace tolvane::gui {
namespace {
QColor withOpacity(QColor colour, double opacity)
{
    // Replaces the colour's own alpha: opacity 0.5 gives qRound(127.5) = 128.
    colour.setAlpha(qRound(255 * opacity));
    return colour;
}

const QEasingCurve& flutterEaseInOut()
{
    // Built once on first use and shared by easeInOut and the flight animation.
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    return curve;
}
} // namespace

QList<RippleCircle> WaterRipplePainter::circles(double p, double width)
{
    QList<RippleCircle> result;
    for (int i = 0; i < 3; ++i) {
        // Base opacities are 1, 0.4 and 0.3. Example p = 0.2, width 60: radii 72, 84, 96 and
        // opacities 1, 0.2, 0.15, the outer two scaled by 0.2 / 0.4.
        double opacity = i == 0 ? 1.0 : 0.5 - 0.1 * i;
        if (i >= 1 && p <= 0.4)
            opacity *= p / 0.4;
        result.append({width + 60.0 * (i + 1) * p, opacity});
    }
    return result;
}

void WaterRipplePainter::paint(QPainter& painter, QPointF centre, double p, double width, const QColor& colour)
{
    painter.setPen(Qt::NoPen);
    for (const RippleCircle& circle : circles(p, width)) {
        painter.setBrush(withOpacity(colour, circle.opacity));
        painter.drawEllipse(centre, circle.radius, circle.radius);
    }
}

RippleCircle OutWaterRipplePainter::ring(double q, double width)
{
    // The ring fades in at a fixed radius: q = 0.1 gives opacity 0.15. After 0.2 it grows by 500
    // over the rest: q = 0.6 gives width + 450.
    if (q < 0.2)
        return {width + 200, 0.3 * q / 0.2};
    return {width + 200 + (q - 0.2) / 0.8 * 500, 0.3};
}

void OutWaterRipplePainter::paint(QPainter& painter, QPointF centre, double q, double width, const QColor& colour)
{
    const RippleCircle circle = ring(q, width);
    QPen pen(withOpacity(colour, circle.opacity), w(10));
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, circle.radius, circle.radius);
}

double WaterRipple::easeInOut(double t)
{
    return flutterEaseInOut().valueForProgress(t);
}

WaterRipple::WaterRipple(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Forwards and back again, forever: one period is two breaths of a second.
    breathingAnimation_.setStartValue(0.0);
    breathingAnimation_.setEndValue(2.0);
    // Values run from 0 to 2 over 2000 ms; onBreathing folds them into one rise and one fall.
    breathingAnimation_.setDuration(2 * breathingMs);
    breathingAnimation_.setLoopCount(-1);
    connect(&breathingAnimation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { onBreathing(value.toDouble()); });

    flightAnimation_.setStartValue(0.0);
    flightAnimation_.setEndValue(1.0);
    flightAnimation_.setDuration(flightMs);
    flightAnimation_.setEasingCurve(flutterEaseInOut());
    connect(&flightAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        flight_ = value.toDouble();
        update();
    });
}

void WaterRipple::setCentre(QPointF centre)
{
    centre_ = centre;
    centreSet_ = true;
    update();
}

void WaterRipple::onBreathing(double raw)
{
    // Triangle fold: raw 1.5 gives 0.5, the same point on the way down as raw 0.5 on the way up.
    const double forward = raw <= 1 ? raw : 2 - raw;
    breathing_ = easeInOut(forward);
    // Near every peak of the breath a ring flies out, unless one is still flying.
    if (breathing_ > 0.8 && !isFlying()) {
        ++flightsStarted_;
        // Stopping and rewinding to 0 makes start begin a fresh flight from q = 0.
        flightAnimation_.stop();
        flightAnimation_.setCurrentTime(0);
        flightAnimation_.start();
    }
    update();
}

void WaterRipple::showEvent(QShowEvent*)
{
    // Resume keeps the phase a hide paused at; only a stopped breath starts from zero. The flight
    // is only resumed, since onBreathing starts new ones.
    if (breathingAnimation_.state() == QAbstractAnimation::Paused)
        breathingAnimation_.resume();
    else if (breathingAnimation_.state() == QAbstractAnimation::Stopped)
        breathingAnimation_.start();
    if (flightAnimation_.state() == QAbstractAnimation::Paused)
        flightAnimation_.resume();
}

void WaterRipple::hideEvent(QHideEvent*)
{
    if (breathingAnimation_.state() == QAbstractAnimation::Running)
        breathingAnimation_.pause();
    if (flightAnimation_.state() == QAbstractAnimation::Running)
        flightAnimation_.pause();
}

void WaterRipple::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF at = centreSet_ ? centre_ : QRectF(rect()).center();
    const QColor colour = ThemeData::of(this).rippleAccent;
    const double width = w(areaWidth);
    WaterRipplePainter::paint(painter, at, breathing_, width, colour);
    // The ring is painted after the breathing circles, so it lies over them; it is skipped only
    // while flight_ is 0 and no flight runs.
    if (flight_ > 0 || isFlying())
        OutWaterRipplePainter::paint(painter, at, flight_, width, colour);
}

} // namespace tolvane::gui
