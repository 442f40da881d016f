#pragma once

#include "themes/default_theme_data.h"

#include <QWidget>

namespace tolvane::gui {

// Holds one page and gives it the page theme: the dark one only when the theme around
// it is dark. The shell's base theme is light on every system, so pages are light.
class ThemeWidget final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ThemeWidget)

public:
    explicit ThemeWidget(QWidget* child, QWidget* parent = nullptr);

    const ThemeData& theme() const { return *theme_; }
    QWidget* child() const { return child_; }

    // The theme for a page, given the one in force around it.
    static const ThemeData& choose(const ThemeData& around);

private:
    const ThemeData* theme_;
    QWidget* child_;
};

} // namespace tolvane::gui
