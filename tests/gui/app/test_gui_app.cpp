// The desktop program driven offscreen with its real services. The binary moves itself
// into a network namespace of its own first (windows announce themselves by UDP), where
// a veth pair gives the device two addresses, one of them beginning "10.".
#include "app/app_navigator.h"
#include "app/app_pages.h"
#include "app/language.h"
#include "app/send_channel.h"
#include "app/services.h"
#include "app/setting_controller.h"
#include "app/single_instance.h"
#include "app/theme_widget.h"
#include "app/tolvane.h"
#include "controller/chat_controller.h"
#include "discovery/global.h"
#include "model/message_base_info.h"
#include "model/message_content_info.h"
#include "netns_support.h"
#include "page_stack.h"
#include "pages/dialog/join_chat.h"
#include "pages/dialog/join_chat_by_udp.h"
#include "pages/home_page.h"
#include "pages/setting_page.h"
#include "pages/share_chat.h"
#include "platform.h"
#include "platform_util.h"
#include "screen_adapter.h"
#include "test_support.h"
#include "toast.h"
#include "vo_card_button.h"
#include "vo_icon_button.h"
#include "widgets/qr_code_view.h"
#include "widgets/title_bar.h"
#include "widgets/vo_switch.h"
#include "widgets/water_ripple.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <memory>

using namespace tolvane;
using namespace tolvane::gui;

namespace {

// Assigned in main to the two ends of the veth pair; the mobile one begins with "10.", the prefix
// the filter drops, and the LAN one is what links and announcements must keep.
const QString lanAddress = QStringLiteral("192.168.77.20");
const QString mobileAddress = QStringLiteral("10.8.0.3");

// Builds one raw mouse event with the left button as its cause and buttons as the state after it
// (LeftButton for press and double click, NoButton for release) and delivers it at once with
// sendEvent, so a test can replay an exact sequence on whichever widget it names.
void sendMouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(pos), widget->mapToGlobal(QPointF(pos)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// True when a TCP connection to localhost on port succeeds within 2 s; tells whether the
// file-system server really listens.
bool canConnect(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(2000);
}

// The program as it starts: services on free ports, the window, the home page.
struct App {
    // All TCP ports are 0 so each test gets free ones, discovery gets a free UDP port that
    // announce can reach, and the file system root is the temporary root. adjust runs after these
    // defaults, so a test can override any of them, as aTakenPortIsToldAndShownAsOff does with
    // fsPort. Services is built first because the window takes a raw pointer to it.
    explicit App(std::function<void(ServicesOptions&)> adjust = {})
    {
        ServicesOptions options;
        options.fileSystemRoot = root.path();
        options.fsPort = 0;
        options.sharePort = 0;
        options.chatPort = 0;
        options.discoveryPort = test::freeUdpPort();
        if (adjust)
            adjust(options);
        services = std::make_unique<Services>(options);
        window = std::make_unique<Tolvane>(services.get());
        window->show();
        window->start();
        services->start();
        window->activateWindow();
    }
    // The window goes before the services because it holds a raw pointer to them.
    ~App()
    {
        window.reset();
        services.reset();
    }

    PageStack* stack() const { return window->stack(); }
    AppNavigator* navigator() const { return window->navigator(); }
    // Found inside the first page of the stack, whatever page is on top.
    HomePage* home() const { return stack()->pages().first()->findChild<HomePage*>(); }
    // The top page itself when it is a T, else its first T descendant, and nullptr when the stack
    // is empty or no T exists; callers therefore check the result.
    template <typename T> T* top() const
    {
        QWidget* page = stack()->top();
        if (auto* found = qobject_cast<T*>(page))
            return found;
        return page ? page->findChild<T*>() : nullptr;
    }
    // Route strings of the active routes from bottom to top, e.g. home then the create-chat route
    // after a click on the create card.
    QStringList routes() const
    {
        QStringList names;
        for (const AppNavigator::ActiveRoute& route : navigator()->activeRoutes())
            names.append(route.route);
        return names;
    }
    // Message of the newest toast, or an empty string when none was shown.
    QString lastToast() const
    {
        const QList<VoToast*> toasts = window->toastHost()->toasts();
        return toasts.isEmpty() ? QString() : toasts.last()->message();
    }
    // One UDP datagram to the discovery port on localhost, arriving as another window's
    // announcement would; the tests use a bracketed window id followed by addresses.
    void announce(const QByteArray& text) const
    {
        QUdpSocket socket;
        socket.writeDatagram(text, QHostAddress::LocalHost, services->options().discoveryPort);
    }
    // Clicks the settings button and returns the new top page if it is a SettingPage, else
    // nullptr.
    SettingPage* openSettings() const
    {
        QTest::mouseClick(home()->settingsButton(), Qt::LeftButton);
        return top<SettingPage>();
    }

    QTemporaryDir root;
    std::unique_ptr<Services> services;
    std::unique_ptr<Tolvane> window;
};

QStringList localLinks(quint16 port, bool filtered)
{
    QStringList links;
    for (const QString& address : PlatformUtil::localAddress()) {
        if (!filtered || !address.startsWith(QStringLiteral("10.")))
            links.append(QStringLiteral("http://%1:%2").arg(address).arg(port));
    }
    return links;
}

} // namespace

class TestGuiApp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void routesParseTheirParameters_data();
    void routesParseTheirParameters();
    void joinRoutesCarryTheAddressUnchanged();
    void shellStartsOnTheLightHomePage();
    void homeShowsTheScannerOnPhonesOnly();
    void createCardOpensAWindowAndBackClosesIt();
    void doubleClicksOpenOneWindowOrDialog();
    void joinDialogCleansTheAddress_data();
    void joinDialogCleansTheAddress();
    void joinDialogClosesOnEscapeAndOutsideClick();
    void settingsLinksCopyAndShowTheirQrCode();
    void serverSwitchClosesAndOpensTheFileSystemPort();
    void aTakenPortIsToldAndShownAsOff();
    void filterSwitchLeavesMobileAddressesOut();
    void discoveryPromptButtons();
    void discoveryPromptShowsOverAnyPage();
    void screenAdapterFollowsTheWindowShape();
    void ripplePaintersAtChosenValues_data();
    void ripplePaintersAtChosenValues();
    void rippleFliesOneRingPerBreath();
    void rippleCoversThePageAroundTheLogo();
    void sendChannelRewritesPaths_data();
    void sendChannelRewritesPaths();
    void sendChannelNeedsAnOpenWindow();
    void secondInstanceBringsTheFirstToTheFront();
    void secondStartOfTheProgramEndsAtOnce_data();
    void secondStartOfTheProgramEndsAtOnce();
    void languageFollowsThePreferredOne_data();
    void languageFollowsThePreferredOne();
    void textsInTheChosenLanguage_data();
    void textsInTheChosenLanguage();
    void cleanup();
};

