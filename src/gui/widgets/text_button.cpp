/*
 * Builds a flat, bold button whose text colour and translucent hover, focus and pressed
 * backgrounds all come from one colour.
 */
#include "text_button.h"

#include "screen_adapter.h"
#include "themes/default_theme_data.h"

namespace tolvane::gui {

QPushButton* textButton(const QString& text, const QColor& colour, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setAutoDefault(true); // Enter presses the focused button, as in a dialog
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(ThemeData::font(14, QFont::Bold));
    button->setMinimumHeight(wi(36));
    // %4 stays open for the alpha: for colour (33, 150, 243), tint.arg(0.08) gives rgba(33, 150,
    // 243, 0.08).
    const QString tint =
        QStringLiteral("rgba(%1, %2, %3, %4)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
    // Each arg fills the lowest remaining placeholder: the name goes to %1, the padding to %2,
    // then the three tints to %3, %4 and %5 for hover, focus and pressed.
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: none; border-radius: 4px;"
                       " padding: 0 %2px; }"
                       "QPushButton:hover { background: %3; }"
                       "QPushButton:focus { background: %4; }"
                       "QPushButton:pressed { background: %5; }")
            .arg(colour.name())
            .arg(wi(12))
            .arg(tint.arg(0.08), tint.arg(0.14), tint.arg(0.2)));
    return button;
}

} // namespace tolvane::gui
