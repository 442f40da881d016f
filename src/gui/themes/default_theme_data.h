#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QWidget;

namespace tolvane::gui {

// One of the two page themes: the colours and text sizes that every screen takes from
// here, and the palette that carries them to Qt's own widgets.
struct ThemeData {
    bool dark = false;
    QColor primary;
    QColor accent;
    QColor secondary;
    QColor background; // also the page background
    QColor surface;
    QColor error;
    QColor onPrimary; // text and icons on primary and secondary
    QColor onError;
    QColor onSurface; // also the default icon colour
    QColor onBackground;
    QColor toggleActive;
    QColor inactive;
    QColor divider;
    QColor appBarBackground;
    QColor appBarTitle;
    int appBarTitleWeight = QFont::Bold;
    QColor appBarActionIcon;
    QColor appBarIcon;
    QColor bodyText;      // the second body style
    QColor headlineText;  // headlines and titles
    QColor secondaryText; // subtitles and the first body style
    QColor inputFill;     // invalid: the toolkit's default
    // Text buttons and small marks that must read on white: the primary colour is too
    // light for text.
    QColor emphasis;
    // The ripple behind the home page's logo.
    QColor rippleAccent = QColor(0x53, 0x6D, 0xFE);

    // Fonts by pixel size, scaled by the screen adapter.
    static QFont font(double pixelSize, int weight = QFont::Normal);

    QPalette palette() const;
    // For text inputs, which have no palette role for their outline. Style sheets stay on
    // the widgets they are for: on a parent they would override every child's palette.
    QString inputStyleSheet() const;

    // The theme in force around a widget (its ThemeWidget's), else the light one.
    static const ThemeData& of(const QWidget* widget);
};

class DefaultThemeData final {
public:
    static const ThemeData& light();
    static const ThemeData& dark();
};

} // namespace tolvane::gui