// The link and filter tests compare against both veth addresses, so both must be visible; the
// failure message lists what was found.
void TestGuiApp::initTestCase()
{
    const QStringList addresses = PlatformUtil::localAddress();
    QVERIFY2(addresses.contains(lanAddress) && addresses.contains(mobileAddress), qPrintable(addresses.join(u' ')));
}

// Only the exact lowercase "true" turns needCreateChatServer on, so TRUE and an absent key leave
// it off; chatServerAddress is percent-decoded, and an empty value still counts as present,
// holding an empty string.
void TestGuiApp::routesParseTheirParameters_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("create");
    QTest::addColumn<bool>("hasAddress");
    QTest::addColumn<QString>("address");
    QTest::newRow("create") << "/chat?needCreateChatServer=true"
                            << "/chat" << true << false << QString();
    QTest::newRow("only the exact text true") << "/chat?needCreateChatServer=TRUE"
                                              << "/chat" << false << false << QString();
    QTest::newRow("absent") << "/chat"
                            << "/chat" << false << false << QString();
    QTest::newRow("join") << "/chat?needCreateChatServer=false&chatServerAddress=http%3A%2F%2F192.168.1.20%3A7000"
                          << "/chat" << false << true << "http://192.168.1.20:7000";
    QTest::newRow("empty address") << "/chat?chatServerAddress="
                                   << "/chat" << false << true << QString();
    QTest::newRow("home") << "/tolvane/"
                          << "/tolvane/" << false << false << QString();
}

// Parses the route, reads the chat arguments from its query, and compares the address only when
// one is expected.
void TestGuiApp::routesParseTheirParameters()
{
    QFETCH(QString, route);
    QFETCH(QString, name);
    QFETCH(bool, create);
    QFETCH(bool, hasAddress);
    QFETCH(QString, address);
    const RouteRequest request = TolvanePages::parse(route);
    QCOMPARE(request.name, name);
    const ChatRouteArguments arguments = TolvanePages::chatArguments(request.query);
    QCOMPARE(arguments.needCreateChatServer, create);
    QCOMPARE(arguments.chatServerAddress.has_value(), hasAddress);
    if (hasAddress)
        QCOMPARE(*arguments.chatServerAddress, address);
}

// joinChatRoute must encode the address so that parse and chatArguments return it unchanged,
// including IPv6 brackets and an address with its own query holding '&', "%41" and '+'; a join
// route never asks to create a server.
void TestGuiApp::joinRoutesCarryTheAddressUnchanged()
{
    QCOMPARE(TolvanePages::routes(), (QStringList{"/tolvane/", "/chat", "/image", "/video"}));
    QCOMPARE(TolvanePages::createChatRoute(), QStringLiteral("/chat?needCreateChatServer=true"));
    for (const QString& address : {QStringLiteral("http://192.168.1.20:7000"), QStringLiteral("http://[fe80::1]:7000"),
                                  QStringLiteral("http://host:7000/?a=1&b=%41+c")}) {
        const RouteRequest request = TolvanePages::parse(TolvanePages::joinChatRoute(address));
        QCOMPARE(request.name, TolvanePages::chat);
        const ChatRouteArguments arguments = TolvanePages::chatArguments(request.query);
        QVERIFY(!arguments.needCreateChatServer);
        QCOMPARE(arguments.chatServerAddress.value_or(QString()), address);
    }
    // A route outside the table makes toNamed return false; a temporary App suffices.
    QVERIFY(!App().navigator()->toNamed(QStringLiteral("/nowhere")));
}

// The first start: title, minimum size, only the home route, a light theme, the home page's
// labels, the settings controller and a running file-system server.
void TestGuiApp::shellStartsOnTheLightHomePage()
{
    App app;
    QCOMPARE(app.window->windowTitle(), QStringLiteral("托凡"));
    QCOMPARE(app.window->minimumSize(), Tolvane::minimumWindowSize);
    QCOMPARE(app.routes(), QStringList{TolvanePages::home});
    auto* themed = qobject_cast<ThemeWidget*>(app.stack()->top());
    QVERIFY(themed);
    QVERIFY(!themed->theme().dark);
    QCOMPARE(themed->palette().color(QPalette::Window), QColor(0xFE, 0xFA, 0xFD));
    // The dark page theme only ever goes with a dark base; the base is always light.
    QCOMPARE(&ThemeWidget::choose(DefaultThemeData::dark()), &DefaultThemeData::dark());
    QCOMPARE(&ThemeWidget::choose(DefaultThemeData::light()), &DefaultThemeData::light());

    HomePage* home = app.home();
    QVERIFY(home);
    // Without a platform override the home page has no scan button.
    QVERIFY(!home->scanButton());
    QCOMPARE(home->settingsButton()->toolTip(), QStringLiteral("设置"));
    QCOMPARE(home->createCard()->accessibleName(), QStringLiteral("发起共享"));
    QCOMPARE(home->joinCard()->accessibleName(), QStringLiteral("加入共享"));
    // The settings controller lives with the home route.
    QVERIFY(app.navigator()->settingController());
    QVERIFY(app.services->fileSystemServer().running);

    // Tab walks the home page: the picture scan, settings, then the two cards.
    QTRY_VERIFY(home->imageScanButton()->hasFocus());
    // Focus reaches the image-scan button only after the window shows, hence the retry above; each
    // Tab then moves one control along.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(home->settingsButton()->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(home->createCard()->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(home->joinCard()->hasFocus());
    // Return on the focused join card opens the dialog as a click would.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(app.top<JoinChat>());
}

