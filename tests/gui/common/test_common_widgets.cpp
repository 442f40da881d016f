/*
 * Qt Test cases for the shared GUI pieces: screen scaling through `ScreenAdapter`, `w` and
 * `Dimens`, the icon and card buttons, page navigation on a `PageStack`, toasts, image blur and
 * haptic feedback. `ScreenAdapter`, the platform override and the haptic handler are process-wide,
 * so a value set in one test is still there in the next. `cleanup` clears the override and the
 * handler after every test, but the scale stays until some later `init`. Navigation and toast
 * tests build a `Shell`, a toast host wrapped around a page stack, so that pages and toasts have a
 * real parent.
 */
#include "dimens.h"
#include "haptic_feedback.h"
#include "page_stack.h"
#include "platform.h"
#include "screen_adapter.h"
#include "toast.h"
#include "vo_card_button.h"
#include "vo_icon_button.h"
#include "vo_navigator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFuture>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace tolvane;

namespace {

// Sends the event straight to the widget with `sendEvent` instead of using `QTest`, so a test can
// replay an exact sequence such as press, release, press, double click, release. The button is
// always `LeftButton`, while `buttons` carries the held state, which is `NoButton` for a release.
void sendMouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(pos), widget->mapToGlobal(QPointF(pos)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// A page with two inputs, so focus has somewhere to go.
QWidget* pageWithInputs(const QString& name)
{
    // The page has no parent; it belongs to the caller until it is pushed.
    auto* page = new QWidget;
    page->setObjectName(name);
    auto* layout = new QVBoxLayout(page);
    for (int i = 0; i < 2; ++i) {
        auto* input = new QLineEdit(page);
        input->setObjectName(name + QString::number(i));
        layout->addWidget(input);
    }
    return page;
}

// The root of the program in small: the toast host around a page stack.
struct Shell {
    // `host` takes the stack, so `stack` must be declared before `host`, because members are built
    // in declaration order. The width of 414 is the width the toast test checks against, as 414
    // less 48.
    Shell()
        : stack(new PageStack)
        , host(stack)
    {
        host.resize(414, 800);
        host.show();
    }
    PageStack* stack;
    VoToastNew host;
};

} // namespace

// Qt Test runs the private slots in the order they are declared, and the first test relies on
// that.
class TestCommonWidgets : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs first: nothing has set the scale yet and no toast host exists.
    void scaleIsOneBeforeInit();
    void toastWithoutHostIsLoggedNotThrown();
    void scaleFollowsTheScreen_data();
    void scaleFollowsTheScreen();
    void scaleIsMeasuredOnTheWindow();
    void designWidthFollowsTheWindowShape();
    void iconButtonIs48AtScaleOneAndUsableByKeyboard();
    void pushVoidPutsThePageOnTheStack();
    void pushVoidWithoutAStackOpensAWindow();
    void overlaysKeepThePageBelowVisible();
    void tabStaysWithinTheTopEntryAndFocusReturnsOnPop();
    void backKeepsTheBottomPage();
    void toastsStackAboveAPushedPageAndLeaveAfterTheirTime();
    void blurSpreadsAnEdgeAndKeepsAFlatImage();
    void cardButtonTapSinksAndVibratesTwice();
    void cardButtonSlideOffCancels();
    void cardButtonDoubleClickTapsOnce();
    void cardButtonWithoutOnTapDoesNotReact();
    void cardButtonAnswersTheKeyboard();
    void cleanup();
};

void TestCommonWidgets::scaleIsOneBeforeInit()
{
    // Passes only because no earlier test has called `init`; later tests leave their scale in the
    // singleton.
    QCOMPARE(w(10), 10.0);
}

// Nothing to show the toast in: a log line and false, never an exception.
void TestCommonWidgets::toastWithoutHostIsLoggedNotThrown()
{
    // Marks the warning that matches this pattern as expected. Without that, a call with no host
    // alive would show the warning as unexpected output.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("使用祖先节点兄弟")));
    QVERIFY(!showToast(QStringLiteral("你好")));
}

