// The QR scanner and the picture-file scan, driven offscreen with the real services in a
// network namespace of the test's own. QR pictures are made with the program's own
// encoder and go through the decoder as camera frames of several layouts.
#include "app/app_navigator.h"
#include "app/app_pages.h"
#include "app/services.h"
#include "app/tolvane.h"
#include "controller/chat_controller.h"
#include "controller/message_list_model.h"
#include "netns_support.h"
#include "page_stack.h"
#include "pages/home_page.h"
#include "pages/qrscan_page.h"
#include "platform.h"
#include "platform_util.h"
#include "test_support.h"
#include "toast.h"
#include "utils/qr_decoder.h"
#include "utils/scan_util.h"
#include "vo_icon_button.h"
#include "widgets/qr_code_view.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>
#include <cstring>
#include <memory>

using namespace tolvane;
using namespace tolvane::gui;

namespace {

// The address main gives the "tsb" end of the veth pair. initTestCase checks that the program sees
// it, and the window codes and expected log lines are built from it.
const QString lanAddress = QStringLiteral("192.168.78.20");

// A QR code of text, black on white, `scale` pixels a module, with a quiet zone.
QImage qrPicture(const QString& text, int scale = 6, QSize canvas = {})
{
    // encodeQr gives a square module matrix. Only matrix.width and matrix.at(x, y) are used, with
    // a true module painted black.
    const QrMatrix matrix = encodeQr(text);
    // The painted square holds the matrix plus a 4-module margin on each side. A 25-module matrix
    // at scale 6 would give (25 + 8) * 6 = 198 pixels.
    const int side = (matrix.width + 8) * scale;
    // Without a valid canvas the image is exactly the code square. With one, such as 640x480, the
    // code sits centred on a white field.
    QImage image(canvas.isValid() ? canvas : QSize(side, side), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Centres the square on the canvas, then steps in past the 4-module margin. For a 29-module
    // matrix at scale 5 on 640x480, side is 185 and origin is ((640 - 185) / 2 + 20, (480 - 185) /
    // 2 + 20) = (247, 167).
    const QPoint origin((image.width() - side) / 2 + 4 * scale, (image.height() - side) / 2 + 4 * scale);
    for (int y = 0; y < matrix.width; ++y) {
        for (int x = 0; x < matrix.width; ++x) {
            // Each set module becomes one scale-by-scale black block at its grid position. Unset
            // modules stay the white fill.
            if (matrix.at(x, y))
                painter.fillRect(origin.x() + x * scale, origin.y() + y * scale, scale, scale, Qt::black);
        }
    }
    // The painter still refers to the image here. The QImage copy it returns is shared by
    // reference counting.
    return image;
}

// The picture as a camera frame in `format`: luma from the picture's grey, flat chroma.
QVideoFrame frameOf(const QImage& picture, QVideoFrameFormat::PixelFormat format)
{
    // Both conversions are made up front. The grey copy feeds luma for YUV layouts, and the ARGB
    // copy feeds the two 32-bit RGB layouts.
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    // The frame takes the picture's size. For every layout, a decoder reading only the luma or RGB
    // data sees the same pixels as the source picture.
    QVideoFrame frame(QVideoFrameFormat(picture.size(), format));
    // A frame that cannot be mapped comes back as an empty QVideoFrame. framesOfEveryLayoutAreRead
    // catches this with frame.isValid().
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    const int width = picture.width();
    const int height = picture.height();
    // Packed layouts (YUYV, UYVY, XRGB8888, BGRA8888) and Y8 have one plane. NV12 has two and
    // YUV420P three, so only those reach the chroma branch.
    for (int plane = 0; plane < frame.planeCount(); ++plane) {
        // Rows are addressed by the plane's own stride. Any padding past the written bytes is left
        // as the mapping gave it.
        const int stride = frame.bytesPerLine(plane);
        uchar* bits = frame.bits(plane);
        if (plane > 0) {
            // Every chroma plane is filled with 128 throughout. This puts no colour on top of the
            // luma, so the frame stays grey.
            std::memset(bits, 128, size_t(frame.mappedBytes(plane)));
            continue;
        }
        for (int y = 0; y < height; ++y) {
            uchar* row = bits + qsizetype(y) * stride;
            const uchar* luma = grey.constScanLine(y);
            switch (format) {
            case QVideoFrameFormat::Format_YUYV:
                // YUYV packs two bytes per pixel, luma first. A 640-pixel row therefore fills 1280
                // bytes.
                for (int x = 0; x < width; ++x) {
                    row[2 * x] = luma[x];
                    row[2 * x + 1] = 128;
                }
                break;
            case QVideoFrameFormat::Format_UYVY:
                for (int x = 0; x < width; ++x) {
                    // UYVY is the same pairing with the order swapped: chroma byte first, then
                    // luma.
                    row[2 * x] = 128;
                    row[2 * x + 1] = luma[x];
                }
                break;
            case QVideoFrameFormat::Format_XRGB8888:
            case QVideoFrameFormat::Format_BGRA8888: {
                const QRgb* rgb = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
                for (int x = 0; x < width; ++x) {
                    // Both 32-bit layouts read the same ARGB row. This flag only chooses the byte
                    // order written below.
                    const bool xrgb = format == QVideoFrameFormat::Format_XRGB8888;
                    uchar* px = row + 4 * x;
                    const uchar r = uchar(qRed(rgb[x])), g = uchar(qGreen(rgb[x])), b = uchar(qBlue(rgb[x]));
                    if (xrgb) {
                        // XRGB8888 byte order: an opaque filler byte, then red, green, blue.
                        px[0] = 0xFF, px[1] = r, px[2] = g, px[3] = b;
                    } else {
                        // BGRA8888 byte order: blue, green, red, then an opaque alpha byte.
                        px[0] = b, px[1] = g, px[2] = r, px[3] = 0xFF;
                    }
                }
                break;
            }
            default: // planar and semi-planar YUV: the first plane is the luma
                // Copies exactly `width` bytes of grey. This relies on the first plane being one
                // byte per pixel, as it is for Y8, NV12 and YUV420P.
                std::memcpy(row, luma, size_t(width));
            }
        }
    }
    // Unmapping releases the write mapping before the frame is handed to a sink or the decoder.
    frame.unmap();
    return frame;
}

// One full running program per test, with the window shown, its file system rooted in a temporary
// directory, and discovery on a UDP port taken from the test support.
struct App {
    App()
    {
        ServicesOptions options;
        options.fileSystemRoot = root.path();
        options.fsPort = 0;
        options.sharePort = 0;
        options.chatPort = 0;
        options.discoveryPort = test::freeUdpPort();
        services = std::make_unique<Services>(options);
        // The window is built on the Services object, which it receives only as a raw pointer. The
        // services stay owned here.
        window = std::make_unique<Tolvane>(services.get());
        window->show();
        window->start();
        services->start();
    }
    ~App()
    {
        // The window is reset before the Services it was constructed with. `root` is declared
        // first, so it is destroyed last and the file-system root outlives both.
        window.reset();
        services.reset();
    }

    AppNavigator* navigator() const { return window->navigator(); }
    PageStack* stack() const { return window->stack(); }
    // The first page on the stack is searched for the HomePage. The tests rely on the stack
    // starting from the home page.
    HomePage* home() const { return stack()->pages().first()->findChild<HomePage*>(); }
    template <typename T> T* top() const
    {
        QWidget* page = stack()->top();
        // Null either when the stack is empty or when the top page holds no T. Tests use this to
        // wait for the scanner to appear and to go.
        return page ? page->findChild<T*>() : nullptr;
    }
    QStringList routes() const
    {
        QStringList names;
        // Reduces the navigator's active routes to their names, in stack order, so a whole
        // navigation state can be compared against a QStringList.
        for (const AppNavigator::ActiveRoute& route : navigator()->activeRoutes())
            names.append(route.route);
        return names;
    }
    QString lastToast() const
    {
        const QList<VoToast*> toasts = window->toastHost()->toasts();
        // Only the most recent toast is reported. An empty string means none was shown.
        return toasts.isEmpty() ? QString() : toasts.last()->message();
    }
    // Opens the scanner as the QR icon does and returns its page.
    QrScan* openScanner()
    {
        // The future is kept in `scan` so tests can wait for the whole scan flow to end, whether
        // it joins, rejects or is left.
        scan = ScanUtil::parseScan(navigator());
        // Gives the page up to 5000 ms to be pushed. Callers get null on timeout and fail their
        // QVERIFY.
        if (!QTest::qWaitFor([this] { return top<QrScan>() != nullptr; }, 5000))
            return nullptr;
        return top<QrScan>();
    }

    QTemporaryDir root;
    std::unique_ptr<Services> services;
    std::unique_ptr<Tolvane> window;
    QFuture<void> scan;
};

// Feeds the frame and waits until the scanner has read it. A code it takes closes the
// page, which may be gone by the time the wait looks again.
bool feed(QrScan* scanner, const QVideoFrame& frame)
{
    // Guarded pointer, because accepting a code can destroy the page while the wait below is still
    // polling.
    const QPointer<QrScan> page(scanner);
    // framesRead is the scanner's count of frames it has processed. Reading a new frame moves it
    // past `before`.
    const int before = scanner->framesRead();
    scanner->sink()->setVideoFrame(frame);
    // True as soon as the page is gone or has read one more frame. Either way the frame was
    // handled within 10 seconds.
    return QTest::qWaitFor([&] { return !page || page->framesRead() > before; }, 10000);
}

} // namespace

class TestScan : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void framesOfEveryLayoutAreRead_data();
    void framesOfEveryLayoutAreRead();
    void scannerWithoutCameraSaysSo();
    void theFirstCodeIsTheResultLaterOnesAreOnlyLogged();
    void holdingACodeJoinsOnce();
    void aCodeThatIsNoAddressJoinsNothing_data();
    void aCodeThatIsNoAddressJoinsNothing();
    void leavingTheScannerJoinsNothing();
    void pictureFileJoinsAWindowOfThisNetwork();
    void pictureFilesWithoutACode_data();
    void pictureFilesWithoutACode();
    void homeOffersThePictureScanOnDesktopsOnly();
    // Runs after every test function, so a platform override set in one test never carries into
    // the next.
    void cleanup();
};