// Under the Android override the scan button exists, one click emits scanRequested exactly once,
// and a SendChannel is installed; cleanup removes both override and channel.
void TestGuiApp::homeShowsTheScannerOnPhonesOnly()
{
    setPlatformOverride(Platform::Android);
    App app;
    VoIconButton* scan = app.home()->scanButton();
    QVERIFY(scan);
    QSignalSpy requested(app.home(), &HomePage::scanRequested);
    QTest::mouseClick(scan, Qt::LeftButton);
    QCOMPARE(requested.count(), 1);
    QVERIFY(SendChannel::installed());
}

// The create card pushes the create-chat route and a controller that creates a server, which must
// report opened(true) within 5 s. Discovery prompts are off while the window is open and come back
// once back closes it.
void TestGuiApp::createCardOpensAWindowAndBackClosesIt()
{
    App app;
    QTest::mouseClick(app.home()->createCard(), Qt::LeftButton);
    QCOMPARE(app.routes(), (QStringList{TolvanePages::home, TolvanePages::createChatRoute()}));
    // A QPointer, so the last check can see the controller deleted.
    QPointer<ChatController> controller = app.navigator()->chatController();
    QVERIFY(controller);
    QVERIFY(controller->options().needCreateChatServer);
    auto* chat = app.top<ShareChat>();
    QVERIFY(chat);
    QCOMPARE(chat->controller(), controller.data());
    QSignalSpy opened(controller.data(), &ChatController::opened);
    QVERIFY(opened.wait(5000));
    QCOMPARE(opened.first().first().toBool(), true);
    QVERIFY(!app.services->discovery().isShowDialog());

    QTest::mouseClick(chat->titleBar()->backButton(), Qt::LeftButton);
    QCOMPARE(app.routes(), QStringList{TolvanePages::home});
    QVERIFY(controller->isClosed());
    QVERIFY(app.services->discovery().isShowDialog());
    // Gone with its page once the page has faded out.
    QTRY_VERIFY(controller.isNull());
}

// What a window system delivers for a double click: press, release, press, double
// click, release. The second half lands on whatever the first one opened.
void TestGuiApp::doubleClicksOpenOneWindowOrDialog()
{
    App app;
    VoCardButton* create = app.home()->createCard();
    const QPoint at = create->rect().center();
    sendMouse(create, QEvent::MouseButtonPress, at, Qt::LeftButton);
    sendMouse(create, QEvent::MouseButtonRelease, at, Qt::NoButton);
    sendMouse(create, QEvent::MouseButtonPress, at, Qt::LeftButton);
    sendMouse(create, QEvent::MouseButtonDblClick, at, Qt::LeftButton);
    sendMouse(create, QEvent::MouseButtonRelease, at, Qt::NoButton);
    // The second press and the double click on the create card must not push a second chat route:
    // home plus one chat is two.
    QCOMPARE(app.routes().size(), 2);
    app.navigator()->back();

    // Waiting past the double-click interval keeps the next press from forming a double click with
    // the earlier ones.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    VoCardButton* join = app.home()->joinCard();
    sendMouse(join, QEvent::MouseButtonPress, at, Qt::LeftButton);
    sendMouse(join, QEvent::MouseButtonRelease, at, Qt::NoButton);
    auto* dialog = app.top<JoinChat>();
    QVERIFY(dialog);
    // The second press reaches the barrier around the dialog, next to its card.
    const QPoint barrier(5, 5);
    sendMouse(dialog, QEvent::MouseButtonPress, barrier, Qt::LeftButton);
    sendMouse(dialog, QEvent::MouseButtonDblClick, barrier, Qt::LeftButton);
    sendMouse(dialog, QEvent::MouseButtonRelease, barrier, Qt::NoButton);
    // Landing on the barrier inside a double click must not dismiss the dialog, which stays the
    // top page.
    QVERIFY(!dialog->isDismissed());
    QCOMPARE(app.top<JoinChat>(), dialog);
}

void TestGuiApp::joinDialogCleansTheAddress_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("withEnter");
    QTest::addColumn<QString>("joined"); // empty: refused
    QTest::addColumn<QString>("toast");
    QTest::newRow("bare address") << "192.168.1.20" << true << "http://192.168.1.20:7000" << QString();
    QTest::newRow("with http") << "http://192.168.1.20" << false << "http://192.168.1.20:7000" << QString();
    QTest::newRow("complete") << "http://192.168.1.20:7000" << true << "http://192.168.1.20:7000" << QString();
    QTest::newRow("another port is kept") << "192.168.1.20:8000" << false << "http://192.168.1.20:8000" << QString();
    QTest::newRow("capital scheme") << "HTTP://192.168.1.20" << true << "http://192.168.1.20:7000" << QString();
    QTest::newRow("trailing blank") << "192.168.1.20 " << true << "http://192.168.1.20:7000" << QString();
    QTest::newRow("trailing slash") << "http://192.168.1.20:7000/" << false << "http://192.168.1.20:7000" << QString();
    QTest::newRow("empty") << "" << false << QString() << "URL不能为空";
    QTest::newRow("blanks only") << "   " << true << QString() << "URL不能为空";
    QTest::newRow("https") << "https://192.168.1.20:7000" << false << QString() << "只支持以http://开头的地址";
    QTest::newRow("a path") << "192.168.1.20/files" << true << QString() << "地址格式不正确";
}

// Typed into the field and submitted by Return or the join button. On refusal the dialog stays
// with only the home route; on success it is dismissed, the last route is the join route for the
// cleaned address and the controller joins that address instead of creating a server.
void TestGuiApp::joinDialogCleansTheAddress()
{
    QFETCH(QString, typed);
    QFETCH(bool, withEnter);
    QFETCH(QString, joined);
    QFETCH(QString, toast);
    App app;
    QTest::mouseClick(app.home()->joinCard(), Qt::LeftButton);
    auto* dialog = app.top<JoinChat>();
    QVERIFY(dialog);
    // Focus reaches the field only after the dialog opens, so the check retries before typing.
    QTRY_VERIFY(dialog->input()->hasFocus());
    QTest::keyClicks(dialog->input(), typed);
    if (withEnter)
        QTest::keyClick(dialog->input(), Qt::Key_Return);
    else
        QTest::mouseClick(dialog->joinButton(), Qt::LeftButton);

    if (joined.isEmpty()) {
        QCOMPARE(app.lastToast(), toast);
        QVERIFY(!dialog->isDismissed());
        QCOMPARE(app.routes().size(), 1);
        return;
    }
    QVERIFY(dialog->isDismissed());
    QCOMPARE(app.routes().last(), TolvanePages::joinChatRoute(joined));
    ChatController* controller = app.navigator()->chatController();
    QVERIFY(controller);
    QVERIFY(!controller->options().needCreateChatServer);
    QCOMPARE(controller->options().chatServerAddress, joined);
}