// The rows show how scale is chosen. For the phone, 1176 / 3 gives 392 logical px, then 392 / 414.
// For the tablet, 1600 / 2 gives 800 and 2560 / 2 gives 1280, and the expected scale is the fixed
// 1.2. Landscape expects the same value as portrait. At 500 by 1000 and ratio 1 the phone rule,
// 500 / 414, is still expected. On Linux the scale stays 1.0.
void TestCommonWidgets::scaleFollowsTheScreen_data()
{
    QTest::addColumn<int>("platform");
    QTest::addColumn<QSizeF>("physical");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<double>("scale");
    const int android = int(Platform::Android);
    QTest::newRow("phone portrait") << android << QSizeF(1176, 2400) << 3.0 << 392.0 / 414.0;
    QTest::newRow("tablet portrait") << android << QSizeF(1600, 2560) << 2.0 << 1.2;
    QTest::newRow("tablet landscape") << android << QSizeF(2560, 1600) << 2.0 << 1.2;
    QTest::newRow("longer side exactly 1000") << android << QSizeF(500, 1000) << 1.0 << 500.0 / 414.0;
    QTest::newRow("desktop") << int(Platform::Linux) << QSizeF(3000, 900) << 1.5 << 1.0;
}

void TestCommonWidgets::scaleFollowsTheScreen()
{
    QFETCH(int, platform);
    QFETCH(QSizeF, physical);
    QFETCH(double, ratio);
    QFETCH(double, scale);
    setPlatformOverride(Platform(platform));
    ScreenAdapter::instance().init(414, physical, ratio);
    // `w`, `gap_dp12` and `setWidth` are all expected to multiply by the same scale. The
    // comparisons use a tolerance because the expected values are fractions.
    QVERIFY(qAbs(ScreenAdapter::instance().scale() - scale) < 1e-9);
    QVERIFY(qAbs(w(12) - 12 * scale) < 1e-9);
    QVERIFY(qAbs(Dimens::gap_dp12() - 12 * scale) < 1e-9);
    QVERIFY(qAbs(Dimens::setWidth(68) - 68 * scale) < 1e-9);
}

// The window, not the primary screen: a phone-sized window on a large screen.
void TestCommonWidgets::scaleIsMeasuredOnTheWindow()
{
    setPlatformOverride(Platform::Android);
    QWidget window;
    window.resize(392, 800);
    ScreenAdapter::instance().init(414, &window);
    // With a 392-wide window the scale is 392 / 414 ≈ 0.94686, so the 12 px gap becomes about
    // 11.3623.
    QVERIFY(qAbs(ScreenAdapter::instance().scale() - 392.0 / 414.0) < 1e-9);
    QVERIFY(qAbs(Dimens::gap_dp12() - 11.3623) < 1e-3);
    // The same window on Linux must give scale 1.0, so `font_sp14` stays at 14.
    setPlatformOverride(Platform::Linux);
    ScreenAdapter::instance().init(414, &window);
    QCOMPARE(ScreenAdapter::instance().scale(), 1.0);
    QCOMPARE(Dimens::font_sp14(), 14.0);
}

void TestCommonWidgets::designWidthFollowsTheWindowShape()
{
    // Portrait gives 414, landscape gives 896, and a square window counts as portrait.
    QCOMPARE(ScreenAdapter::designWidthFor(QSizeF(414, 800)), 414.0);
    QCOMPARE(ScreenAdapter::designWidthFor(QSizeF(800, 414)), 896.0);
    QCOMPARE(ScreenAdapter::designWidthFor(QSizeF(500, 500)), 414.0);
}

