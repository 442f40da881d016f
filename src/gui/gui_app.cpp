#include "gui_app.h"

#include "app/services.h"
#include "config/config.h"
#include "platform.h"

#include <QApplication>
#include <QLabel>
#include <cstdlib>

namespace tolvane::gui {

bool displayAvailable()
{
    // Windows and macOS always have their desktop; Linux and the rest only with a
    // display server to talk to.
    const Platform platform = currentPlatform();
    if (platform == Platform::Windows || platform == Platform::MacOS)
        return true;
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    if (qpa && *qpa)
        return true;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

int run(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tolvane"));
    QApplication::setApplicationVersion(QStringLiteral(TOLVANE_VERSION));
    // Desktops match the window to its menu entry and icon by this name (the Wayland app id).
    QGuiApplication::setDesktopFileName(Config::packageName);
    Services services;
    services.start();
    QLabel label(QStringLiteral("托凡"));
    label.resize(414, 200);
    label.show();
    return QApplication::exec();
}

} // namespace tolvane::gui
