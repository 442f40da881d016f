/*
 * Keeps one process-wide handler in a function-local static; longPress runs it only when one has
 * been set.
 */
#include "haptic_feedback.h"

namespace tolvane {
namespace {
std::function<void()>& handler()
{
    static std::function<void()> current;
    return current;
}
} // namespace

void HapticFeedback::longPress()
{
    if (handler())
        handler()();
}

void HapticFeedback::setHandler(std::function<void()> callback)
{
    handler() = std::move(callback);
}

} // namespace tolvane
