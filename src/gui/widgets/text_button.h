#pragma once

#include <QColor>
#include <QPushButton>

namespace tolvane::gui {

// A flat text button, bold, in `colour`, with a faint tint on hover and keyboard focus.
// Enter and Space press it.
QPushButton* textButton(const QString& text, const QColor& colour, QWidget* parent);

} // namespace tolvane::gui