// Escape in the field dismisses the dialog without adding a route.
void TestGuiApp::joinDialogClosesOnEscapeAndOutsideClick()
{
    App app;
    app.home()->openJoinDialog();
    auto* dialog = app.top<JoinChat>();
    QTRY_VERIFY(dialog->input()->hasFocus());
    QTest::keyClick(dialog->input(), Qt::Key_Escape);
    QVERIFY(dialog->isDismissed());
    QCOMPARE(app.routes().size(), 1);

    app.home()->openJoinDialog();
    dialog = app.top<JoinChat>();
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    // A click on the card's own empty space keeps it; one beside the card closes it.
    QTest::mouseClick(dialog->card(), Qt::LeftButton, {}, QPoint(dialog->card()->width() / 2, 4));
    QVERIFY(!dialog->isDismissed());
    // (4,4) lies on the dialog outside its card, so this click dismisses it and the home page is
    // on top again.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(4, 4));
    QVERIFY(dialog->isDismissed());
    QCOMPARE(app.top<HomePage>(), app.home());
}

// One link per local address on the file-system server's port, in localLinks order, with the QR
// code on the first.
void TestGuiApp::settingsLinksCopyAndShowTheirQrCode()
{
    App app;
    SettingPage* settings = app.openSettings();
    QVERIFY(settings);
    const quint16 port = app.services->fileSystemServer().port;
    const QStringList links = localLinks(port, false);
    QStringList shown;
    for (LinkRow* row : settings->links())
        shown.append(row->text());
    QCOMPARE(shown, links);
    QCOMPARE(settings->qrCode()->text(), links.first());

    // Clicking the second row copies its link, moves the QR code to it and shows the copied toast.
    settings->links().at(1)->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), links.at(1));
    QCOMPARE(settings->qrCode()->text(), links.at(1));
    QCOMPARE(app.lastToast(), QStringLiteral("已复制到剪切板"));
    // The toast floats above the settings page.
    const QList<QObject*> order = app.window->toastHost()->children();
    // The stack must come before the toast among the host's children; later siblings paint on top,
    // so the toast shows above the page.
    QVERIFY(order.indexOf(app.stack()) < order.indexOf(app.window->toastHost()->toasts().last()));

    // Drawn sharp: whole modules of pure black and white inside the white margin.
    const QrMatrix& matrix = settings->qrCode()->matrix();
    // A QR code is at least 21 modules wide, the smallest size the standard defines.
    QVERIFY(matrix.width >= 21);
    const QImage picture = settings->qrCode()->grab().toImage();
    const int margin = 20;
    // Only the area inside the 20 px margin is sampled, alpha masked off; every pixel there must
    // be pure black or pure white, with no blended edges.
    const QRect code = QRect(QPoint(), picture.size()).adjusted(margin, margin, -margin, -margin);
    QSet<QRgb> colours;
    for (int y = code.top(); y <= code.bottom(); ++y)
        for (int x = code.left(); x <= code.right(); ++x)
            colours.insert(picture.pixel(x, y) & 0xFFFFFF);
    QCOMPARE(colours, (QSet<QRgb>{0x000000, 0xFFFFFF}));

    // Reading back the modules gives the matrix of the link.
    const int module = (picture.width() - 2 * margin) / matrix.width;
    // module is the whole number of pixels per module that fits between the margins, and origin
    // centres the code: a 300 px picture and a 25-module matrix give module = (300 - 40) / 25 = 10
    // and origin = (300 - 250) / 2 = 25. Each module is read at its centre pixel, and red under
    // 128 counts as dark.
    const int origin = (picture.width() - module * matrix.width) / 2;
    for (int y = 0; y < matrix.width; ++y)
        for (int x = 0; x < matrix.width; ++x) {
            const bool dark =
                qRed(picture.pixel(origin + x * module + module / 2, origin + y * module + module / 2)) < 128;
            QCOMPARE(dark, matrix.at(x, y));
        }

    // Escape goes back.
    QTRY_VERIFY(settings->isAncestorOf(QApplication::focusWidget()));
    // Escape takes effect only once focus is inside the settings page, hence the retry above.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_COMPARE(app.top<HomePage>(), app.home());
}

// The switch starts on and the port accepts connections; switched off, the server stops and the
// port refuses them.
void TestGuiApp::serverSwitchClosesAndOpensTheFileSystemPort()
{
    App app;
    SettingPage* settings = app.openSettings();
    const quint16 before = app.services->fileSystemServer().port;
    QVERIFY(settings->serverSwitch()->isChecked());
    QVERIFY(canConnect(before));

    QTest::mouseClick(settings->serverSwitch(), Qt::LeftButton);
    QVERIFY(!settings->serverSwitch()->isChecked());
    QVERIFY(!app.services->fileSystemServer().running);
    QVERIFY(!canConnect(before));

    QTest::mouseClick(settings->serverSwitch(), Qt::LeftButton);
    QVERIFY(settings->serverSwitch()->isChecked());
    // Switched on again, the server may listen on another port, so the port is read afresh and the
    // first link must name it.
    const quint16 after = app.services->fileSystemServer().port;
    QVERIFY(canConnect(after));
    // The links follow the port that really listens.
    QCOMPARE(settings->links().first()->text(), localLinks(after, false).first());

    // The state survives closing and reopening the page.
    QTest::mouseClick(settings->serverSwitch(), Qt::LeftButton);
    // Switched off and the page left; the wait keeps the next click outside the double-click
    // interval, and the reopened page must still show the switch off.
    app.navigator()->back();
    QTRY_COMPARE(app.top<HomePage>(), app.home());
    QTest::qWait(QApplication::doubleClickInterval());
    settings = app.openSettings();
    QVERIFY(!settings->serverSwitch()->isChecked());
}

