// Renders the desktop program's screens to PNG files for the README: the real window
// with its real services, walked through its screens.
//
//   tolvane_screenshots FOLDER [LANGUAGE [SHOT...]]
//
// LANGUAGE is zh (the default) or en; English pictures are named SHOT-en.png. Without
// SHOTs every screen is taken: home, join, settings, prompt. Run it through
// scripts/screenshots.sh, which gives it a display (Xvfb) and a network namespace of its
// own with example addresses, so the announcement it sends reaches no real network.
#include "app/app_navigator.h"
#include "app/language.h"
#include "app/services.h"
#include "app/tolvane.h"
#include "chat_scene.h"
#include "config/config.h"
#include "page_stack.h"
#include "pages/dialog/join_chat.h"
#include "pages/home_page.h"
#include "widgets/water_ripple.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QTextStream>
#include <QUdpSocket>
#include <functional>

using namespace tolvane;
using namespace tolvane::gui;

namespace {

bool waitFor(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

struct Shots {
    QString folder;
    QString suffix; // "" for Chinese, "-en" for English
    QStringList wanted;
    bool wants(const QString& shot) const { return wanted.isEmpty() || wanted.contains(shot); }
};

bool save(QWidget& window, const Shots& shots, const QString& shot)
{
    if (!shots.wants(shot))
        return true;
    QTest::qWait(PageStack::fadeMs + 150);
    const QString path = shots.folder + u'/' + shot + shots.suffix + QStringLiteral(".png");
    if (!window.grab().save(path)) {
        QTextStream(stderr) << "cannot write " << path << '\n';
        return false;
    }
    QTextStream(stdout) << path << '\n';
    return true;
}

template <typename T> T* top(const Tolvane& window)
{
    QWidget* page = window.stack()->top();
    if (auto* found = qobject_cast<T*>(page))
        return found;
    return page ? page->findChild<T*>() : nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    Shots shots{arguments.value(0, QStringLiteral("docs")), QString(), arguments.mid(2)};
    const QString language = arguments.value(1, QStringLiteral("zh"));
    if (language != u"zh" && language != u"en") {
        QTextStream(stderr) << "unknown language " << language << " (zh or en)\n";
        return 2;
    }
    if (language == u"en")
        shots.suffix = QStringLiteral("-en");
    if (language::install({language}).isEmpty())
        return 1;
    QDir().mkpath(shots.folder);

    Services services;
    Tolvane window(&services);
    window.show();
    window.start();
    services.start();
    window.activateWindow();
    if (!QTest::qWaitForWindowExposed(&window) || !QTest::qWaitForWindowActive(&window))
        return 1;

    // The home page with a ring on its way out.
    auto* home = top<HomePage>(window);
    if (!home || !waitFor([home] {
            const double q = home->ripple()->flightValue();
            return home->ripple()->isFlying() && q > 0.35 && q < 0.5;
        }))
        return 1;
    home->ripple()->breathingAnimation().pause();
    home->ripple()->flightAnimation().pause();
    if (!save(window, shots, QStringLiteral("home")))
        return 1;
    home->ripple()->breathingAnimation().resume();
    home->ripple()->flightAnimation().resume();

    home->openJoinDialog();
    auto* join = qobject_cast<JoinChat*>(window.stack()->top());
    if (!join)
        return 1;
    if (!waitFor([join] { return join->input()->hasFocus(); }))
        return 1;
    QTest::keyClicks(join->input(), QStringLiteral("192.168.1.20"));
    if (!save(window, shots, QStringLiteral("join")))
        return 1;
    join->dismiss();

    home->openSettings();
    if (!save(window, shots, QStringLiteral("settings")))
        return 1;
    window.navigator()->back();
    QTest::qWait(PageStack::fadeMs + 50);

    // Another device's window, announced as on the network.
    QUdpSocket announcer;
    announcer.writeDatagram(QByteArray("[#0a3f9] 192.168.1.37"), QHostAddress::LocalHost, Config::discoveryPort);
    if (!waitFor([&window] { return !window.prompts().isEmpty(); }))
        return 1;
    if (!save(window, shots, QStringLiteral("prompt")))
        return 1;
    if (shots.wants(QStringLiteral("chat"))
        && !saveChatScene(window, services, shots.folder + QStringLiteral("/chat") + shots.suffix + QStringLiteral(".png")))
        return 1;
    return 0;
}
