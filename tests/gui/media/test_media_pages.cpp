// The image page and the video page, on the routes the file items open, fed by a small
// file server on loopback. Runs in a network namespace of its own, as the program's
// other screen tests do.
#include "app/app_navigator.h"
#include "app/app_pages.h"
#include "app/services.h"
#include "app/tolvane.h"
#include "netns_support.h"
#include "page_stack.h"
#include "pages/image_page.h"
#include "pages/video.h"
#include "tiny_file_server.h"
#include "vo_icon_button.h"
#include "widgets/image_loader.h"

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QMediaPlayer>
#include <QPainter>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QVideoWidget>
#include <QtEndian>
#include <memory>

using namespace tolvane;
using namespace tolvane::gui;

namespace {

// Writes the value as four little-endian bytes, the byte order RIFF uses.
void appendU32(QByteArray& bytes, quint32 value)
{
    char le[4];
    qToLittleEndian(value, le);
    bytes.append(le, 4);
}

void appendU16(QByteArray& bytes, quint16 value)
{
    char le[2];
    qToLittleEndian(value, le);
    bytes.append(le, 2);
}

// A RIFF chunk is a four-character id, a 32-bit size of the data without padding, the data, and
// one zero byte when the size is odd: 5 data bytes give a size field of 5 and 14 bytes in all.
QByteArray riffChunk(const char* id, const QByteArray& data)
{
    QByteArray chunk(id, 4);
    appendU32(chunk, quint32(data.size()));
    chunk += data;
    if (data.size() % 2)
        chunk.append('\0');
    return chunk;
}

QByteArray riffList(const char* type, const QByteArray& data)
{
    // A LIST chunk's size covers its four-character type plus the data.
    return riffChunk("LIST", QByteArray(type, 4) + data);
}

// A tiny AVI of Motion-JPEG frames in changing colours: a video any common player reads,
// made without an encoder.
QByteArray tinyVideo(QSize size, int frames, int fps)
{
    QList<QByteArray> jpegs;
    for (int i = 0; i < frames; ++i) {
        QImage picture(size, QImage::Format_RGB32);
        // Hue steps by i*359/frames in integer arithmetic: 30 frames give 0, 11, 23 and so on, so
        // neighbouring frames differ.
        picture.fill(QColor::fromHsv(i * 359 / frames, 200, 220));
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "JPEG", 80);
        jpegs.append(jpeg);
    }
    const quint32 width = quint32(size.width());
    const quint32 height = quint32(size.height());
    QByteArray avih;
    // The first field is microseconds per frame, 1'000'000 / fps: 10 fps gives 100000; the frame
    // count and width and height follow at their places.
    for (const quint32 value : {quint32(1'000'000 / fps), 0u, 0u, 0x10u /* has index */, quint32(frames), 0u, 1u, 0u,
                                width, height, 0u, 0u, 0u, 0u})
        appendU32(avih, value);
    // The stream header opens with stream type and handler code, then the fields listed below.
    QByteArray strh("vidsMJPG", 8);
    // Flags; priority and language (16 bits each); initial frames; scale and rate; start,
    // length, buffer size, quality, sample size; then the frame rectangle.
    for (const quint32 value : {0u, 0u, 0u, 1u, quint32(fps), 0u, quint32(frames), 0u, 0xFFFFFFFFu, 0u})
        appendU32(strh, value);
    for (const quint16 value : {quint16(0), quint16(0), quint16(width), quint16(height)})
        appendU16(strh, value);
    QByteArray strf;
    // The stream format is a 40-byte bitmap info header: size, width, height, one plane, 24 bits,
    // MJPG compression, then image size width*height*3 (9216 for 64 by 48) and zeros.
    for (const quint32 value : {40u, width, height})
        appendU32(strf, value);
    appendU16(strf, 1);
    appendU16(strf, 24);
    strf += QByteArray("MJPG", 4);
    for (const quint32 value : {width * height * 3, 0u, 0u, 0u, 0u})
        appendU32(strf, value);
    const QByteArray header =
        riffList("hdrl", riffChunk("avih", avih) + riffList("strl", riffChunk("strh", strh) + riffChunk("strf", strf)));
    QByteArray movie("movi", 4);
    QByteArray index;
    // Index offsets count from the movi code, so the first frame is at 4; each next offset adds
    // the previous chunk with padding: a 701-byte JPEG makes a 710-byte chunk, so the next is at
    // 714.
    quint32 offset = 4;
    for (const QByteArray& jpeg : jpegs) {
        const QByteArray chunk = riffChunk("00dc", jpeg);
        index += QByteArray("00dc", 4);
        appendU32(index, 0x10); // key frame
        appendU32(index, offset);
        appendU32(index, quint32(jpeg.size()));
        offset += quint32(chunk.size());
        movie += chunk;
    }
    // The whole file: a RIFF of type AVI holding the header list, the movi list and the idx1
    // index.
    return riffChunk("RIFF", QByteArray("AVI ", 4) + header + riffChunk("LIST", movie) + riffChunk("idx1", index));
}