void TestScan::initTestCase()
{
    // Confirms the veth setup in main is visible through the program's own address lookup. On
    // failure it prints every address found.
    QVERIFY2(PlatformUtil::localAddress().contains(lanAddress), qPrintable(PlatformUtil::localAddress().join(u' ')));
}

void TestScan::framesOfEveryLayoutAreRead_data()
{
    QTest::addColumn<QVideoFrameFormat::PixelFormat>("format");
    QTest::newRow("Y8") << QVideoFrameFormat::Format_Y8;
    QTest::newRow("NV12") << QVideoFrameFormat::Format_NV12;
    QTest::newRow("YUV420P") << QVideoFrameFormat::Format_YUV420P;
    QTest::newRow("YUYV") << QVideoFrameFormat::Format_YUYV;
    QTest::newRow("UYVY") << QVideoFrameFormat::Format_UYVY;
    QTest::newRow("XRGB8888") << QVideoFrameFormat::Format_XRGB8888;
    QTest::newRow("BGRA8888") << QVideoFrameFormat::Format_BGRA8888;
}

// A code in the middle of a camera-sized frame reads back as its text, whatever the
// frame's pixel layout.
void TestScan::framesOfEveryLayoutAreRead()
{
    QFETCH(QVideoFrameFormat::PixelFormat, format);
    // A plain http address with a port, the shape a window code has, placed on a camera-sized
    // frame.
    const QString text = QStringLiteral("http://192.168.1.20:7000");
    const QVideoFrame frame = frameOf(qrPicture(text, 5, QSize(640, 480)), format);
    QVERIFY(frame.isValid());
    // Whatever the layout, luminance must give back a full 640x480 grey picture. For packed
    // layouts, bytes per row are two or four times the width.
    const QImage grey = QrDecoder::luminance(frame);
    QCOMPARE(grey.size(), QSize(640, 480));
    QCOMPARE(QrDecoder::decodeOne(grey), text);
    // A frame without a code reads as nothing.
    QImage blank(640, 480, QImage::Format_RGB32);
    blank.fill(Qt::gray);
    // A flat grey frame holds no code, and decodeOne answers with an empty string rather than
    // failing.
    QCOMPARE(QrDecoder::decodeOne(QrDecoder::luminance(frameOf(blank, format))), QString());
}

