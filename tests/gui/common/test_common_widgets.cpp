#include "platform.h"
#include "screen_adapter.h"
#include "vo_icon_button.h"
#include "vo_navigator.h"

#include <QApplication>
#include <QFuture>
#include <QTest>

using namespace tolvane;

class TestCommonWidgets : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs first: nothing has set the scale yet.
    void scaleIsOneBeforeInit();
    void scaleFollowsTheScreen_data();
    void scaleFollowsTheScreen();
    void iconButtonIs48AtScaleOne();
    void pushVoidCompletesWhenThePageCloses();
    void cleanup();
};

void TestCommonWidgets::scaleIsOneBeforeInit()
{
    QCOMPARE(w(10), 10.0);
}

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
    QVERIFY(qAbs(ScreenAdapter::instance().scale() - scale) < 1e-9);
    QVERIFY(qAbs(w(12) - 12 * scale) < 1e-9);
}

void TestCommonWidgets::iconButtonIs48AtScaleOne()
{
    setPlatformOverride(Platform::Linux);
    ScreenAdapter::instance().init(414, QSizeF(800, 600), 1);
    int taps = 0;
    VoIconButton button(QIcon(), [&taps] { ++taps; });
    QCOMPARE(button.size(), QSize(48, 48));
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(taps, 1);
}

void TestCommonWidgets::pushVoidCompletesWhenThePageCloses()
{
    QWidget host;
    host.resize(400, 700);
    host.show();
    auto* page = new QWidget;
    QFuture<void> closed = VoNavigator(&host).pushVoid(page);
    QVERIFY(page->isVisible());
    QCOMPARE(page->size(), host.size());
    QVERIFY(!closed.isFinished());
    VoNavigator::pop(page);
    QVERIFY(QTest::qWaitFor([&] { return closed.isFinished(); }, 2000));
}

void TestCommonWidgets::cleanup()
{
    setPlatformOverride(std::nullopt);
}

QTEST_MAIN(TestCommonWidgets)
#include "test_common_widgets.moc"
