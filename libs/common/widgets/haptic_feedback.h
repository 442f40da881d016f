#pragma once

#include <functional>

namespace tolvane {

// The short vibration of a press on phones. Desktop systems have none; a phone build
// (and a test) installs a handler.
class HapticFeedback final {
public:
    static void longPress();
    static void setHandler(std::function<void()> handler);
};

} // namespace tolvane