// A QTcpServer holds a free IPv4 port that the App is given as fsPort, so the file-system server
// cannot start: running is false, the newest toast starts with the failure prefix and names the
// port, and settings shows the switch off with a failure subtitle.
void TestGuiApp::aTakenPortIsToldAndShownAsOff()
{
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::AnyIPv4, 0));
    App app([&holder](ServicesOptions& options) { options.fsPort = holder.serverPort(); });
    QVERIFY(!app.services->fileSystemServer().running);
    QVERIFY2(app.lastToast().startsWith(QStringLiteral("文件静态部署未能启动")), qPrintable(app.lastToast()));
    QVERIFY(app.lastToast().contains(QString::number(holder.serverPort())));
    SettingPage* settings = app.openSettings();
    QVERIFY(!settings->serverSwitch()->isChecked());
    QVERIFY(settings->serverItem()->subtitle()->text().startsWith(QStringLiteral("未能启动")));

    // Freed, the switch starts it.
    holder.close();
    // With the port freed, one click must start the server on whatever port it reports.
    QTest::mouseClick(settings->serverSwitch(), Qt::LeftButton);
    QVERIFY(settings->serverSwitch()->isChecked());
    QVERIFY(canConnect(app.services->fileSystemServer().port));
}

// The filter is off by default; switching it on must drop the 10. address from the shown links,
// the QR code and the services' local addresses.
void TestGuiApp::filterSwitchLeavesMobileAddressesOut()
{
    App app;
    SettingPage* settings = app.openSettings();
    const quint16 port = app.services->fileSystemServer().port;
    QVERIFY(!settings->filterSwitch()->isChecked());
    // The last link is selected first, so if it is the mobile one the QR code must move off it
    // once the filter hides it.
    settings->links().last()->click();
    QTest::mouseClick(settings->filterSwitch(), Qt::LeftButton);
    QVERIFY(app.services->mobileAddressFilter());
    QStringList shown;
    for (LinkRow* row : settings->links())
        shown.append(row->text());
    QCOMPARE(shown, localLinks(port, true));
    QVERIFY(!settings->qrCode()->text().contains(mobileAddress));
    QVERIFY(!app.services->localAddresses().contains(mobileAddress));

    // A new window offers, and announces, only the other addresses.
    test::Capture capture(app.services->options().discoveryPort);
    // The capture on the discovery port is bound before the chat window opens, so its announcement
    // is seen.
    QVERIFY(capture.isBound());
    app.navigator()->toNamed(TolvanePages::createChatRoute());
    ChatController* controller = app.navigator()->chatController();
    QSignalSpy opened(controller, &ChatController::opened);
    QVERIFY(opened.wait(5000));
    QStringList offered;
    // The window's opening messages, dumped as JSON, must offer the LAN address but not the mobile
    // one.
    for (const MessageEntry& entry : controller->messageItems())
        offered.append(QString::fromStdString(entry.message->toJson().dump()));
    QVERIFY(offered.join(u' ').contains(lanAddress));
    QVERIFY(!offered.join(u' ').contains(mobileAddress));
    QVERIFY(capture.waitFor(QStringLiteral("224.0.0.251"), 1));
    const QByteArray announcement = capture.to(QStringLiteral("224.0.0.251")).first().data;
    QVERIFY(announcement.contains(lanAddress.toUtf8()));
    QVERIFY(!announcement.contains(mobileAddress.toUtf8()));
}

