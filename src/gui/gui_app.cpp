#include "gui_app.h"

#include "app/language.h"
#include "app/services.h"
#include "app/single_instance.h"
#include "app/tolvane.h"
#include "config/config.h"
#include "platform.h"

#include <QApplication>
#include <QTextStream>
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
    language::installForSystem();

    SingleInstance instance;
    if (!instance.claim()) {
        QTextStream(stdout) << QCoreApplication::translate("Tolvane", "托凡已在运行，已把它的窗口带到前面。") << u'\n';
        return 0;
    }

    Services services;
    Tolvane window(&services);
    QObject::connect(&instance, &SingleInstance::activationRequested, &window, &Tolvane::bringToFront);
    window.show();
    window.start();
    // Once the window is up, so that a server that cannot start is seen, not only logged.
    services.start();
    return QApplication::exec();
}

} // namespace tolvane::gui
