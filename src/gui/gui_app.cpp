#include "gui_app.h"

#include "config/config.h"

#include <QApplication>
#include <QLabel>
#include <cstdlib>

namespace tolvane::gui {

bool displayAvailable()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform)
        return true;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

int run(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Desktops match the window to its menu entry and icon by this name (the Wayland app id).
    QGuiApplication::setDesktopFileName(Config::packageName);
    QLabel label(QStringLiteral("托凡"));
    label.resize(414, 200);
    label.show();
    return QApplication::exec();
}

} // namespace tolvane::gui