// Each prompt carries the announced address and starts with focus on its cancel button.
void TestGuiApp::discoveryPromptButtons()
{
    App app;
    // "取消": gone, nothing opened; the same window never asks again.
    app.announce("[#0a3f9] 192.168.77.37");
    QTRY_COMPARE(app.window->prompts().size(), 1);
    JoinChatByUdp* prompt = app.window->prompts().first();
    QCOMPARE(prompt->address(), QStringLiteral("192.168.77.37"));
    QTRY_VERIFY(prompt->cancelButton()->hasFocus());
    // Cancel closes the prompt without opening a route.
    QTest::mouseClick(prompt->cancelButton(), Qt::LeftButton);
    QVERIFY(app.window->prompts().isEmpty());
    QCOMPARE(app.routes().size(), 1);
    // The same id announced again; the id list at the end must still hold it once.
    app.announce("[#0a3f9] 192.168.77.37");

    // Escape, then a click on the barrier.
    app.announce("[#0b001] 192.168.77.38");
    QTRY_COMPARE(app.window->prompts().size(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(app.window->prompts().isEmpty());
    app.announce("[#0b002] 192.168.77.39");
    QTRY_COMPARE(app.window->prompts().size(), 1);
    prompt = app.window->prompts().first();
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    // A click at (3,3), outside the prompt's card, closes it; the wait before it keeps it a single
    // click.
    QTest::mouseClick(prompt, Qt::LeftButton, {}, QPoint(3, 3));
    QVERIFY(app.window->prompts().isEmpty());
    QCOMPARE(app.routes().size(), 1);

    // "加入" joins the announced address on the chat port.
    app.announce("[#0b003] 172.16.0.9 192.168.77.40");
    QTRY_COMPARE(app.window->prompts().size(), 1);
    QTest::mouseClick(app.window->prompts().first()->joinButton(), Qt::LeftButton);
    QVERIFY(app.window->prompts().isEmpty());
    QCOMPARE(app.routes().last(), TolvanePages::joinChatRoute(QStringLiteral("http://192.168.77.40:7000")));
    // Each id seen is listed once, in arrival order.
    QCOMPARE(app.services->discovery().seenWindowIds(), (QStringList{"[#0a3f9]", "[#0b001]", "[#0b002]", "[#0b003]"}));
}

// A prompt becomes the stack's top over the settings page, which stays visible beneath; a second
// window id adds a second prompt above the first.
void TestGuiApp::discoveryPromptShowsOverAnyPage()
{
    App app;
    SettingPage* settings = app.openSettings();
    QVERIFY(settings);
    // Two local addresses on the announced network would ask twice; one asks once.
    app.announce("[#0c001] 192.168.77.41");
    QTRY_COMPARE(app.window->prompts().size(), 1);
    QCOMPARE(app.stack()->top(), app.window->prompts().first());
    QVERIFY(settings->isVisible());
    app.announce("[#0c002] 192.168.77.42");
    QTRY_COMPARE(app.window->prompts().size(), 2);
    QCOMPARE(app.stack()->top(), app.window->prompts().last());
    QCOMPARE(app.window->prompts().last()->address(), QStringLiteral("192.168.77.42"));
}

// Desktop keeps the scale at 1. Under the Android override the expected scales are 800/896 for the
// 800×400 window and 392/414 for the 392×800 one; without the override the next resize returns it
// to 1. Each change follows the resize event, hence QTRY.
void TestGuiApp::screenAdapterFollowsTheWindowShape()
{
    App app;
    QCOMPARE(ScreenAdapter::instance().scale(), 1.0); // desktop systems keep 1
    setPlatformOverride(Platform::Android);
    app.window->resize(800, 400);
    QTRY_VERIFY(qAbs(ScreenAdapter::instance().scale() - 800.0 / 896.0) < 1e-9);
    app.window->resize(392, 800);
    QTRY_VERIFY(qAbs(ScreenAdapter::instance().scale() - 392.0 / 414.0) < 1e-9);
    setPlatformOverride(std::nullopt);
    app.window->resize(414, 800);
    QTRY_COMPARE(ScreenAdapter::instance().scale(), 1.0);
}

// p is the breathing value and 60 the base radius. The rows fit radius 60·(1 + k·p) for circles k
// = 1..3 (at p = 0.2: 72, 84, 96) and opacities 1, min(p, 0.4) and min(0.75·p, 0.3).
void TestGuiApp::ripplePaintersAtChosenValues_data()
{
    QTest::addColumn<double>("p");
    QTest::addColumn<QList<double>>("radii");
    QTest::addColumn<QList<double>>("opacities");
    QTest::newRow("rest") << 0.0 << QList<double>{60, 60, 60} << QList<double>{1, 0, 0};
    QTest::newRow("fading in") << 0.2 << QList<double>{72, 84, 96} << QList<double>{1, 0.2, 0.15};
    QTest::newRow("at 0.4") << 0.4 << QList<double>{84, 108, 132} << QList<double>{1, 0.4, 0.3};
    QTest::newRow("full") << 1.0 << QList<double>{120, 180, 240} << QList<double>{1, 0.4, 0.3};
}

void TestGuiApp::ripplePaintersAtChosenValues()
{
    QFETCH(double, p);
    QFETCH(QList<double>, radii);
    QFETCH(QList<double>, opacities);
    const QList<RippleCircle> circles = WaterRipplePainter::circles(p, 60);
    QCOMPARE(circles.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QVERIFY(qAbs(circles.at(i).radius - radii.at(i)) < 1e-9);
        QVERIFY(qAbs(circles.at(i).opacity - opacities.at(i)) < 1e-9);
    }
    struct Ring {
        double q, radius, opacity;
    };
    // The outer ring over flight progress q fades in at radius 260 for q from 0 to 0.2 (opacity
    // 1.5·q), then grows to 760 at opacity 0.3; at q = 0.6 that is 260 + 500·(0.6 - 0.2)/0.8 =
    // 510.
    for (const Ring ring :
         {Ring{0, 260, 0}, Ring{0.1, 260, 0.15}, Ring{0.2, 260, 0.3}, Ring{0.6, 510, 0.3}, Ring{1.0, 760, 0.3}}) {
        const RippleCircle circle = OutWaterRipplePainter::ring(ring.q, 60);
        QVERIFY(qAbs(circle.radius - ring.radius) < 1e-9);
        QVERIFY(qAbs(circle.opacity - ring.opacity) < 1e-9);
    }
}

// Stepped by hand: a ring starts near every peak of the breath, never while one flies.
void TestGuiApp::rippleFliesOneRingPerBreath()
{
    // Breathing paused and flight stopped so the test sets both times itself; flightsStarted is
    // compared against its value now.
    QWidget parent;
    auto* ripple = new WaterRipple(&parent);
    parent.show();
    QVariantAnimation& breathing = ripple->breathingAnimation();
    breathing.pause();
    ripple->flightAnimation().stop();
    const int flightsBefore = ripple->flightsStarted();

    // Eased value at the middle of the breath is 0.5: no ring yet.
    breathing.setCurrentTime(500);
    QVERIFY(qAbs(ripple->breathingValue() - 0.5) < 1e-6);
    QCOMPARE(ripple->flightsStarted(), flightsBefore);
    // Near the peak the value exceeds 0.8 and a flight starts as the time is set.
    breathing.setCurrentTime(950);
    QVERIFY(ripple->breathingValue() > 0.8);
    QCOMPARE(ripple->flightsStarted(), flightsBefore + 1);
    QVERIFY(ripple->isFlying());
    // Still above 0.8 on the way back, and at the next peak: the ring keeps flying.
    breathing.setCurrentTime(1050);
    breathing.setCurrentTime(2900);
    QVERIFY(ripple->breathingValue() > 0.8);
    QCOMPARE(ripple->flightsStarted(), flightsBefore + 1);
    // Once it has landed, the next peak sends another.
    ripple->flightAnimation().setCurrentTime(WaterRipple::flightMs);
    // Setting the flight to its full length lands the ring: not flying, value 1.
    QVERIFY(!ripple->isFlying());
    QCOMPARE(ripple->flightValue(), 1.0);
    // 4850 is near the next peak; with no ring in flight, the second starts.
    breathing.setCurrentTime(4850);
    QCOMPARE(ripple->flightsStarted(), flightsBefore + 2);
    // Half-way through the flight's time the eased value is half-way.
    ripple->flightAnimation().setCurrentTime(WaterRipple::flightMs / 2);
    QVERIFY(qAbs(ripple->flightValue() - 0.5) < 1e-6);
}

// The ripple must fill the home page, centre on the logo, let mouse events through, sit before the
// create card among the page's children so it paints beneath, and stop breathing once settings
// covers the page.
void TestGuiApp::rippleCoversThePageAroundTheLogo()
{
    App app;
    HomePage* home = app.home();
    QCOMPARE(home->ripple()->geometry(), home->rect());
    QCOMPARE(home->ripple()->centre(), QRectF(home->logo()->geometry()).center());
    QVERIFY(home->ripple()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Under the cards and the logo.
    QVERIFY(home->children().indexOf(home->ripple()) < home->children().indexOf(home->createCard()));
    QVERIFY(home->ripple()->breathingAnimation().state() == QAbstractAnimation::Running);
    // Covered by another page, it rests.
    app.openSettings();
    QTRY_VERIFY(home->ripple()->breathingAnimation().state() != QAbstractAnimation::Running);
}

// A file URL loses its scheme and percent-encoding. The two file-provider URIs map their first
// path segment to a directory (data_app to /data/app; root dropped, leaving /sdcard) and are
// decoded, %2B becoming '+'. The media URI keeps its form, with only %20 decoded.
void TestGuiApp::sendChannelRewritesPaths_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("path");
    QTest::newRow("file url") << "file:///storage/emulated/0/My%20File.txt"
                              << "/storage/emulated/0/My File.txt";
    QTest::newRow("launcher provider") << "content://com.miui.home.fileprovider/data_app/x/base.apk"
                                       << "/data/app/x/base.apk";
    QTest::newRow("companion provider") << "content://com.quenlo.vesk.fileprovider/root/sdcard/a%2Bb.txt"
                                        << "/sdcard/a+b.txt";
    QTest::newRow("other provider") << "content://media/external/files/1%202"
                                    << "content://media/external/files/1 2";
}

void TestGuiApp::sendChannelRewritesPaths()
{
    QFETCH(QString, argument);
    QFETCH(QString, path);
    QCOMPARE(SendChannel::realPath(argument), path);
}

// A method other than sendFileMethod is ignored, and sendFileMethod with no chat window gives
// noWindow and a toast. Once a create-chat window has opened, the same call reports sent and a
// user message naming the file follows the existing items.
void TestGuiApp::sendChannelNeedsAnOpenWindow()
{
    App app;
    SendChannel channel(app.navigator());
    const QString file = app.root.filePath(QStringLiteral("shared file.txt"));
    QVERIFY(test::writeFile(file, "shared"));
    // Fully encoded, so the space travels as %20 and must come back decoded in the message.
    const QString url = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);

    QCOMPARE(channel.handle(QStringLiteral("other"), url), SendChannel::Result::ignored);
    QCOMPARE(channel.handle(SendChannel::sendFileMethod, url), SendChannel::Result::noWindow);
    QCOMPARE(app.lastToast(), QStringLiteral("没有打开的共享窗口，文件未发送"));

    app.navigator()->toNamed(TolvanePages::createChatRoute());
    ChatController* controller = app.navigator()->chatController();
    QSignalSpy opened(controller, &ChatController::opened);
    QVERIFY(opened.wait(5000));
    const qsizetype before = controller->messageItems().size();
    QCOMPARE(channel.handle(SendChannel::sendFileMethod, url), SendChannel::Result::sent);
    QTRY_VERIFY(controller->messageItems().size() > before);
    // The new message sits at index before, right after the items present when the window opened.
    const MessageEntry& sent = controller->messageItems().at(before);
    QVERIFY(sent.sendByUser);
    QVERIFY(QString::fromStdString(sent.message->toJson().dump()).contains(QStringLiteral("shared file.txt")));
}

// The key carries this process's id so parallel runs do not meet. first claims it and forwards
// activation requests to bringToFront; a later claim on the same key must fail and make first emit
// activationRequested once, restoring the minimized window.
void TestGuiApp::secondInstanceBringsTheFirstToTheFront()
{
    const QString key = QStringLiteral("tolvane-test-%1").arg(QCoreApplication::applicationPid());
    App app;
    SingleInstance first(key);
    QVERIFY(first.claim());
    QObject::connect(&first, &SingleInstance::activationRequested, app.window.get(), &Tolvane::bringToFront);
    app.window->showMinimized();
    QTRY_VERIFY(app.window->isMinimized());
    QSignalSpy asked(&first, &SingleInstance::activationRequested);

    // What a second start does; its wait for an answer times out here, as the answer
    // comes from this same event loop, and it leaves all the same.
    SingleInstance later(key);
    const bool claimed = later.claim();
    QVERIFY(!claimed);
    QTRY_COMPARE(asked.count(), 1);
    QTRY_VERIFY(!app.window->isMinimized());
    QVERIFY(app.window->isVisible());
}

// The real program, twice: the second start says so, in the system's language, and ends;
// the first keeps running.
void TestGuiApp::secondStartOfTheProgramEndsAtOnce_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QByteArray>("told");
    QTest::newRow("Chinese") << "zh_CN.UTF-8" << QByteArray("托凡已在运行");
    QTest::newRow("English") << "en_US.UTF-8" << QByteArray("Tolvane is already running");
}

