#pragma once

#include <QSizeF>

class QWidget;

namespace tolvane {

// One process-wide scale from the width layouts are designed against to the window's
// logical width; lengths and font sizes go through it. Desktop systems keep 1: their
// windows are sized by the person, not by the device.
class ScreenAdapter final {
public:
    static ScreenAdapter& instance();

    double scale() const { return scale_; }
    // Recomputes the scale from the window's size and device pixel ratio.
    void init(double designWidth, const QWidget* window);
    // Recomputes the scale from a window's physical size and device pixel ratio.
    void init(double designWidth, QSizeF physicalSize, double devicePixelRatio);
    double setWidth(double number) const { return number * scale_; }

    // The design width for a window of this shape: 896 when wider than high, else 414.
    static double designWidthFor(QSizeF size);

private:
    ScreenAdapter() = default;
    double scale_ = 1.0;
};

// A length scaled to the screen.
inline double w(double number)
{
    return ScreenAdapter::instance().setWidth(number);
}

// The same, rounded to whole pixels, for widget geometry.
inline int wi(double number)
{
    return int(w(number) + 0.5);
}

} // namespace tolvane
