/*
 * Wraps one page in a filled, margin-free box carrying the page palette, and passes focus to the
 * page; choose returns dark only when the surrounding theme is dark.
 */
#include "theme_widget.h"

#include <QVBoxLayout>

namespace tolvane::gui {

ThemeWidget::ThemeWidget(QWidget* child, QWidget* parent)
    : QWidget(parent)
    , theme_(&choose(ThemeData::of(parent)))
    , child_(child)
{
    setPalette(theme_->palette());
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child_);
    // Focus given to the wrapper goes on to the page inside it.
    setFocusProxy(child_);
}

const ThemeData& ThemeWidget::choose(const ThemeData& around)
{
    return around.dark ? DefaultThemeData::dark() : DefaultThemeData::light();
}

} // namespace tolvane::gui
