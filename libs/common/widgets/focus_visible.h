#pragma once

#include <QFocusEvent>

namespace tolvane {

// Whether a focus ring should show: only when the keyboard brought the focus (Tab) or
// has been used since, as browsers' :focus-visible. Focus given to a page's first
// control when it opens, or by a click, stays unmarked.
class FocusVisible final {
public:
    void focusIn(const QFocusEvent* event)
    {
        visible_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
                   event->reason() == Qt::ShortcutFocusReason;
    }
    void focusOut() { visible_ = false; }
    void keyUsed() { visible_ = true; }
    bool visible() const { return visible_; }

private:
    bool visible_ = false;
};

} // namespace tolvane