// Builds Services over a fresh temporary root with every port set to 0, then the main window,
// shown and started; each test makes its own.
struct App {
    App()
    {
        ServicesOptions options;
        options.fileSystemRoot = root.path();
        options.fsPort = 0;
        options.sharePort = 0;
        options.chatPort = 0;
        options.discoveryPort = 0;
        services = std::make_unique<Services>(options);
        window = std::make_unique<Tolvane>(services.get());
        window->show();
        window->start();
    }
    ~App()
    {
        // The window was given services.get(), so it goes first while services still exist.
        window.reset();
        services.reset();
    }
    AppNavigator* navigator() const { return window->navigator(); }
    template <typename T> T* top() const
    {
        // Looks for T among the children of the stack's top page, not at the page itself; nullptr
        // on an empty stack.
        QWidget* page = window->stack()->top();
        return page ? page->findChild<T*>() : nullptr;
    }
    QStringList routeNames() const
    {
        // Names in navigator order; closing a page should leave only home.
        QStringList names;
        for (const AppNavigator::ActiveRoute& route : navigator()->activeRoutes())
            names.append(route.name);
        return names;
    }

    QTemporaryDir root;
    std::unique_ptr<Services> services;
    std::unique_ptr<Tolvane> window;
};

} // namespace

class TestMediaPages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void routesCarryTheUrlUnchanged();
    void imagePageShowsAServedPicture_data();
    void imagePageShowsAServedPicture();
    void imagePageTellsWhatCannotBeShown_data();
    void imagePageTellsWhatCannotBeShown();
    void oversizedPicturesAreRefused();
    void videoPageShowsThePlayersError();
    void videoPagePlaysAtOnce();
    void timeTexts_data();
    void timeTexts();

private:
    QUrl serve(const QString& name, const QByteArray& bytes);

    // Both live for the whole run; serve writes each file into files_, which server_ serves.
    std::unique_ptr<QTemporaryDir> files_;
    std::unique_ptr<test::TinyFileServer> server_;
};

void TestMediaPages::initTestCase()
{
    files_ = std::make_unique<QTemporaryDir>();
    server_ = std::make_unique<test::TinyFileServer>(files_->path());
    // Fails the run early if the server could not bind on loopback.
    QVERIFY(server_->isListening());
}

QUrl TestMediaPages::serve(const QString& name, const QByteArray& bytes)
{
    QFile file(files_->filePath(name));
    // An empty URL on a failed open or short write, so the page under test would get no address.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    // The server's base with path /name: picture.png becomes base/picture.png.
    QUrl url(server_->base());
    url.setPath(QStringLiteral("/") + name);
    return url;
}

