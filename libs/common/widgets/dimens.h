#pragma once

#include "screen_adapter.h"

namespace tolvane {

// The gaps and font sizes the screens and the theme share, scaled at every read.
struct Dimens {
    static double gap_dp1() { return w(1); }
    static double gap_dp2() { return w(2); }
    static double gap_dp6() { return w(6); }
    static double gap_dp8() { return w(8); }
    static double gap_dp10() { return w(10); }
    static double gap_dp12() { return w(12); }
    static double gap_dp48() { return w(48); }
    static double font_sp14() { return w(14); }
    static double font_sp16() { return w(16); }
    static double font_sp18() { return w(18); }
    static double font_sp20() { return w(20); }
    static double font_sp24() { return w(24); }
    static double setWidth(double number) { return w(number); }
};

} // namespace tolvane