void TestGuiApp::secondStartOfTheProgramEndsAtOnce()
{
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // HOME, TMPDIR and XDG_DATA_HOME point into a fresh temporary directory, so both starts find
    // the single-instance socket there and no other running copy; offscreen needs no display.
    environment.insert(QStringLiteral("TMPDIR"), home.path());
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QFETCH(QString, lang);
    QFETCH(QByteArray, told);
    // Removed so LANG alone picks the language.
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        environment.remove(QString::fromLatin1(variable));
    environment.insert(QStringLiteral("LANG"), lang);

    QProcess first;
    first.setProcessEnvironment(environment);
    // Merged channels let readAll below see the first program's log output on either channel.
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.start(test::tolvaneBinary(), {});
    QVERIFY(first.waitForStarted());
    const QString socket = home.filePath(SingleInstance::defaultKey());
    // The second start waits up to 10 s for the first's socket, so the two cannot both claim the
    // key.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 10000);

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(test::tolvaneBinary(), {});
    // The second start must end by itself within 10 s with code 0, having printed the notice in
    // LANG's language.
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 0);
    const QByteArray said = second.readAllStandardOutput();
    QVERIFY2(said.contains(told), said.constData());
    QByteArray output;
    // Output accumulates over polls for up to 5 s until the first program logs the second start's
    // request; the first must still be running afterwards.
    const bool asked = QTest::qWaitFor(
        [&] { return (output += first.readAll()).contains("another start asked for the window"); }, 5000);
    QVERIFY2(asked, output.constData());
    QCOMPARE(first.state(), QProcess::Running);
    // terminate first, kill if it has not ended within 5 s, so no copy outlives the test.
    first.terminate();
    if (!first.waitForFinished(5000)) {
        first.kill();
        first.waitForFinished();
    }
}