void TestMediaPages::routesCarryTheUrlUnchanged()
{
    // Cases with percent escapes, an IPv6 literal, and + & =, which must survive a round trip
    // through each route.
    for (const QString& text :
         {QStringLiteral("http://192.168.1.20:8001/home/a%20b/photo.png"),
          QStringLiteral("http://[fe80::1]:8001/x%25y%3F.jpg"), QStringLiteral("http://host:8001/a+b&c=d.mp4")}) {
        const QUrl url(text, QUrl::StrictMode);
        QVERIFY(url.isValid());
        for (const QString& route : {TolvanePages::imageRoute(url), TolvanePages::videoRoute(url)}) {
            const RouteRequest request = TolvanePages::parse(route);
            QVERIFY(request.name == TolvanePages::image || request.name == TolvanePages::video);
            // The URL parsed back from the route query must equal the original exactly, escapes
            // included.
            QCOMPARE(TolvanePages::mediaArguments(request.query).url, url);
        }
    }
}

void TestMediaPages::imagePageShowsAServedPicture_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QByteArray>("format");
    // One picture per format: one fitting the page, one too wide, one too tall.
    QTest::newRow("smaller than the page: its own size") << QSize(120, 80) << QByteArray("PNG");
    QTest::newRow("wider than the page: fitted") << QSize(2400, 600) << QByteArray("JPEG");
    QTest::newRow("taller than the page: fitted") << QSize(300, 3000) << QByteArray("BMP");
}

void TestMediaPages::imagePageShowsAServedPicture()
{
    QFETCH(QSize, size);
    QFETCH(QByteArray, format);
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(0xD0, 0x20, 0x30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(picture.save(&buffer, format.constData()));
    // The file name takes the lowercased format: picture.png, picture.jpeg, picture.bmp.
    const QUrl url = serve(QStringLiteral("picture.") + QString::fromLatin1(format).toLower(), bytes);

    App app;
    QVERIFY(app.navigator()->toNamed(TolvanePages::imageRoute(url)));
    ImagePage* page = app.top<ImagePage>();
    QVERIFY(page);
    QCOMPARE(page->url(), url);
    // The image loads asynchronously; up to 10 seconds are allowed.
    QTRY_VERIFY_WITH_TIMEOUT(!page->image().isNull(), 10000);
    QVERIFY(!page->failed());
    QVERIFY(!page->status()->isVisible());
    QCOMPARE(page->image().size(), size);

    const QRect shown = page->imageRect();
    QVERIFY(page->rect().contains(shown));
    // A picture that fits keeps its size; a larger one fills the page on one side, its aspect
    // within 0.02 of the original.
    if (size.width() <= page->width() && size.height() <= page->height()) {
        QCOMPARE(shown.size(), size);
    } else {
        // Fitted on one side, the shape kept.
        QVERIFY(shown.width() == page->width() || shown.height() == page->height());
        QVERIFY(qAbs(double(shown.width()) / shown.height() - double(size.width()) / size.height()) < 0.02);
    }
    // Centred on the page within one pixel each way.
    QVERIFY(qAbs(shown.center().x() - page->rect().center().x()) <= 1);
    QVERIFY(qAbs(shown.center().y() - page->rect().center().y()) <= 1);

    const QImage screen = page->grab().toImage();
    const QColor centre = screen.pixelColor(shown.center());
    // The centre pixel must be within 4 per channel of the fill, allowing for JPEG loss.
    QVERIFY2(qAbs(centre.red() - 0xD0) < 4 && qAbs(centre.green() - 0x20) < 4 && qAbs(centre.blue() - 0x30) < 4,
             qPrintable(centre.name()));
    // Around it the near-white page.
    QVERIFY(!shown.contains(0, 0));
    // The corner lies outside the picture, so it shows the page background colour.
    QCOMPARE(screen.pixelColor(0, 0).rgb(), QColor(0xFE, 0xFA, 0xFD).rgb());

    QTest::mouseClick(page->closeButton(), Qt::LeftButton);
    // Closing the page leaves home as the only route.
    QTRY_COMPARE(app.routeNames(), QStringList{TolvanePages::home});
}

void TestMediaPages::imagePageTellsWhatCannotBeShown_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("error");
    // The second column is a substring of the status text: a decoding message, the HTTP code 404,
    // a load failure or an unsupported address.
    QTest::newRow("not a picture") << "text.png"
                                   << "无法显示这张图片";
    QTest::newRow("a truncated picture") << "truncated.png"
                                         << "无法显示这张图片";
    QTest::newRow("not found") << "missing.png"
                               << "404";
    QTest::newRow("nobody listening") << "http://127.0.0.1:1/a.png"
                                      << "图片加载失败";
    QTest::newRow("not http") << "file:///etc/hostname"
                              << "无法打开这个地址";
}