void TestScan::scannerWithoutCameraSaysSo()
{
    // The test machine has no camera, so this exercises the scanner's fallback message and then
    // the frame path fed by hand.
    App app;
    QrScan* scanner = app.openScanner();
    QVERIFY(scanner);
    // This machine has no camera: the page says so instead of staying black.
    QTRY_VERIFY(scanner->message()->isVisible());
    QVERIFY(scanner->message()->text().contains(QStringLiteral("摄像头")));
    // A frame arriving (a camera plugged in late, or a test) shows the picture instead.
    QImage view(320, 240, QImage::Format_RGB32);
    view.fill(QColor(0x60, 0x70, 0x50));
    // A flat green-grey frame with no code. It should replace the message with the picture and
    // leave result() empty.
    QVERIFY(feed(scanner, frameOf(view, QVideoFrameFormat::Format_NV12)));
    QVERIFY(!scanner->message()->isVisible());
    QVERIFY(!scanner->result());
    // The picture, darkened around the cut-out, clear inside it.
    const QImage screen = scanner->grab().toImage();
    // The cut-out must be a non-empty square.
    const QRect hole = scanner->cutOut();
    QVERIFY(hole.width() > 0 && hole.width() == hole.height());
    const QColor inside = screen.pixelColor(hole.center());
    // The outside sample sits straight above the cut-out's centre, halfway between the widget's
    // top and the cut-out's top edge.
    const QColor outside = screen.pixelColor(hole.center().x(), hole.top() / 2);
    // The clear area must be more than 30 lightness units brighter than the darkened surround.
    // Both colour names are printed on failure.
    QVERIFY2(inside.lightness() > outside.lightness() + 30, qPrintable(inside.name() + outside.name()));
}