// Chinese in any form (zh, zh-TW, zh-Hans-CN) maps to zh_CN, and an English first choice wins over
// a later Chinese one. German alone and an empty list give en, while C is passed over, so C then
// zh-CN gives zh_CN.
void TestGuiApp::languageFollowsThePreferredOne_data()
{
    QTest::addColumn<QStringList>("uiLanguages");
    QTest::addColumn<QString>("catalogue");
    QTest::newRow("Chinese") << QStringList{"zh-CN", "zh", "en"} << "zh_CN";
    QTest::newRow("Taiwan") << QStringList{"zh-TW"} << "zh_CN";
    QTest::newRow("bare zh") << QStringList{"zh"} << "zh_CN";
    QTest::newRow("Hans script") << QStringList{"zh-Hans-CN"} << "zh_CN";
    QTest::newRow("English") << QStringList{"en-US", "en"} << "en";
    QTest::newRow("English before Chinese") << QStringList{"en-GB", "zh-CN"} << "en";
    QTest::newRow("German") << QStringList{"de-DE"} << "en";
    QTest::newRow("C locale") << QStringList{"C"} << "en";
    QTest::newRow("C then Chinese") << QStringList{"C", "zh-CN"} << "zh_CN";
    QTest::newRow("nothing") << QStringList{} << "en";
}

void TestGuiApp::languageFollowsThePreferredOne()
{
    QFETCH(QStringList, uiLanguages);
    QFETCH(QString, catalogue);
    QCOMPARE(language::catalogueFor(uiLanguages), catalogue);
}

// What a person reads on the screens, in each catalogue: titles, buttons, toasts from the
// screens and from the core's notices, and the window's own first notice.
void TestGuiApp::textsInTheChosenLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("texts");
    // Both rows hold the same ten texts in the order the test reads them; the failure notice
    // includes the "port taken" message the test emits.
    QTest::newRow("Chinese")
        << "zh-CN"
        << QStringList{"托凡",
                       "设置",
                       "发起共享",
                       "加入共享",
                       "加入",
                       "URL不能为空",
                       "没有打开的共享窗口，文件未发送",
                       "文件静态部署未能启动：port taken",
                       "开启后可通过本机IP地址+8000浏览文件",
                       "当前窗口可通过以下url加入，也可以使用浏览器直接打开以下url，只有同局域网下的设备能打开喔~"};
    QTest::newRow("English") << "en-US"
                             << QStringList{"Tolvane",
                                            "Settings",
                                            "Start sharing",
                                            "Join sharing",
                                            "Join",
                                            "The URL cannot be empty",
                                            "No sharing window is open; the files were not sent",
                                            "File browsing could not start: port taken",
                                            "Browse this device's files at its IP address, port 8000",
                                            "Others join this window at the URL below, or open it in a browser; only "
                                            "devices on the same local network can reach it."};
}

// Installs the catalogue, then reads in order the title, the settings tooltip, the two cards'
// names, the join button, the toast from joining with an empty field, the no-window toast, the
// toast of an error notice, the server subtitle and the first message of a new chat window.
void TestGuiApp::textsInTheChosenLanguage()
{
    QFETCH(QString, language);
    QFETCH(QStringList, texts);
    // Installing must give a non-empty result, the same check main makes.
    QVERIFY(!language::install({language}).isEmpty());
    App app;
    QStringList seen;
    seen << app.window->windowTitle() << app.home()->settingsButton()->toolTip()
         << app.home()->createCard()->accessibleName() << app.home()->joinCard()->accessibleName();

    QTest::mouseClick(app.home()->joinCard(), Qt::LeftButton);
    auto* dialog = app.top<JoinChat>();
    QVERIFY(dialog);
    seen << dialog->joinButton()->text();
    QTest::mouseClick(dialog->joinButton(), Qt::LeftButton);
    seen << app.lastToast();
    dialog->dismiss();
    QTRY_COMPARE(app.top<HomePage>(), app.home());
    // Waits past the double-click interval so the next click on the home page stands alone.
    QTest::qWait(QApplication::doubleClickInterval());

    SendChannel channel(app.navigator());
    // No chat window is open, so the call yields the no-window toast.
    channel.handle(SendChannel::sendFileMethod, QStringLiteral("file:///nowhere"));
    seen << app.lastToast();
    // An error notice from the fileSystemServer source must become a toast of the failure prefix
    // followed by its message.
    Q_EMIT app.services->notice(
        {Notice::Severity::Error, QStringLiteral("port taken"), QStringLiteral("fileSystemServer"), {}, -1});
    seen << app.lastToast();
    SettingPage* settings = app.openSettings();
    seen << settings->serverItem()->subtitle()->text();
    app.navigator()->back();
    QTRY_COMPARE(app.top<HomePage>(), app.home());
    QTest::qWait(QApplication::doubleClickInterval());

    app.navigator()->toNamed(TolvanePages::createChatRoute());
    ChatController* controller = app.navigator()->chatController();
    QSignalSpy opened(controller, &ChatController::opened);
    QVERIFY(opened.wait(5000));
    // The window's first message must be a text message; its content is the last text compared.
    const auto* first = dynamic_cast<const MessageTextInfo*>(controller->messageItems().first().message.get());
    QVERIFY(first);
    seen << first->content.value_or(QString());
    QCOMPARE(seen, texts);
}

// Runs after every test, so a changed language, platform override or installed SendChannel never
// reaches the next one.
void TestGuiApp::cleanup()
{
    // Every other test reads the texts as written, in Chinese.
    language::install({QStringLiteral("zh-CN")});
    setPlatformOverride(std::nullopt);
    SendChannel::install(nullptr);
}

// Outside a private network namespace the binary re-executes itself in one and returns that
// result. Inside, loopback comes up and the veth pair gets the mobile address on one end and the
// LAN address on the other, each /24. Any failure, or a failed language install, returns 1 before
// any test runs.
int main(int argc, char** argv)
{
    if (!test::inPrivateNetworkNamespace())
        return test::reexecInOwnNamespace(argv);
    QApplication app(argc, argv);
    if (!test::setUpLoopback() || !test::addVethPair("tva", mobileAddress + "/24", "tvb", lanAddress + "/24"))
        return 1;
    // The screens' texts as written, whatever the locale of the machine running the tests.
    if (language::install({QStringLiteral("zh-CN")}).isEmpty())
        return 1;
    TestGuiApp tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_gui_app.moc"