// A picture that cannot be had leaves a sentence saying why, and the page still closes.
void TestMediaPages::imagePageTellsWhatCannotBeShown()
{
    QFETCH(QString, url);
    QFETCH(QString, error);
    QUrl address(url);
    // Relative names are served by the test server; absolute URLs are used as given.
    if (address.isRelative()) {
        QByteArray bytes = "these are not the pixels you are looking for\n";
        if (url == QStringLiteral("truncated.png")) {
            QImage picture(200, 200, QImage::Format_RGB32);
            picture.fill(Qt::blue);
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
            // Keeps the first third of a valid PNG, so the header is sound but the data ends
            // early.
            bytes.truncate(bytes.size() / 3);
        }
        // missing.png is never written, so the server answers 404.
        address = url == QStringLiteral("missing.png") ? QUrl(server_->base() + QStringLiteral("/missing.png"))
                                                       : serve(url, bytes);
    }
    App app;
    QVERIFY(app.navigator()->toNamed(TolvanePages::imageRoute(address)));
    ImagePage* page = app.top<ImagePage>();
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(page->failed(), 10000);
    QVERIFY(page->image().isNull());
    QVERIFY(page->status()->isVisible());
    QVERIFY2(page->status()->text().contains(error), qPrintable(page->status()->text()));
    // Escape still closes the page after a failure.
    QTest::keyClick(page, Qt::Key_Escape);
    QTRY_COMPARE(app.routeNames(), QStringList{TolvanePages::home});
}