void TestCommonWidgets::iconButtonIs48AtScaleOneAndUsableByKeyboard()
{
    // Linux at scale one keeps sizes unscaled, so the button's 48 px can be compared directly.
    setPlatformOverride(Platform::Linux);
    ScreenAdapter::instance().init(414, QSizeF(800, 600), 1);
    int taps = 0;
    QWidget window;
    auto* other = new QLineEdit(&window);
    // The text is given with an empty icon, and the test expects it as both the tooltip and the
    // accessible name.
    auto* button = new VoIconButton(
        QIcon(), QStringLiteral("设置"), [&taps] { ++taps; }, &window);
    button->move(0, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(button->size(), QSize(48, 48));
    QCOMPARE(button->toolTip(), QStringLiteral("设置"));
    QCOMPARE(button->accessibleName(), QStringLiteral("设置"));
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(taps, 1);

    // The line edit is first in the tab chain, so Tab should land on the button. `QTRY` waits for
    // the focus change.
    other->setFocus();
    QTest::keyClick(other, Qt::Key_Tab);
    QTRY_VERIFY(button->hasFocus());
    // Return is checked with `QTRY`, so its tap may arrive later. Space is checked right away.
    QTest::keyClick(button, Qt::Key_Return);
    QTRY_COMPARE(taps, 2);
    QTest::keyClick(button, Qt::Key_Space);
    QCOMPARE(taps, 3);
}

void TestCommonWidgets::pushVoidPutsThePageOnTheStack()
{
    Shell shell;
    auto* bottom = new QWidget;
    shell.stack->push(bottom);
    auto* page = new QWidget;
    // The navigator is built from `bottom`, a page already on the stack. The page is expected to
    // join that stack, fill it and hide `bottom`. The future stays unfinished until the page is
    // popped.
    QFuture<void> closed = VoNavigator(bottom).pushVoid(page);
    QCOMPARE(page->parentWidget(), shell.stack);
    QVERIFY(!page->isWindow());
    QCOMPARE(shell.stack->top(), page);
    QCOMPARE(page->geometry(), shell.stack->rect());
    QVERIFY(page->isVisible());
    QVERIFY(!bottom->isVisible());
    QVERIFY(!closed.isFinished());

    // A guarded pointer shows when the page is deleted, without touching freed memory.
    QPointer<QWidget> gone = page;
    VoNavigator::pop(page);
    // The future is finished as soon as `pop` returns, while deletion waits for the fade.
    QVERIFY(closed.isFinished());
    QCOMPARE(shell.stack->top(), bottom);
    QVERIFY(bottom->isVisible());
    // Deleted once it has faded out.
    QTRY_VERIFY(gone.isNull());
}

void TestCommonWidgets::pushVoidWithoutAStackOpensAWindow()
{
    // `host` is on no page stack, so the pushed page becomes its own window, sized like `host`.
    // The future is awaited with `QTRY` here.
    QWidget host;
    host.resize(400, 700);
    host.show();
    auto* page = new QWidget;
    QFuture<void> closed = VoNavigator(&host).pushVoid(page);
    QVERIFY(page->isWindow());
    QVERIFY(page->isVisible());
    QCOMPARE(page->size(), host.size());
    VoNavigator::pop(page);
    QTRY_VERIFY(closed.isFinished());
}

void TestCommonWidgets::overlaysKeepThePageBelowVisible()
{
    Shell shell;
    auto* home = new QWidget;
    auto* page = new QWidget;
    auto* dialog = new QWidget;
    shell.stack->push(home);
    // An overlay leaves the page below it visible, unlike a normal push.
    shell.stack->push(dialog, PageStack::Kind::Overlay);
    QVERIFY(home->isVisible());
    QVERIFY(dialog->isVisible());
    QCOMPARE(shell.stack->kindOf(dialog), PageStack::Kind::Overlay);

    // A page over the dialog covers both; its pop shows them again.
    shell.stack->push(page);
    QVERIFY(!home->isVisible());
    QVERIFY(!dialog->isVisible());
    QVERIFY(shell.stack->pop(page));
    QVERIFY(home->isVisible());
    QVERIFY(dialog->isVisible());

    // A page its owner deletes leaves the stack too.
    QSignalSpy removed(shell.stack, &PageStack::removed);
    // Deleting a page from outside must emit `removed` once and drop it from `pages`.
    delete dialog;
    QCOMPARE(removed.count(), 1);
    QCOMPARE(shell.stack->pages(), QList<QWidget*>{home});
}

void TestCommonWidgets::tabStaysWithinTheTopEntryAndFocusReturnsOnPop()
{
    Shell shell;
    // The window must be exposed and active, or focus changes would not happen.
    QVERIFY(QTest::qWaitForWindowExposed(&shell.host));
    shell.host.activateWindow();
    QWidget* home = pageWithInputs(QStringLiteral("home"));
    shell.stack->push(home);
    auto* second = home->findChild<QLineEdit*>(QStringLiteral("home1"));
    // Focus is put on the second input so the test can check that it comes back there.
    second->setFocus();
    QTRY_VERIFY(second->hasFocus());

    QWidget* dialog = pageWithInputs(QStringLiteral("dialog"));
    shell.stack->push(dialog, PageStack::Kind::Overlay);
    auto* first = dialog->findChild<QLineEdit*>(QStringLiteral("dialog0"));
    QTRY_VERIFY(first->hasFocus());
    // Four Tabs over two inputs wrap around twice. Each step must stay inside the overlay.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY2(dialog->isAncestorOf(QApplication::focusWidget()), "Tab left the dialog");
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QVERIFY(dialog->isAncestorOf(QApplication::focusWidget()));

    // After the pop, focus must return to the input that held it before the overlay.
    QVERIFY(shell.stack->pop(dialog));
    QTRY_VERIFY(second->hasFocus());
}

void TestCommonWidgets::backKeepsTheBottomPage()
{
    Shell shell;
    auto* home = new QWidget;
    shell.stack->push(home);
    // With one page, `back` refuses and returns false. With two, it pops the top and returns true.
    QVERIFY(!shell.stack->back());
    shell.stack->push(new QWidget);
    QVERIFY(shell.stack->back());
    QCOMPARE(shell.stack->top(), home);
}

void TestCommonWidgets::toastsStackAboveAPushedPageAndLeaveAfterTheirTime()
{
    Shell shell;
    shell.stack->push(new QWidget);
    auto* page = new QLabel(QStringLiteral("page"));
    // Toasts are shown while a page pushed through the navigator is on top, to prove they paint
    // above it.
    VoNavigator(shell.stack).pushVoid(page);

    QElapsedTimer clock;
    clock.start();
    QVERIFY(showToast(QStringLiteral("第一")));
    // The 400 ms gap makes the first toast expire while the second is still showing.
    QTest::qWait(400);
    QVERIFY(showToast(QStringLiteral("第二")));
    const qint64 secondShown = clock.elapsed();
    QList<VoToast*> toasts = shell.host.toasts();
    QCOMPARE(toasts.size(), 2);
    QCOMPARE(toasts.at(0)->message(), QStringLiteral("第一"));
    QCOMPARE(toasts.at(1)->message(), QStringLiteral("第二"));

    // At the top, full width less the sides, above every page: later children of the
    // host paint over the stack, the newest toast last of all.
    const QList<QObject*> order = shell.host.children();
    QVERIFY(order.indexOf(shell.stack) < order.indexOf(toasts.at(0)));
    QVERIFY(order.indexOf(toasts.at(0)) < order.indexOf(toasts.at(1)));
    // Expected geometry is 48 from the top and 24 in from each side, so the width is 414 − 48 =
    // 366.
    QCOMPARE(toasts.at(1)->geometry().top(), 48);
    QCOMPARE(toasts.at(1)->geometry().left(), 24);
    QCOMPARE(toasts.at(1)->width(), 414 - 48);
    QVERIFY(toasts.at(1)->isVisible());
    // Mouse events pass through the toast to the page below.
    QVERIFY(toasts.at(1)->testAttribute(Qt::WA_TransparentForMouseEvents));

    // The 3000 ms timeout allows for `displayMs` plus the fade. The older toast must leave first.
    QTRY_COMPARE_WITH_TIMEOUT(shell.host.toasts().size(), 1, 3000);
    QVERIFY(clock.elapsed() >= VoToast::displayMs);
    QCOMPARE(shell.host.toasts().first()->message(), QStringLiteral("第二"));
    QTRY_COMPARE_WITH_TIMEOUT(shell.host.toasts().size(), 0, 3000);
    QVERIFY(clock.elapsed() - secondShown >= VoToast::displayMs);
}

void TestCommonWidgets::blurSpreadsAnEdgeAndKeepsAFlatImage()
{
    // Left half white, right half black from x = 20, so the edge lies between x = 19 and 20.
    QImage edge(40, 10, QImage::Format_ARGB32_Premultiplied);
    edge.fill(Qt::white);
    for (int y = 0; y < 10; ++y)
        for (int x = 20; x < 40; ++x)
            edge.setPixel(x, y, qRgb(0, 0, 0));
    const QImage soft = blurred(edge, 3);
    const int left = qRed(soft.pixel(18, 5));
    const int right = qRed(soft.pixel(21, 5));
    // With radius 3, x = 18 must be grey but lighter than x = 21, and x = 21 must no longer be
    // pure black.
    QVERIFY2(left < 255 && left > right && right > 0, "the edge should turn into a gradient");
    // Points at least 17 px from the edge keep their colour. x = 37, only 2 px from the image
    // border, must stay black, so the border adds no outside colour.
    QCOMPARE(qRed(soft.pixel(2, 5)), 255);
    QCOMPARE(qRed(soft.pixel(37, 5)), 0);

    QImage flat(16, 16, QImage::Format_ARGB32_Premultiplied);
    flat.fill(qRgb(90, 120, 200));
    // A single-colour image must come back unchanged exactly, with no darkening at the borders and
    // no rounding drift.
    QCOMPARE(blurred(flat, 3), flat);
}

void TestCommonWidgets::cardButtonTapSinksAndVibratesTwice()
{
    int vibrations = 0;
    // The handler captures a local by reference, and `cleanup` clears it before that local is
    // gone.
    HapticFeedback::setHandler([&vibrations] { ++vibrations; });
    int taps = 0;
    VoCardButton card(new QLabel(QStringLiteral("发起共享")), [&taps] { ++taps; }, {Qt::magenta});
    card.resize(166, 216);
    card.show();
    const QPoint centre = card.rect().center();
    sendMouse(&card, QEvent::MouseButtonPress, centre, Qt::LeftButton);
    // The press alone triggers one vibration, and `pressValue` then animates up to 1.
    QCOMPARE(vibrations, 1);
    QTRY_COMPARE(card.pressValue(), 1.0);
    // Pressed: 98 % of its size, centred.
    QVERIFY(qAbs(card.child()->width() - (166 - 16) * 0.98) <= 1);
    QCOMPARE(card.child()->geometry().center(), card.rect().center());
    // Releasing inside the card fires the tap, vibrates a second time and animates back to 0.
    sendMouse(&card, QEvent::MouseButtonRelease, centre, Qt::NoButton);
    QCOMPARE(taps, 1);
    QCOMPARE(vibrations, 2);
    QTRY_COMPARE(card.pressValue(), 0.0);
}

void TestCommonWidgets::cardButtonSlideOffCancels()
{
    int vibrations = 0;
    HapticFeedback::setHandler([&vibrations] { ++vibrations; });
    int taps = 0;
    QWidget window;
    auto* card = new VoCardButton(
        new QLabel, [&taps] { ++taps; }, {Qt::magenta}, &window);
    card->resize(166, 216);
    // The window is wider than the card, so the moves up to x = 260 pass beyond the card's 166 px
    // width while still inside the window.
    window.resize(400, 400);
    window.show();
    sendMouse(card, QEvent::MouseButtonPress, QPoint(80, 100), Qt::LeftButton);
    QTRY_COMPARE(card->pressValue(), 1.0);
    for (int x = 80; x <= 260; x += 20)
        sendMouse(card, QEvent::MouseMove, QPoint(x, 100), Qt::LeftButton);
    sendMouse(card, QEvent::MouseButtonRelease, QPoint(260, 100), Qt::NoButton);
    // Releasing outside the card cancels it: there is no tap, and the cancel itself vibrates once.
    QCOMPARE(taps, 0);
    QCOMPARE(vibrations, 2); // down, and the cancel
    QTRY_COMPARE(card->pressValue(), 0.0);
}

// What a window system delivers for a double click: press, release, press, double
// click, release. One tap, one window.
void TestCommonWidgets::cardButtonDoubleClickTapsOnce()
{
    int taps = 0;
    VoCardButton card(new QLabel, [&taps] { ++taps; }, {Qt::magenta});
    card.resize(166, 216);
    card.show();
    const QPoint at = card.rect().center();
    sendMouse(&card, QEvent::MouseButtonPress, at, Qt::LeftButton);
    sendMouse(&card, QEvent::MouseButtonRelease, at, Qt::NoButton);
    sendMouse(&card, QEvent::MouseButtonPress, at, Qt::LeftButton);
    sendMouse(&card, QEvent::MouseButtonDblClick, at, Qt::LeftButton);
    sendMouse(&card, QEvent::MouseButtonRelease, at, Qt::NoButton);
    // Press and double click together give one tap, not two.
    QCOMPARE(taps, 1);
    // A deliberate second tap later counts.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    sendMouse(&card, QEvent::MouseButtonPress, at, Qt::LeftButton);
    sendMouse(&card, QEvent::MouseButtonRelease, at, Qt::NoButton);
    QCOMPARE(taps, 2);
}

void TestCommonWidgets::cardButtonWithoutOnTapDoesNotReact()
{
    int vibrations = 0;
    HapticFeedback::setHandler([&vibrations] { ++vibrations; });
    // An empty tap callback leaves the card inert: no press animation, no vibration and no
    // keyboard focus.
    VoCardButton card(new QLabel, {}, {Qt::magenta});
    card.resize(166, 216);
    card.show();
    sendMouse(&card, QEvent::MouseButtonPress, card.rect().center(), Qt::LeftButton);
    // Twice `pressMs` is long enough for any press animation to have finished, so a value of 0
    // proves none started.
    QTest::qWait(VoCardButton::pressMs * 2);
    QCOMPARE(card.pressValue(), 0.0);
    sendMouse(&card, QEvent::MouseButtonRelease, card.rect().center(), Qt::NoButton);
    QCOMPARE(vibrations, 0);
    QCOMPARE(card.focusPolicy(), Qt::NoFocus);
}

void TestCommonWidgets::cardButtonAnswersTheKeyboard()
{
    int taps = 0;
    VoCardButton card(new QLabel, [&taps] { ++taps; }, {Qt::magenta});
    card.resize(166, 216);
    card.show();
    // A card with a tap callback is expected to accept tab focus. Return then taps it, which may
    // happen later, hence `QTRY`.
    QVERIFY(card.focusPolicy() & Qt::TabFocus);
    QTest::keyClick(&card, Qt::Key_Return);
    QTRY_COMPARE(taps, 1);
}

// Runs after every test. It clears the platform override and the haptic handler, whose lambda
// holds a reference to a local of the finished test.
void TestCommonWidgets::cleanup()
{
    setPlatformOverride(std::nullopt);
    HapticFeedback::setHandler({});
}

// Builds the `QApplication` that the widgets need and runs the slots. The `.moc` include is needed
// because this `Q_OBJECT` class is defined in a `.cpp` file.
QTEST_MAIN(TestCommonWidgets)
#include "test_common_widgets.moc"