// The first code read is the result, once; codes read after it (the page is on its
// way out, frames still come in) are only logged.
void TestScan::theFirstCodeIsTheResultLaterOnesAreOnlyLogged()
{
    // Built standalone with Camera::None, so only frames fed by hand reach it and no navigator is
    // involved.
    QrScan scanner(QrScan::Camera::None);
    scanner.resize(414, 800);
    scanner.show();
    QSignalSpy scanned(&scanner, &QrScan::scanned);
    QSignalSpy read(&scanner, &QrScan::codeRead);
    const QString first = QStringLiteral("http://") + lanAddress + QStringLiteral(":7000");
    const QString second = QStringLiteral("http://192.168.78.99:7000");
    // Each read logs one critical "scanned" line, and each ignoreMessage consumes one. The first
    // code is read twice, so its pattern is listed twice.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("scanned \"http://192.168.78.20:7000\"")));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("scanned \"http://192.168.78.20:7000\"")));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("scanned \"http://192.168.78.99:7000\"")));
    const QImage firstCode = qrPicture(first, 5, QSize(640, 480));
    QVERIFY(feed(&scanner, frameOf(firstCode, QVideoFrameFormat::Format_NV12)));
    QVERIFY(feed(&scanner, frameOf(firstCode, QVideoFrameFormat::Format_NV12)));
    // A different code in another layout arrives after the result is set. It must still be read
    // and logged.
    QVERIFY(feed(&scanner, frameOf(qrPicture(second, 5, QSize(640, 480)), QVideoFrameFormat::Format_YUYV)));
    // Three reads (first, first again, second) but only one `scanned` signal, carrying the first
    // code.
    QCOMPARE(read.count(), 3);
    QCOMPARE(read.at(2).first().toString(), second);
    QCOMPARE(scanned.count(), 1);
    QCOMPARE(scanned.first().first().toString(), first);
    QCOMPARE(scanner.result().value_or(QString()), first);
}

// Holding a window's code before the camera, frame after frame, joins that window once.
void TestScan::holdingACodeJoinsOnce()
{
    App app;
    QrScan* scanner = app.openScanner();
    QVERIFY(scanner);
    QPointer<QrScan> page(scanner);
    const QString code = QStringLiteral("http://") + lanAddress + QStringLiteral(":7000");
    // The camera path logs the accepted code as a single info line, which the expected pattern
    // matches exactly.
    QTest::ignoreMessage(QtInfoMsg,
                         QRegularExpression(QStringLiteral("^cameraScanResult -> \"http://192.168.78.20:7000\"$")));
    const QImage picture = qrPicture(code, 5, QSize(640, 480));
    // Up to 50 frames, 10 ms apart, stopping as soon as the page is gone. This is enough for the
    // first read to close the scanner.
    for (int i = 0; i < 50 && page; ++i) {
        // A new frame each time, as from a camera (the sink drops a repeated one).
        page->sink()->setVideoFrame(frameOf(picture, QVideoFrameFormat::Format_NV12));
        QTest::qWait(10);
    }
    // Accepting the code must close the page and end the scan future.
    QTRY_VERIFY(!page);
    QTRY_VERIFY(app.scan.isFinished());
    // Exactly one join route above home, even though the same code may have been read more than
    // once before the page closed.
    QTRY_COMPARE(app.routes(), (QStringList{TolvanePages::home, TolvanePages::joinChatRoute(code)}));
    // The joined chat takes the scanned text unchanged as its server address.
    QCOMPARE(app.navigator()->chatController()->options().chatServerAddress, code);
}

