#pragma once

#include <QSizeF>

namespace tolvane {

// One process-wide scale from the width layouts are designed against to the window's
// logical width; lengths and font sizes go through it.
class ScreenAdapter final {
public:
    static ScreenAdapter& instance();

    double scale() const { return scale_; }
    // Recomputes the scale from the primary screen.
    void init(double designWidth);
    // Recomputes the scale from a window's physical size and device pixel ratio.
    void init(double designWidth, QSizeF physicalSize, double devicePixelRatio);
    double setWidth(double number) const { return number * scale_; }

private:
    ScreenAdapter() = default;
    double scale_ = 1.0;
};

// A length scaled to the screen.
inline double w(double number)
{
    return ScreenAdapter::instance().setWidth(number);
}

} // namespace tolvane
