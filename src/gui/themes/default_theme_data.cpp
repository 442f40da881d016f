/*
 * Builds the light and dark themes, each only once and only when first asked for, and turns a
 * theme into Qt fonts, a palette and a line-edit style sheet. ThemeData::of finds the theme for a
 * widget by walking up its parents to the nearest ThemeWidget. When there is none it falls back to
 * the light theme, so widgets outside any ThemeWidget still get colours. The dark theme leaves
 * inputFill invalid, so palette and inputStyleSheet fill its text inputs with surface instead.
 */
#include "default_theme_data.h"

#include "app/theme_widget.h"
#include "dimens.h"

#include <QApplication>
#include <QWidget>

namespace tolvane::gui {
namespace {

ThemeData makeLight()
{
    ThemeData t;
    t.dark = false;
    t.primary = QColor(0xD3, 0xC1, 0xFE);
    t.accent = t.primary;
    t.secondary = t.primary;
    t.background = QColor(0xFE, 0xFA, 0xFD);
    t.surface = Qt::white;
    t.error = QColor(0xF2, 0x5E, 0x5E);
    t.onPrimary = Qt::white;
    t.onError = Qt::white;
    t.onSurface = QColor(0x8C, 0x8C, 0x8C);
    t.onBackground = QColor(0x8C, 0x8C, 0x8C);
    t.toggleActive = t.primary;
    t.inactive = QColor(0xBF, 0xBF, 0xBF);
    t.divider = QColor(0xF0, 0xF0, 0xF0);
    t.appBarBackground = Qt::transparent;
    t.appBarTitle = Qt::black;
    t.appBarTitleWeight = QFont::Bold;
    t.appBarActionIcon = t.primary;
    t.appBarIcon = QColor(0x59, 0x59, 0x59);
    t.bodyText = QColor(0x20, 0x1B, 0x1A);
    t.headlineText = QColor(0x26, 0x26, 0x26);
    t.secondaryText = QColor(0x59, 0x59, 0x59);
    // Light inputs are filled in the page colour itself, so they blend with the background.
    t.inputFill = t.background;
    t.emphasis = QColor(0x67, 0x3A, 0xB7);
    return t;
}

ThemeData makeDark()
{
    ThemeData t;
    t.dark = true;
    t.primary = QColor(0x01, 0xAA, 0xFF);
    t.accent = Qt::white;
    t.secondary = QColor(0x61, 0xCE, 0x92);
    t.background = QColor(0x1B, 0x1B, 0x1B);
    t.surface = QColor(0x28, 0x28, 0x28);
    t.error = QColor(0xF2, 0x5E, 0x5E);
    t.onPrimary = Qt::white;
    t.onError = QColor(0x28, 0x28, 0x28);
    t.onSurface = QColor(0x69, 0x69, 0x69);
    t.onBackground = QColor(0x8C, 0x8C, 0x8C);
    t.toggleActive = QColor(0xD3, 0xC1, 0xFE);
    t.inactive = QColor(0x69, 0x69, 0x69);
    t.divider = QColor(0x3B, 0x3B, 0x3B);
    t.appBarBackground = t.surface;
    t.appBarTitle = QColor(0xA8, 0xA8, 0xA8);
    t.appBarTitleWeight = QFont::Medium;
    t.appBarActionIcon = QColor(0x8C, 0x8C, 0x8C);
    t.appBarIcon = QColor(0xA8, 0xA8, 0xA8);
    t.bodyText = QColor(0xE7, 0xE7, 0xE7);
    t.headlineText = QColor(0xE7, 0xE7, 0xE7);
    t.secondaryText = QColor(0xE7, 0xE7, 0xE7);
    t.emphasis = t.primary;
    return t;
}

} // namespace

QFont ThemeData::font(double pixelSize, int weight)
{
    QFont font = QApplication::font();
    // The rounded size is kept at 1 or more, because QFont ignores a pixel size below 1 with a
    // warning. For example, a w result of 0.4 rounds to 0 and becomes 1.
    font.setPixelSize(qMax(1, qRound(w(pixelSize))));
    font.setWeight(QFont::Weight(weight));
    return font;
}

QPalette ThemeData::palette() const
{
    // Starts from the application palette, so every role not set here keeps the toolkit's value.
    QPalette p = QApplication::palette();
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, bodyText);
    p.setColor(QPalette::Base, inputFill.isValid() ? inputFill : surface);
    p.setColor(QPalette::AlternateBase, surface);
    p.setColor(QPalette::Text, bodyText);
    p.setColor(QPalette::PlaceholderText, onBackground);
    p.setColor(QPalette::Button, surface);
    p.setColor(QPalette::ButtonText, bodyText);
    p.setColor(QPalette::Highlight, primary);
    p.setColor(QPalette::HighlightedText, onPrimary);
    // darker(160) divides the primary colour's brightness by 1.6.
    p.setColor(QPalette::Link, primary.darker(160));
    p.setColor(QPalette::ToolTipBase, surface);
    p.setColor(QPalette::ToolTipText, bodyText);
    // Only the disabled text roles are set per colour group; the setColor calls above set all
    // groups at once.
    p.setColor(QPalette::Disabled, QPalette::WindowText, inactive);
    p.setColor(QPalette::Disabled, QPalette::Text, inactive);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, inactive);
    return p;
}

QString ThemeData::inputStyleSheet() const
{
    const QString fill = inputFill.isValid() ? inputFill.name() : surface.name();
    // Each .arg call fills the lowest unused markers in turn: %1 to %3, then %4, then %5 (both of
    // its uses) and %6, then %7. With a padding of 12, the focused rule is a 2px border plus 11px
    // of padding, 13px in all, the same as the resting 1px border plus 12px.
    const int padding = qRound(Dimens::gap_dp12());
    // Outlined; the focused outline is thicker, with the padding shrunk by as much so
    // the text does not move.
    return QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 4px;"
                          " padding: %4px; selection-background-color: %5; selection-color: %6; }"
                          "QLineEdit:focus { border: 2px solid %5; padding: %7px; }")
        .arg(fill, bodyText.name(), inactive.name())
        .arg(padding)
        .arg(primary.name(), onPrimary.name())
        .arg(padding - 1);
}

const ThemeData& ThemeData::of(const QWidget* widget)
{
    // The nearest ThemeWidget wins, and the widget itself is checked first. A null widget goes
    // straight to the light theme.
    for (const QWidget* at = widget; at; at = at->parentWidget()) {
        if (auto* theme = qobject_cast<const ThemeWidget*>(at))
            return theme->theme();
    }
    return DefaultThemeData::light();
}

const ThemeData& DefaultThemeData::light()
{
    // Built on the first call only; C++ makes this initialisation thread-safe, and every later
    // call returns the same object for the life of the program.
    static const ThemeData theme = makeLight();
    return theme;
}

const ThemeData& DefaultThemeData::dark()
{
    // As with light(): one object, built on first use.
    static const ThemeData theme = makeDark();
    return theme;
}

} // namespace tolvane::gui