void TestScan::aCodeThatIsNoAddressJoinsNothing_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("toast");
    // Rejected for its scheme, with the join dialog's scheme message.
    QTest::newRow("another scheme") << "ftp://192.168.78.20:7000"
                                    << "只支持以http://开头的地址";
    QTest::newRow("a sentence") << "hello there, this is no address"
                                << "地址格式不正确";
    // A full http address with a path fails the address check too, with the format message.
    QTest::newRow("a path") << "http://192.168.78.20:7000/files/a.txt"
                            << "地址格式不正确";
}

// A scanned code is checked like a typed address: one that is no window address is told
// in the join dialog's words, and nothing opens.
void TestScan::aCodeThatIsNoAddressJoinsNothing()
{
    QFETCH(QString, code);
    QFETCH(QString, toast);
    App app;
    QrScan* scanner = app.openScanner();
    QVERIFY(scanner);
    // Read and logged like any code. Only the address check afterwards turns it away.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^scanned ")));
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^cameraScanResult -> ")));
    // Scale 4 keeps even the longest of these texts inside the 640x480 frame.
    QVERIFY(feed(scanner, frameOf(qrPicture(code, 4, QSize(640, 480)), QVideoFrameFormat::Format_YUYV)));
    QTRY_COMPARE(app.lastToast(), toast);
    QTRY_COMPARE(app.routes(), QStringList{TolvanePages::home});
    // Rejection creates no chat controller at all, not one that fails later.
    QCOMPARE(app.navigator()->chatController(), nullptr);
}

void TestScan::leavingTheScannerJoinsNothing()
{
    App app;
    QrScan* scanner = app.openScanner();
    QVERIFY(scanner);
    // The back button closes the page, and the scan future ends without joining.
    QTest::mouseClick(scanner->backButton(), Qt::LeftButton);
    QTRY_VERIFY(app.scan.isFinished());
    QTRY_VERIFY(!app.top<QrScan>());
    QCOMPARE(app.routes(), QStringList{TolvanePages::home});
    // Escape leaves it too.
    scanner = app.openScanner();
    QVERIFY(scanner);
    QTest::keyClick(scanner, Qt::Key_Escape);
    QTRY_VERIFY(app.scan.isFinished());
    QCOMPARE(app.routes(), QStringList{TolvanePages::home});
}

// The picture chooser on the home page: the QR code a window shows, saved as a picture,
// joins that window, which answers.
void TestScan::pictureFileJoinsAWindowOfThisNetwork()
{
    App app;
    // Creating a chat starts a window whose message list carries its own QR address. That address
    // is the code to scan.
    QVERIFY(app.navigator()->toNamed(TolvanePages::createChatRoute()));
    ChatController* created = app.navigator()->chatController();
    QVERIFY(created);
    QString code;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const MessageListModel* model = created->model();
            for (int row = 0; row < model->rowCount(); ++row) {
                const QModelIndex index = model->index(row);
                if (index.data(MessageListModel::KindRole).value<MessageListModel::Kind>() ==
                        MessageListModel::Kind::Qr &&
                    index.data(MessageListModel::TextRole).toString().contains(lanAddress))
                    code = index.data(MessageListModel::TextRole).toString();
            }
            return !code.isEmpty();
        }(),
        10000);
    // The window goes; its server stays up for those who join.
    QVERIFY(app.navigator()->back());
    QTRY_COMPARE(app.routes(), QStringList{TolvanePages::home});

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("window code.png"));
    // Scale 8 with no canvas gives a picture exactly the size of the code and its margin. The file
    // name contains a space.
    QVERIFY(qrPicture(code, 8).save(path));
    app.home()->openImageScan();
    // openImageScan opens a QFileDialog as a child of the home page, found here.
    auto* dialog = app.home()->findChild<QFileDialog*>();
    QVERIFY(dialog);
    dialog->selectFile(path);
    // QFileDialog declares accept() protected. The call goes through QDialog's public accept(),
    // which still dispatches to the file dialog's override.
    static_cast<QDialog*>(dialog)->accept();

    // The file scan must lead to the same single join route as a camera scan of that code.
    QTRY_COMPARE_WITH_TIMEOUT(app.routes(), (QStringList{TolvanePages::home, TolvanePages::joinChatRoute(code)}),
                              10000);
    ChatController* joined = app.navigator()->chatController();
    QVERIFY(joined);
    QCOMPARE(joined->options().chatServerAddress, code);
    // Joining ends only when the controller reports a live connection to the window left running
    // above.
    QTRY_VERIFY_WITH_TIMEOUT(joined->connected(), 10000);
}

