#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QVariantAnimation>
#include <QWidget>

class QPainter;

namespace tolvane::gui {

// One filled circle or ring of the ripple: its radius and opacity.
struct RippleCircle {
    double radius;
    double opacity;
};

// Three circles that breathe in and out with the breathing value p (0 to 1): circle i
// has radius width + 60 (i + 1) p; the inner one is opaque, the outer ones fade in while
// p is at most 0.4.
struct WaterRipplePainter {
    static QList<RippleCircle> circles(double p, double width);
    static void paint(QPainter& painter, QPointF centre, double p, double width, const QColor& colour);
};

// One ring, 10 wide, that flies outwards with the flight value q (0 to 1): it fades in
// at radius width + 200 and then grows to width + 700.
struct OutWaterRipplePainter {
    static RippleCircle ring(double q, double width);
    static void paint(QPainter& painter, QPointF centre, double q, double width, const QColor& colour);
};

// The endless ripple behind the home page's logo. Its rings reach far beyond the logo,
// so the widget covers its whole parent and paints around a centre it is given. It
// lets clicks through and only animates while shown.
class WaterRipple final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WaterRipple)

public:
    static constexpr double areaWidth = 60;
    static constexpr int breathingMs = 1000;
    static constexpr int flightMs = 1800;

    explicit WaterRipple(QWidget* parent = nullptr);

    void setCentre(QPointF centre);
    QPointF centre() const { return centre_; }

    double breathingValue() const { return breathing_; }
    double flightValue() const { return flight_; }
    bool isFlying() const { return flightAnimation_.state() == QAbstractAnimation::Running; }
    int flightsStarted() const { return flightsStarted_; }
    // The running animations, for tests that step them to chosen times.
    QVariantAnimation& breathingAnimation() { return breathingAnimation_; }
    QVariantAnimation& flightAnimation() { return flightAnimation_; }

    // Flutter's ease-in-out: the cubic Bézier (0.42, 0) (0.58, 1).
    static double easeInOut(double t);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void onBreathing(double raw);

    QVariantAnimation breathingAnimation_;
    QVariantAnimation flightAnimation_;
    double breathing_ = 0;
    double flight_ = 0;
    int flightsStarted_ = 0;
    QPointF centre_;
    bool centreSet_ = false;
};

} // namespace tolvane::gui