// A peer can name any file: bodies over the bound are refused, whether the server
// announces the length or not, and a picture of too many pixels is decoded smaller.
void TestMediaPages::oversizedPicturesAreRefused()
{
    QImage picture(1000, 1000, QImage::Format_RGB32);
    picture.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(picture.save(&buffer, "BMP"));
    const QUrl url = serve(QStringLiteral("large.bmp"), bytes);

    ImageLoader loader;
    // A bound one byte under the body size refuses it; at exactly the size it loads, so the bound
    // is inclusive.
    loader.setMaxBytes(bytes.size() - 1);
    QSignalSpy failed(&loader, &ImageLoader::failed);
    QSignalSpy loaded(&loader, &ImageLoader::loaded);
    loader.load(url);
    QVERIFY(failed.wait(10000));
    QVERIFY(failed.first().first().toString().contains(QStringLiteral("图片太大")));
    QCOMPARE(loaded.count(), 0);

    loader.setMaxBytes(bytes.size());
    loader.load(url);
    QVERIFY(loaded.wait(10000));
    QCOMPARE(loaded.first().first().value<QImage>().size(), QSize(1000, 1000));

    // At most 250,000 pixels: the 1000 by 1000 picture has 1,000,000, so it decodes at about 500
    // by 500 with its square shape kept; 499 allows for rounding.
    const ImageLoader::Decoded small = ImageLoader::decode(bytes, 250'000);
    QVERIFY(small.image.width() <= 500 && small.image.width() >= 499);
    QCOMPARE(small.image.width(), small.image.height());
}

// What the player cannot play leaves the player's own error text in place of the picture.
void TestMediaPages::videoPageShowsThePlayersError()
{
    // 4096 bytes of x named .mp4, which no player can decode.
    const QUrl url = serve(QStringLiteral("clip.mp4"), QByteArray(4096, 'x'));
    App app;
    QVERIFY(app.navigator()->toNamed(TolvanePages::videoRoute(url)));
    SerieExample* page = app.top<SerieExample>();
    QVERIFY(page);
    QSignalSpy errors(page->player(), &QMediaPlayer::errorOccurred);
    QCOMPARE(page->player()->source(), url);
    QTRY_VERIFY_WITH_TIMEOUT(page->errorLabel()->isVisible(), 20000);
    QVERIFY(!errors.isEmpty());
    QVERIFY(!page->errorLabel()->text().isEmpty());
    // The label shows the error string, the second argument of errorOccurred.
    QCOMPARE(page->errorLabel()->text(), errors.first().at(1).toString());
    QVERIFY(!page->videoWidget()->isVisible());
    QTest::mouseClick(page->closeButton(), Qt::LeftButton);
    QTRY_COMPARE(app.routeNames(), QStringList{TolvanePages::home});
}

void TestMediaPages::videoPagePlaysAtOnce()
{
    // 30 frames at 10 fps last 3 seconds, hence a slider maximum of 3000 and a time text ending in
    // 0:03.
    const QUrl url = serve(QStringLiteral("clip.avi"), tinyVideo(QSize(64, 48), 30, 10));
    App app;
    QVERIFY(app.navigator()->toNamed(TolvanePages::videoRoute(url)));
    SerieExample* page = app.top<SerieExample>();
    QVERIFY(page);
    QMediaPlayer* player = page->player();
    (void)QTest::qWaitFor([&] { return player->position() > 300 || player->error() != QMediaPlayer::NoError; }, 20000);
    // Skips rather than fails when the backend reports an error or is unavailable.
    if (player->error() != QMediaPlayer::NoError || !player->isAvailable())
        QSKIP(qPrintable(QStringLiteral("this machine's media backend does not play a Motion-JPEG AVI: ") +
                         player->errorString()));
    QVERIFY2(player->position() > 300, "the video did not start");
    QCOMPARE(player->playbackState(), QMediaPlayer::PlayingState);
    QVERIFY(!page->errorLabel()->isVisible());
    QTRY_COMPARE(page->positionSlider()->maximum(), 3000);
    QVERIFY(page->timeLabel()->text().endsWith(QStringLiteral(" / 0:03")));
    QCOMPARE(page->playButton()->toolTip(), QStringLiteral("暂停"));

    // Space pauses; the button says it plays again.
    QTest::keyClick(page, Qt::Key_Space);
    QTRY_COMPARE(player->playbackState(), QMediaPlayer::PausedState);
    QCOMPARE(page->playButton()->toolTip(), QStringLiteral("播放"));
    QTest::mouseClick(page->playButton(), Qt::LeftButton);
    QTRY_COMPARE(player->playbackState(), QMediaPlayer::PlayingState);
}

void TestMediaPages::timeTexts_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    // Under a second rounds down to 0:00; 754,000 ms is 12 minutes 34 seconds; 3,723,000 ms is 1
    // hour 2 minutes 3 seconds, shown with hours; a negative time shows 0:00.
    QTest::newRow("zero") << qint64(0) << "0:00";
    QTest::newRow("under a second") << qint64(999) << "0:00";
    QTest::newRow("minutes") << qint64(754'000) << "12:34";
    QTest::newRow("hours") << qint64(3'723'000) << "1:02:03";
    QTest::newRow("negative") << qint64(-5) << "0:00";
}

void TestMediaPages::timeTexts()
{
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(SerieExample::timeText(ms), text);
}

int main(int argc, char** argv)
{
    // Outside its own namespace the process runs itself again in one and returns what that
    // returns.
    if (!test::inPrivateNetworkNamespace())
        return test::reexecInOwnNamespace(argv);
    QApplication app(argc, argv);
    // Loopback must be set up before any test starts the server; otherwise exit 1.
    if (!test::setUpLoopback())
        return 1;
    TestMediaPages tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_media_pages.moc"