void TestScan::pictureFilesWithoutACode_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QString>("toast");
    // Each row names a failure kind and the toast text it must produce. The "missing" kind writes
    // no file at all.
    QTest::newRow("a photo without a code") << QByteArray("blank") << "图片里没有找到二维码";
    QTest::newRow("a text file") << QByteArray("text") << "无法读取这张图片";
    QTest::newRow("a missing file") << QByteArray("missing") << "找不到这个文件";
}

void TestScan::pictureFilesWithoutACode()
{
    QFETCH(QByteArray, kind);
    QFETCH(QString, toast);
    App app;
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("picture.png"));
    if (kind == "blank") {
        // A flat coloured picture that loads but holds no code.
        QImage blank(800, 600, QImage::Format_RGB32);
        blank.fill(QColor(0x88, 0xAA, 0xCC));
        QVERIFY(blank.save(path));
    } else if (kind == "text") {
        // Closed at the end of this block, so its bytes are on disk before the scan reads the
        // path.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture at all\n");
    }
    // Called directly rather than through the dialog. The future's bool is whether a join
    // happened.
    QFuture<bool> joined = ScanUtil::scanImageFile(app.navigator(), path);
    QTRY_VERIFY(joined.isFinished());
    // Every failure kind ends with false, one toast, and home as the only route.
    QVERIFY(!joined.result());
    QCOMPARE(app.lastToast(), toast);
    QCOMPARE(app.routes(), QStringList{TolvanePages::home});
}

void TestScan::homeOffersThePictureScanOnDesktopsOnly()
{
    {
        // In its own block so this desktop app is destroyed before the platform override changes
        // how the next one is built.
        App app;
        QVERIFY(app.home()->imageScanButton());
        QVERIFY(app.home()->imageScanButton()->isVisible());
        // No camera on this machine: no camera scanner on a desktop.
        QCOMPARE(app.home()->scanButton(), nullptr);
        QTest::mouseClick(app.home()->imageScanButton(), Qt::LeftButton);
        auto* dialog = app.home()->findChild<QFileDialog*>();
        QVERIFY(dialog);
        // Cancelling the chooser does nothing.
        dialog->reject();
        QCOMPARE(app.routes(), QStringList{TolvanePages::home});
    }
    // Set before the second App is built, so its home page is laid out for Android. cleanup clears
    // the override.
    setPlatformOverride(Platform::Android);
    App phone;
    // On Android there is no picture button, but there is a camera scanner even without a camera.
    QCOMPARE(phone.home()->imageScanButton(), nullptr);
    QVERIFY(phone.home()->scanButton());
    QTest::mouseClick(phone.home()->scanButton(), Qt::LeftButton);
    QTRY_VERIFY(phone.top<QrScan>());
    // Escape closes the scanner opened from the home button.
    QTest::keyClick(phone.top<QrScan>(), Qt::Key_Escape);
    QTRY_VERIFY(!phone.top<QrScan>());
}

void TestScan::cleanup()
{
    setPlatformOverride(std::nullopt);
}

int main(int argc, char** argv)
{
    // Outside a private network namespace, the test runs itself again inside one and returns that
    // run's result.
    if (!test::inPrivateNetworkNamespace())
        return test::reexecInOwnNamespace(argv);
    QApplication app(argc, argv);
    // Brings up loopback and a veth pair whose "tsb" end carries lanAddress/24. If either step
    // fails, the run exits with 1 before any test.
    if (!test::setUpLoopback() || !test::addVethPair("tsa", "10.9.0.3/24", "tsb", lanAddress + "/24"))
        return 1;
    TestScan tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_scan.moc"
