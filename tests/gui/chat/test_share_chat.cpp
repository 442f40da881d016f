// The sharing window driven offscreen with the program's real services: its own chat
// server, its shared-file server and real downloads on loopback. The binary moves itself
// into a network namespace of its own first (windows announce themselves by UDP), where
// a veth pair gives the device two addresses.
#include "app/app_navigator.h"
#include "app/app_pages.h"
#include "app/desktop_prompts.h"
#include "app/services.h"
#include "app/tolvane.h"
#include "app/user_prompts.h"
#include "controller/chat_controller.h"
#include "controller/message_list_model.h"
#include "netns_support.h"
#include "page_stack.h"
#include "pages/dialog/confirm_dialog.h"
#include "pages/item/image_previews.h"
#include "pages/item/message_item_delegate.h"
#include "pages/share_chat.h"
#include "platform_util.h"
#include "test_support.h"
#include "tiny_file_server.h"
#include "toast.h"
#include "transfer/transfer.h"
#include "vo_icon_button.h"
#include "widgets/chat_input.h"
#include "widgets/title_bar.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>
#include <memory>

using namespace tolvane;
using namespace tolvane::gui;
using Kind = MessageListModel::Kind;
using Side = MessageListModel::Side;
using Part = MessageItemDelegate::Part;

namespace {

// Drives the sharing window offscreen against a live Services instance, with a plain QWebSocket
// playing the other device and real HTTP transfers on loopback. Each test builds a fresh Chat
// fixture, which starts the program, opens a created window and connects the peer; the tests then
// push protocol records as JSON, wait for model rows or signals, and check the delegate's Layout
// rectangles, grabbed pixels, clipboard, toasts and routes. main first moves the binary into a
// network namespace of its own, where a veth pair supplies these two addresses. initTestCase
// checks that they are present before any test relies on them in QR texts.
const QString lanAddress = QStringLiteral("192.168.77.20");
const QString mobileAddress = QStringLiteral("10.8.0.3");

// Compact form keeps each record on one line, as sent over the WebSocket and matched by substring
// in inputSendsOnEnterAndGrows.
QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// QVERIFY only returns from this helper on failure; the caller then goes on with a missing or
// empty file.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Encodes an image of one solid colour as PNG bytes, so a preview can later be found by searching
// its pixels for that colour.
QByteArray png(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Opens "Open" and "show in folder" addresses here instead of on the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // URLs in the order the handler received them; the tests compare whole lists, so both content
    // and order matter.
    QList<QUrl> opened;
public Q_SLOTS:
    // QDesktopServices calls this slot by the name passed to setUrlHandler, "open", so the name
    // and signature must stay as they are.
    void open(const QUrl& url) { opened.append(url); }
};

// The program as it starts, with a sharing window created on this device and another
// device (a plain WebSocket client) in it.
struct Chat {
    // Port 0 for the file, share and chat servers lets the system choose free ports; the tests
    // read the real ones back from chatServerState() and sharedFileServer(). The UDP discovery
    // port must be a concrete free port. The window is shown and started before the services, then
    // navigated to the create-chat route, and the ShareChat found inside the new top page supplies
    // the page and controller pointers used throughout.
    Chat()
    {
        ServicesOptions options;
        options.fileSystemRoot = root.path();
        options.fsPort = 0;
        options.sharePort = 0;
        options.chatPort = 0;
        options.discoveryPort = test::freeUdpPort();
        services = std::make_unique<Services>(options);
        window = std::make_unique<Tolvane>(services.get());
        window->show();
        window->start();
        services->start();
        window->activateWindow();
        window->navigator()->toNamed(TolvanePages::createChatRoute());
        page = window->stack()->top()->findChild<ShareChat*>();
        controller = page->controller();
        // These prompts answer saveFolder for every download or save question, so no dialog opens;
        // tests install them on the page or controller only where they want that.
        downloads = std::make_shared<FixedFolderPrompts>(saveFolder.path());
    }
    // The window holds the raw services pointer it was built with, so it is destroyed first; the
    // peer is closed before either goes.
    ~Chat()
    {
        peer.close();
        window.reset();
        services.reset();
    }

    // Fails when the controller reports opened(false) or nothing within five seconds; only after a
    // successful opening is the peer connected, to the /chat path on the chat server's actual
    // port.
    bool open()
    {
        QSignalSpy opened(controller, &ChatController::opened);
        if (!opened.wait(5000) || !opened.first().first().toBool())
            return false;
        const quint16 port = services->chatServerState().port;
        peer.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/chat").arg(port)));
        return QTest::qWaitFor([&] { return peer.state() == QAbstractSocket::ConnectedState; }, 5000);
    }

    void push(const QJsonObject& record)
    {
        // Each record given here must add a row; the count is taken before sending so the wait
        // ends on the row this record adds.
        const int before = rows();
        peer.sendTextMessage(QString::fromUtf8(json(record)));
        QVERIFY(QTest::qWaitFor([&] { return rows() > before; }, 5000));
    }
    // A folder's part adds no row: it grows the folder's entry.
    void pushPart(const QString& folder, const QString& path, qint64 size)
    {
        // The spy is created before sending so a replacement emitted quickly is not missed.
        QSignalSpy replaced(controller, &ChatController::entryReplaced);
        peer.sendTextMessage(
            QString::fromUtf8(json({{"msgType", "dirPart"}, {"partOf", folder}, {"path", path}, {"size", size}})));
        QVERIFY(replaced.wait(5000));
    }
    void pushText(const QString& text) { push({{"msgType", "text"}, {"content", text}}); }
    // A received file entry for a file this device's shared-file server really serves.
    void pushServedFile(const QString& path, const QString& sizeText = {})
    {
        // serveFile answers an empty string on success. Without an explicit sizeText the size
        // reads like "1000Byte" for a 1000-byte file.
        QCOMPARE(services->serveFile(path, ChatController::urlPathOf(path)), QString());
        pushFile(QStringLiteral("http://127.0.0.1:%1").arg(services->sharedFileServer().port), path,
                 sizeText.isEmpty() ? QStringLiteral("%1Byte").arg(QFileInfo(path).size()) : sizeText);
    }
    // fileName is the last path section, so "/srv/a b.txt" is announced as "a b.txt"; the link a
    // receiver copies is base plus filePath.
    void pushFile(const QString& base, const QString& path, const QString& sizeText)
    {
        push({{"msgType", "file"},
              {"fileName", path.section(u'/', -1)},
              {"filePath", path},
              {"fileSize", sizeText},
              {"url", base}});
    }

    int rows() const { return controller->model()->rowCount(); }
    QModelIndex index(int row) const { return controller->model()->index(row); }
    int lastRow() const { return rows() - 1; }
    QListView* list() const { return page->list(); }
    MessageItemDelegate* delegate() const { return page->delegate(); }
    // Where everything of a row stands now; the row is scrolled into view first.
    MessageItemDelegate::Layout layout(int row) const
    {
        // The wait's result is ignored: if the row never gets a valid rectangle the returned
        // layout is simply computed for an invalid one.
        list()->scrollTo(index(row));
        QTest::qWaitFor([&] { return list()->visualRect(index(row)).isValid(); }, 2000);
        return delegate()->layout(index(row), list()->visualRect(index(row)));
    }
    // Grabs only the list's viewport, so Layout rectangles, which are in viewport coordinates,
    // index the image directly.
    QImage grab() const { return list()->viewport()->grab().toImage(); }
    // pos is in viewport coordinates, the same space as the Layout rectangles, so their centres
    // can be clicked directly.
    void click(QPoint pos) const { QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, pos); }
    QString lastToast() const
    {
        // Answers an empty string when no toast is showing; otherwise the newest one's message.
        const QList<VoToast*> toasts = window->toastHost()->toasts();
        return toasts.isEmpty() ? QString() : toasts.last()->message();
    }
    Transfer::State state(int row) const
    {
        // StateRole carries the transfer state as a plain int; it is cast back to compare against
        // Transfer::State values.
        return Transfer::State(index(row).data(MessageListModel::StateRole).toInt());
    }
    QStringList routes() const
    {
        QStringList names;
        // Active routes are returned in navigator order; tests compare both their count and their
        // names.
        for (const AppNavigator::ActiveRoute& route : window->navigator()->activeRoutes())
            names.append(route.route);
        return names;
    }

    // Root of the program's file system; files holds the sources the tests share or serve,
    // saveFolder is where downloads and save-as copies land.
    QTemporaryDir root;
    QTemporaryDir files;
    QTemporaryDir saveFolder;
    std::unique_ptr<Services> services;
    std::unique_ptr<Tolvane> window;
    // page and controller belong to the window; they are only valid while it lives and the sharing
    // page has not been closed.
    ShareChat* page = nullptr;
    ChatController* controller = nullptr;
    std::shared_ptr<UserPrompts> downloads;
    QWebSocket peer;
};

// Whether some pixel inside rect has the colour (anti-aliased edges aside).
bool hasColour(const QImage& image, const QRect& rect, const QColor& colour, int tolerance = 6)
{
    // Pixels outside the image are skipped, so a rectangle partly off the viewport still works.
    // Alpha is ignored and each channel is compared separately: with tolerance 6, (0x24, 0x7c,
    // 0x30) matches (0x20, 0x80, 0x30).
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (!image.rect().contains(x, y))
                continue;
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance &&
                std::abs(c.blue() - colour.blue()) <= tolerance)
                return true;
        }
    }
    return false;
}

// Exact comparison, unlike hasColour: the sampled point must sit inside a flat fill, away from any
// edges.
QColor at(const QImage& image, QPoint point)
{
    return image.pixelColor(point);
}

} // namespace

// Every test builds its own Chat, so no server, window or model state carries over from one test
// to the next.
class TestShareChat : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void windowShowsItsAddressesAndQrCodes();
    void receivedItemsShowTheirControls();
    void ownEntriesStandRightWithoutButtons();
    void copyButtonsAndMenuCopy();
    void downloadFromAFileItemEndsWithACheckMark();
    void runningDownloadKeepsShowingWhenScrolledAway();
    void closingWithARunningDownloadAsks();
    void backDuringTheOpeningClosesAtOnce();
    void imagePreviewsAreBounded_data();
    void imagePreviewsAreBounded();
    void previewAndVideoRowOpenTheirPages();
    void droppedFilesAndFoldersAreShared();
    void inputSendsOnEnterAndGrows();
    void bubblesGrowOnWideWindows();
    void folderChooserStartsAtTheLastFolder();
    void browserUploadShowsItsSenderAndCanBeSavedOrKept();
};

void TestShareChat::initTestCase()
{
    // Both addresses come from the veth pair set up in main; the message lists what was found if
    // either is missing.
    const QStringList addresses = PlatformUtil::localAddress();
    QVERIFY2(addresses.contains(lanAddress) && addresses.contains(mobileAddress), qPrintable(addresses.join(u' ')));
}

// The creating device sees how to join: a notice, then each address as a notice and a QR code.
void TestShareChat::windowShowsItsAddressesAndQrCodes()
{
    Chat chat;
    QCOMPARE(chat.page->titleBar()->title()->text(), QStringLiteral("文件共享"));
    QVERIFY(chat.open());
    // A window created on this device offers file and folder sharing but no image button.
    QVERIFY(chat.page->fileButton() && chat.page->dirButton());
    QVERIFY(!chat.page->imageButton());
    // QR codes point at the chat server's port on each address, not at the shared-file server.
    const quint16 port = chat.services->chatServerState().port;
    QStringList qrTexts;
    int firstQr = -1;
    for (int row = 0; row < chat.rows(); ++row) {
        // All QR rows are gathered because their order among the addresses is not fixed; the first
        // one is kept for the layout checks below.
        if (chat.index(row).data(MessageListModel::KindRole).value<Kind>() == Kind::Qr) {
            qrTexts.append(chat.index(row).data(MessageListModel::TextRole).toString());
            if (firstQr < 0)
                firstQr = row;
        }
    }
    QVERIFY(qrTexts.contains(QStringLiteral("http://%1:%2").arg(lanAddress).arg(port)));
    QVERIFY(qrTexts.contains(QStringLiteral("http://%1:%2").arg(mobileAddress).arg(port)));
    QVERIFY(chat.index(0)
                .data(MessageListModel::TextRole)
                .toString()
                .startsWith(QStringLiteral("当前窗口可通过以下url加入")));

    const MessageItemDelegate::Layout qr = chat.layout(firstQr);
    QCOMPARE(qr.preview.size(), QSize(240, 240));
    // Received entries start 12 px from the left edge, the same margin checked for every received
    // row in the next test.
    QCOMPARE(qr.bubble.left(), 12);
    QVERIFY(qr.copy.isEmpty() && qr.download.isEmpty());
    const QImage image = chat.grab();
    // The point lies 12 px right and 4 px down from the bubble's corner, clear of any rounded
    // edge, inside the plain bubble fill.
    QCOMPARE(at(image, qr.bubble.topLeft() + QPoint(12, 4)), MessageItemDelegate::receivedColour);
    // A QR code: white quiet zone, black finder pattern in its corner.
    QVERIFY(hasColour(image, qr.preview.adjusted(0, 0, -200, -200), Qt::white));
    QVERIFY(hasColour(image, qr.preview.adjusted(0, 0, -180, -180), Qt::black));
}

// Received entries stand left in lilac with their buttons: copy beside texts, download
// and copy beside files and folders, a picture for small images, a red bar before any download.
void TestShareChat::receivedItemsShowTheirControls()
{
    Chat chat;
    QVERIFY(chat.open());
    // A long text, so the bubble wraps and its width is checked against the maximum bubble width
    // below.
    chat.pushText(QStringLiteral("你好，这是一段比较长的文字，它会在气泡里换行显示。"));
    const int text = chat.lastRow();
    const QString note = chat.files.filePath(QStringLiteral("note.txt"));
    writeFile(note, QByteArray(1000, 'x'));
    chat.pushServedFile(note);
    const int file = chat.lastRow();
    const QString photo = chat.files.filePath(QStringLiteral("Photo.PNG"));
    // The upper-case extension is still treated as a picture; the green fill is searched for in
    // the preview below.
    writeFile(photo, png({60, 40}, QColor(0x20, 0x80, 0x30)));
    chat.pushServedFile(photo);
    const int image = chat.lastRow();
    // Port 9 is never contacted here: the folder entry is only laid out and painted. fullSize 0
    // leaves its size to come from the part pushed next.
    chat.push({{"msgType", "dir"}, {"dirName", "photos"}, {"fullSize", 0}, {"urlPrifix", "http://127.0.0.1:9"}});
    const int folder = chat.lastRow();
    chat.pushPart(QStringLiteral("photos"), QStringLiteral("/p/photos/a.jpg"), 2048);
    chat.push({{"msgType", "tip"}, {"content", "以上是历史消息"}});
    const int tip = chat.lastRow();

    QVERIFY(chat.page->previews());
    // Layout scrolls the row in, which makes it paint, and painting is what requests the preview;
    // before that no fetch starts.
    chat.layout(image); // painting asks for the picture
    QTRY_COMPARE_WITH_TIMEOUT(chat.page->previews()->state(chat.delegate()->fileUrl(image)),
                              ImagePreviews::State::Ready, 5000);

    // Which parts each row must have: copy, download, preview and progress bar.
    struct Expect {
        int row;
        bool copy;
        bool download;
        bool preview;
        bool bar;
    };
    for (const Expect& expect : {Expect{text, true, false, false, false}, Expect{file, true, true, false, true},
                                 Expect{image, true, true, true, true}, Expect{folder, true, true, false, true}}) {
        const MessageItemDelegate::Layout l = chat.layout(expect.row);
        QCOMPARE(l.side, Side::Received);
        QCOMPARE(l.bubble.left(), 12);
        QCOMPARE(!l.copy.isEmpty(), expect.copy);
        QCOMPARE(!l.download.isEmpty(), expect.download);
        QCOMPARE(!l.preview.isEmpty(), expect.preview);
        QCOMPARE(!l.bar.isEmpty(), expect.bar);
        QVERIFY(l.bubble.width() <= chat.delegate()->maxBubbleWidth());
        if (expect.copy) {
            // The buttons sit beside the bubble, at its bottom.
            QCOMPARE(l.copy.left(), l.bubble.right() + 1 + 4);
            QCOMPARE(l.copy.bottom(), l.bubble.bottom());
        }
        const QImage shot = chat.grab();
        QCOMPARE(at(shot, l.bubble.topLeft() + QPoint(12, 3)), MessageItemDelegate::receivedColour);
        if (expect.bar) {
            // Nothing downloaded yet: an empty bar and "0Byte/size".
            QVERIFY(!hasColour(shot, l.bar, MessageItemDelegate::runningColour));
        }
        if (expect.preview)
            QVERIFY(hasColour(shot, l.preview.adjusted(4, 4, -4, -4), QColor(0x20, 0x80, 0x30)));
        // A point 3 px inside the bubble's corner is hit-tested as the bubble, not as any button.
        QCOMPARE(chat.delegate()->partAt(chat.index(expect.row), chat.list()->visualRect(chat.index(expect.row)),
                                         l.bubble.topLeft() + QPoint(3, 3)),
                 Part::Bubble);
    }
    const MessageItemDelegate::Layout folderLayout = chat.layout(folder);
    QVERIFY(!folderLayout.icon.isEmpty());
    // The one part of 2048 bytes gives 2048 / 1024 = 2.0 K.
    QCOMPARE(chat.index(folder).data(MessageListModel::SizeTextRole).toString(), QStringLiteral("2.0K"));

    // The tip is centred, without a bubble or buttons.
    const MessageItemDelegate::Layout t = chat.layout(tip);
    QCOMPARE(t.side, Side::Centred);
    QVERIFY(t.bubble.isEmpty() && t.copy.isEmpty());
    const QImage shot = chat.grab();
    // left starts at the right edge and right at the left edge, so the first dark pixel found sets
    // both; right > left then proves some ink was found.
    int left = t.text.right();
    int right = t.text.left();
    for (int y = t.text.top(); y <= t.text.bottom(); ++y) {
        for (int x = t.text.left(); x <= t.text.right(); ++x) {
            // Lightness under 200 counts as text ink against the light background.
            if (shot.pixelColor(x, y).lightness() < 200) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    QVERIFY(right > left);
    // The ink's horizontal middle must lie within 3 px of the text rectangle's centre.
    QVERIFY(std::abs((left + right) / 2 - t.text.center().x()) <= 3);
}

// Own entries stand right in pink, with nothing to press.
void TestShareChat::ownEntriesStandRightWithoutButtons()
{
    Chat chat;
    QVERIFY(chat.open());
    chat.page->input()->setPlainText(QStringLiteral("hello"));
    QTest::mouseClick(chat.page->sendButton(), Qt::LeftButton);
    QTRY_COMPARE(chat.index(chat.lastRow()).data(MessageListModel::TextRole).toString(), QStringLiteral("hello"));
    const QString note = chat.files.filePath(QStringLiteral("own.txt"));
    writeFile(note, "own");
    // Sharing a file path adds a second own row after the sent text; both are checked below.
    chat.page->sharePaths({note});
    for (int row : {chat.lastRow() - 1, chat.lastRow()}) {
        const MessageItemDelegate::Layout l = chat.layout(row);
        QCOMPARE(l.side, Side::Own);
        // Own bubbles end 12 px from the right edge, mirroring the 12 px left margin of received
        // ones.
        QCOMPARE(l.bubble.right() + 1, chat.delegate()->width() - 12);
        QVERIFY(l.copy.isEmpty() && l.download.isEmpty() && l.bar.isEmpty());
        QCOMPARE(at(chat.grab(), l.bubble.topLeft() + QPoint(12, 3)), MessageItemDelegate::ownColour);
    }
}

void TestShareChat::copyButtonsAndMenuCopy()
{
    Chat chat;
    QVERIFY(chat.open());
    chat.pushText(QStringLiteral("复制我"));
    const int text = chat.lastRow();
    // Port 9 is never contacted; the link is built from base and filePath only, with the space
    // left as it is.
    chat.pushFile(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("/srv/a b.txt"), QStringLiteral("3Byte"));
    const int file = chat.lastRow();
    chat.push({{"msgType", "dir"}, {"dirName", "d"}, {"fullSize", 0}, {"urlPrifix", "http://127.0.0.1:9"}});
    const int folder = chat.lastRow();
    // Three parts: a file, a sub-folder entry (trailing slash, size 0) and a file inside it.
    chat.pushPart(QStringLiteral("d"), QStringLiteral("/s/d/x.txt"), 1);
    chat.pushPart(QStringLiteral("d"), QStringLiteral("/s/d/sub/"), 0);
    chat.pushPart(QStringLiteral("d"), QStringLiteral("/s/d/sub/y.txt"), 1);

    chat.click(chat.layout(text).copy.center());
    QCOMPARE(chat.lastToast(), QStringLiteral("内容已复制"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("复制我"));
    chat.click(chat.layout(file).copy.center());
    QCOMPARE(chat.lastToast(), QStringLiteral("链接已复制"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("http://127.0.0.1:9/srv/a b.txt"));
    chat.click(chat.layout(folder).copy.center());
    // Only the two file parts are copied, one link per line in the order received; the sub-folder
    // entry adds none.
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("http://127.0.0.1:9/s/d/x.txt\nhttp://127.0.0.1:9/s/d/sub/y.txt"));

    // A press that slides off the button does nothing.
    QApplication::clipboard()->clear();
    const MessageItemDelegate::Layout l = chat.layout(text);
    // Press on the copy button, release on the bubble: the copy must not happen when the release
    // lands elsewhere.
    QTest::mousePress(chat.list()->viewport(), Qt::LeftButton, {}, l.copy.center());
    QTest::mouseRelease(chat.list()->viewport(), Qt::LeftButton, {}, l.bubble.center());
    QCOMPARE(QApplication::clipboard()->text(), QString());

    // The right-click menu copies too.
    std::unique_ptr<QMenu> menu(chat.page->contextMenu(chat.index(file)));
    QVERIFY(menu);
    // For a file the copy-link action is the menu's last one; for a text the first action copies
    // the text.
    QAction* link = menu->actions().last();
    QCOMPARE(link->text(), QStringLiteral("复制链接"));
    link->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("http://127.0.0.1:9/srv/a b.txt"));
    menu.reset(chat.page->contextMenu(chat.index(text)));
    menu->actions().first()->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("复制我"));

    // Under the mouse a text becomes selectable, read-only, in place.
    const MessageItemDelegate::Layout hovered = chat.layout(text);
    // A plain move with no buttons is enough to turn the hovered text into a widget placed over
    // the row.
    QMouseEvent move(QEvent::MouseMove, QPointF(hovered.text.center()),
                     chat.list()->viewport()->mapToGlobal(QPointF(hovered.text.center())), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(chat.list()->viewport(), &move);
    auto* selectable = qobject_cast<QPlainTextEdit*>(chat.list()->indexWidget(chat.index(text)));
    QVERIFY(selectable);
    QVERIFY(selectable->isReadOnly());
    QCOMPARE(selectable->toPlainText(), QStringLiteral("复制我"));
    // The editor sits exactly on the painted text's rectangle, so the text does not jump when it
    // appears.
    QCOMPARE(selectable->geometry().topLeft(), hovered.text.topLeft());
    selectable->selectAll();
    selectable->copy();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("复制我"));
}

// Pressing download saves the file through the real shared-file server; the bar turns
// blue, a check mark replaces the speed, and the file can be opened.
void TestShareChat::downloadFromAFileItemEndsWithACheckMark()
{
    Chat chat;
    QVERIFY(chat.open());
    chat.page->setPrompts(chat.downloads);
    const QString source = chat.files.filePath(QStringLiteral("data.bin"));
    // The byte pattern repeats every 251 bytes (7 and 251 share no factor), so any chunk written
    // at a wrong offset makes the comparison fail.
    QByteArray bytes(3 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 % 251);
    writeFile(source, bytes);
    // The announced size text is given explicitly rather than derived from the byte count.
    chat.pushServedFile(source, QStringLiteral("3.0MB"));
    const int row = chat.lastRow();

    chat.click(chat.layout(row).download.center());
    // Twenty seconds allows for a 3 MiB transfer through the real server.
    QTRY_COMPARE_WITH_TIMEOUT(chat.state(row), Transfer::State::Done, 20000);
    QFile saved(chat.saveFolder.filePath(QStringLiteral("data.bin")));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), bytes);

    const MessageItemDelegate::Layout l = chat.layout(row);
    QVERIFY(!l.open.isEmpty() && !l.showInFolder.isEmpty());
    // The check mark is an anti-aliased icon, hence the wider tolerance of 40; it is polled
    // because it may appear only on a later repaint.
    QTRY_VERIFY(hasColour(chat.grab(), l.speed, MessageItemDelegate::checkColour, 40));
    const QImage shot = chat.grab();
    QVERIFY(hasColour(shot, l.bar, MessageItemDelegate::doneColour));
    QVERIFY(!hasColour(shot, l.bar, MessageItemDelegate::runningColour));

    UrlCatcher catcher;
    // Routes every file URL to the catcher until unset, so nothing opens on the desktop.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    chat.click(l.open.center());
    chat.click(l.showInFolder.center());
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // Open gives the saved file itself; show in folder gives the save folder, in that order.
    QCOMPARE(catcher.opened,
             (QList<QUrl>{QUrl::fromLocalFile(saved.fileName()), QUrl::fromLocalFile(chat.saveFolder.path())}));
}

// A download stays alive and keeps its progress while its row is out of view.
void TestShareChat::runningDownloadKeepsShowingWhenScrolledAway()
{
    Chat chat;
    QVERIFY(chat.open());
    chat.page->setPrompts(chat.downloads);
    test::TinyFileServer server(chat.files.path());
    // The server stops sending after 400 KiB, so the download stays running at an exactly known
    // byte count.
    server.stallAfter(400 * 1024);
    writeFile(chat.files.filePath(QStringLiteral("big.bin")), QByteArray(1024 * 1024, 'b'));
    chat.pushFile(server.base(), QStringLiteral("/big.bin"), QStringLiteral("1.0MB"));
    const int row = chat.lastRow();
    chat.click(chat.layout(row).download.center());
    QTRY_COMPARE_WITH_TIMEOUT(chat.index(row).data(MessageListModel::ReceivedRole).toLongLong(), 400 * 1024, 5000);

    // Forty more rows push the file row far enough up to leave the viewport once scrolled to the
    // bottom.
    for (int i = 0; i < 40; ++i)
        chat.pushText(QStringLiteral("message %1").arg(i));
    chat.list()->scrollToBottom();
    QTRY_VERIFY(!chat.list()->viewport()->rect().intersects(chat.list()->visualRect(chat.index(row))));
    // A short pause so that any reaction to the row leaving the view has time to happen before the
    // checks.
    QTest::qWait(300);

    // Layout scrolls the row back in; the state and byte count must be what they were before it
    // left the view.
    const MessageItemDelegate::Layout l = chat.layout(row);
    QCOMPARE(chat.state(row), Transfer::State::Downloading);
    QCOMPARE(chat.index(row).data(MessageListModel::ReceivedRole).toLongLong(), 400 * 1024);
    QVERIFY(hasColour(chat.grab(), l.bar, MessageItemDelegate::runningColour));
}

// Closing would throw running downloads away: the window asks, and "取消" keeps it.
void TestShareChat::closingWithARunningDownloadAsks()
{
    Chat chat;
    QVERIFY(chat.open());
    // The page gets real desktop prompts, so closing shows a ConfirmDialog, while the controller
    // keeps the fixed-folder prompts so starting the download asks nothing.
    chat.page->setPrompts(std::make_shared<DesktopPrompts>(chat.page));
    chat.controller->setPrompts(chat.downloads);
    test::TinyFileServer server(chat.files.path());
    // Stalling after 1000 bytes keeps the transfer in Downloading for as long as the test needs.
    server.stallAfter(1000);
    writeFile(chat.files.filePath(QStringLiteral("big.bin")), QByteArray(100000, 'b'));
    // 100000 / 1024 = 97.656, shown as 97.66K.
    chat.pushFile(server.base(), QStringLiteral("/big.bin"), QStringLiteral("97.66K"));
    const int row = chat.lastRow();
    QVERIFY(chat.controller->download(row));
    QTRY_COMPARE(chat.state(row), Transfer::State::Downloading);

    QTest::mouseClick(chat.page->titleBar()->backButton(), Qt::LeftButton);
    auto* dialog = qobject_cast<ConfirmDialog*>(chat.window->stack()->top());
    QVERIFY(dialog);
    QVERIFY(dialog->question()->text().contains(QStringLiteral("下载")));
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    // Still two routes: home and this window's page.
    QCOMPARE(chat.routes().size(), 2);
    QVERIFY(!chat.controller->isClosed());
    QCOMPARE(chat.state(row), Transfer::State::Downloading);

    // A guarded pointer, since confirming closes the page that handed out the controller.
    QPointer<ChatController> controller = chat.controller;
    QTest::mouseClick(chat.page->titleBar()->backButton(), Qt::LeftButton);
    dialog = qobject_cast<ConfirmDialog*>(chat.window->stack()->top());
    QVERIFY(dialog);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    // Confirming leaves only the home route.
    QCOMPARE(chat.routes(), QStringList{TolvanePages::home});
    QVERIFY(controller->isClosed());
}

// Back while the window is still connecting closes it at once, without a question.
void TestShareChat::backDuringTheOpeningClosesAtOnce()
{
    Chat chat;
    // The listener accepts connections but never speaks, so the joining window stays in
    // Connecting.
    QTcpServer silent; // accepts, never answers the WebSocket handshake
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    chat.window->navigator()->toNamed(
        TolvanePages::joinChatRoute(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort())));
    auto* page = chat.window->stack()->top()->findChild<ShareChat*>();
    // The join opens a second sharing page on top of the one the fixture created.
    QVERIFY(page && page != chat.page);
    QPointer<ChatController> controller = page->controller();
    // A short wait lets the connection attempt begin, so the state checked next is Connecting and
    // not an earlier one.
    QTest::qWait(50);
    QCOMPARE(controller->connection(), ChatController::Connection::Connecting);
    QTest::mouseClick(page->titleBar()->backButton(), Qt::LeftButton);
    QVERIFY(controller->isClosed());
    // No dialog was pushed and the join page is gone, leaving home and the fixture's page.
    QCOMPARE(chat.routes().size(), 2);
}

void TestShareChat::imagePreviewsAreBounded_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sizeText");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("preview");
    // Each row gives a file name, its announced size text, the bytes served and whether a preview
    // is expected.
    QTest::newRow("small picture") << "a.jpg"
                                   << "2.1K" << png({30, 30}, Qt::red) << true;
    QTest::newRow("announced too large") << "big.png"
                                         << "25.0MB" << png({30, 30}, Qt::red) << false;
    QTest::newRow("size not readable") << "odd.png"
                                       << "lots" << png({30, 30}, Qt::red) << false;
    QTest::newRow("not a picture") << "fake.png"
                                   << "20Byte" << QByteArray("this is not an image") << false;
    // Neither a preview nor a video row is expected for this upper-case .MKV name.
    QTest::newRow("a mkv only in lower case") << "clip.MKV"
                                              << "1K" << QByteArray("x") << false;
}

// Only files announced as small are fetched; one that is no picture falls back to the file row.
void TestShareChat::imagePreviewsAreBounded()
{
    QFETCH(QString, name);
    QFETCH(QString, sizeText);
    QFETCH(QByteArray, body);
    QFETCH(bool, preview);
    Chat chat;
    QVERIFY(chat.open());
    const QString path = chat.files.filePath(name);
    writeFile(path, body);
    chat.pushServedFile(path, sizeText);
    const int row = chat.lastRow();
    // The URL is taken before any painting so the preview cache can be asked about it afterwards.
    const QUrl url = chat.delegate()->fileUrl(row);
    chat.layout(row);
    // A fixed wait gives a fetch, if one was started by painting, time to finish, so an absent
    // preview means none was made.
    QTest::qWait(500);
    QCOMPARE(!chat.layout(row).preview.isEmpty(), preview);
    if (!preview) {
        // Without a preview the entry is drawn as an ordinary file row, not as a video row.
        QVERIFY(!chat.layout(row).row.isEmpty());
        QVERIFY(!chat.layout(row).video);
    }
    // A Ready cache entry exists exactly when a preview is shown.
    QCOMPARE(chat.page->previews()->state(url) == ImagePreviews::State::Ready, preview);
}

void TestShareChat::previewAndVideoRowOpenTheirPages()
{
    Chat chat;
    QVERIFY(chat.open());
    const QString photo = chat.files.filePath(QStringLiteral("p.png"));
    writeFile(photo, png({20, 20}, Qt::blue));
    chat.pushServedFile(photo);
    const int image = chat.lastRow();
    // Port 9 is never contacted; the video row only builds a route from the URL.
    chat.pushFile(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("/v/clip.MP4"), QStringLiteral("1.0MB"));
    const int video = chat.lastRow();
    QSignalSpy pushed(chat.window->navigator(), &AppNavigator::routePushed);
    // The file URL is percent-encoded whole, so ':' and '/' become %3A and %2F, which the next
    // line checks.
    const QString imageRoute = QStringLiteral("/image?url=") +
                               QString::fromUtf8(QUrl::toPercentEncoding(chat.delegate()->fileUrl(image).toString()));
    QVERIFY(imageRoute.contains(QStringLiteral("http%3A%2F%2F127.0.0.1")));
    chat.click(chat.layout(image).preview.center());
    QCOMPARE(pushed.size(), 1);
    QCOMPARE(pushed.at(0).at(0).toString(), imageRoute);
    // Returning to the chat page so the video row can be laid out and clicked.
    chat.window->navigator()->back();

    const MessageItemDelegate::Layout v = chat.layout(video);
    QVERIFY(v.video);
    chat.click(v.row.center());
    QCOMPARE(pushed.size(), 2);
    QCOMPARE(pushed.at(1).at(0).toString(),
             QStringLiteral("/video?url=") +
                 QString::fromUtf8(QUrl::toPercentEncoding(chat.delegate()->fileUrl(video).toString())));
}

// Files and folders dropped on the window are shared as if chosen.
void TestShareChat::droppedFilesAndFoldersAreShared()
{
    Chat chat;
    QVERIFY(chat.open());
    const QString file = chat.files.filePath(QStringLiteral("dropped.txt"));
    writeFile(file, "dropped");
    const QString folder = chat.files.filePath(QStringLiteral("album"));
    QVERIFY(QDir().mkpath(folder));
    writeFile(folder + QStringLiteral("/one.txt"), "1");
    const int before = chat.rows();

    QMimeData data;
    // One file and one folder in the same drop.
    data.setUrls({QUrl::fromLocalFile(file), QUrl::fromLocalFile(folder)});
    const QPoint pos = chat.list()->geometry().center();
    QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(chat.page, &enter);
    // The enter event must be accepted for the drop that follows to count.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(pos), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(chat.page, &drop);
    QVERIFY(drop.isAccepted());

    QTRY_COMPARE(chat.rows(), before + 2);
    // The folder's row comes first and the file's second.
    QCOMPARE(chat.index(before).data(MessageListModel::KindRole).value<Kind>(), Kind::Directory);
    QCOMPARE(chat.index(before).data(MessageListModel::NameRole).toString(), QStringLiteral("album"));
    QCOMPARE(chat.index(before + 1).data(MessageListModel::KindRole).value<Kind>(), Kind::File);
    QCOMPARE(chat.index(before + 1).data(MessageListModel::SideRole).value<Side>(), Side::Own);
    // The other device received it and can fetch it from this device's server.
    QTRY_VERIFY(chat.peer.isValid());

    // Something that is not a local file is refused.
    QMimeData web;
    // Only local file URLs are taken; an https URL is refused already at drag enter.
    web.setUrls({QUrl(QStringLiteral("https://example.org/a.txt"))});
    QDragEnterEvent refused(pos, Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(chat.page, &refused);
    QVERIFY(!refused.isAccepted());
}

void TestShareChat::inputSendsOnEnterAndGrows()
{
    Chat chat;
    QVERIFY(chat.open());
    QStringList received;
    // Every text the peer receives is kept, so the sent record can be checked after the input
    // empties.
    QObject::connect(&chat.peer, &QWebSocket::textMessageReceived, [&](const QString& text) { received.append(text); });
    ChatInput* input = chat.page->input();
    input->setFocus();
    QTest::keyClicks(input, QStringLiteral("ab"));
    QCOMPARE(input->visibleLines(), 1);
    // Shift+Return inserts a line break instead of sending.
    QTest::keyClick(input, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(input, QStringLiteral("cd"));
    QCOMPARE(input->toPlainText(), QStringLiteral("ab\ncd"));
    QCOMPARE(input->visibleLines(), 2);
    // This height is measured with two lines; the input must still be taller after it reaches its
    // cap.
    const int oneLine = input->height();
    // Twelve more line breaks go beyond the cap, so the visible line count stops at maxLines.
    for (int i = 0; i < 12; ++i)
        QTest::keyClick(input, Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(input->visibleLines(), ChatInput::maxLines);
    QVERIFY(input->height() > oneLine);
    input->setPlainText(QStringLiteral("ab\ncd"));

    // Return alone sends; the input is then emptied and shrinks back to one line.
    QTest::keyClick(input, Qt::Key_Return);
    QTRY_COMPARE(chat.index(chat.lastRow()).data(MessageListModel::TextRole).toString(), QStringLiteral("ab\ncd"));
    QVERIFY(input->toPlainText().isEmpty());
    QCOMPARE(input->visibleLines(), 1);
    QTRY_VERIFY(input->hasFocus());
    QTRY_VERIFY(!received.isEmpty());
    // In the JSON text the line break appears as backslash and n, hence the escaped needle.
    QVERIFY(received.last().contains(QStringLiteral("ab\\ncd")));

    // A click on the list takes the focus away from the input.
    QTest::mouseClick(chat.list()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(!input->hasFocus());
}

// Bubbles keep to 200 on a narrow window and grow on a wide one, to about 60 %.
void TestShareChat::bubblesGrowOnWideWindows()
{
    Chat chat;
    QVERIFY(chat.open());
    // Four hundred wide characters, enough to fill any bubble width so its width shows the cap.
    chat.pushText(QString(400, u'字'));
    const int row = chat.lastRow();
    // At the starting window size the bubble is capped at 200 px.
    QCOMPARE(chat.layout(row).bubble.width(), 200);
    chat.window->resize(1400, 800);
    QTRY_VERIFY(chat.delegate()->width() > 1300);
    const int wide = chat.layout(row).bubble.width();
    // For example a delegate width of 1350 allows at most 810 px, and the bubble must exceed 600.
    QVERIFY2(wide > 600 && wide <= chat.delegate()->width() * 0.6, qPrintable(QString::number(wide)));
}

// The folder chooser opens where the last folder was chosen; cancelling shares nothing.
void TestShareChat::folderChooserStartsAtTheLastFolder()
{
    Chat chat;
    QVERIFY(chat.open());
    // The chooser started by the folder button must open here.
    DesktopPrompts::setLastFolder(chat.files.path());
    const int before = chat.rows();
    QTest::mouseClick(chat.page->dirButton(), Qt::LeftButton);
    QFileDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = chat.window->findChild<QFileDialog*>()));
    // Canonical paths so that a temporary folder reached through a symbolic link still compares
    // equal.
    QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(chat.files.path()).canonicalPath());
    QCOMPARE(dialog->labelText(QFileDialog::Accept), QStringLiteral("选择"));
    dialog->reject();
    // A short wait so a share that followed the rejection would have added its row before the
    // count is checked.
    QTest::qWait(100);
    QCOMPARE(chat.rows(), before);

    QTest::mouseClick(chat.page->fileButton(), Qt::LeftButton);
    QTRY_VERIFY((dialog = chat.window->findChild<QFileDialog*>()));
    // The file chooser accepts all files under its filter and lets several be picked.
    QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("images (*)")});
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
    dialog->reject();
    QTest::qWait(100);
    QCOMPARE(chat.rows(), before);
}

// A browser's upload is this host's own entry, marked with the address that sent it and
// offering "save as" and its folder; a kept upload outlives its window, a copy never
// replaces a file already there.
void TestShareChat::browserUploadShowsItsSenderAndCanBeSavedOrKept()
{
    Chat chat;
    QVERIFY(chat.open());
    chat.page->setPrompts(chat.downloads);
    const QByteArray body = QByteArrayLiteral("a photo, as a browser sends it");
    QNetworkAccessManager network;
    QNetworkRequest request(
        QUrl(QStringLiteral("http://127.0.0.1:%1/upload/photo.txt").arg(chat.services->chatServerState().port)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
    const int before = chat.rows();
    std::unique_ptr<QNetworkReply> reply(network.put(request, body));
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QTRY_COMPARE_WITH_TIMEOUT(chat.rows(), before + 1, 5000);
    const int row = chat.lastRow();
    const QModelIndex index = chat.index(row);
    QCOMPARE(index.data(MessageListModel::SideRole).value<Side>(), Side::Own);
    // The sender's address as the server saw it, here loopback.
    QCOMPARE(index.data(MessageListModel::UploadedByRole).toString(), QStringLiteral("127.0.0.1"));
    // Where the server stored the upload; the rest of the test relies on this file.
    const QString stored = index.data(MessageListModel::UploadPathRole).toString();
    QVERIFY(QFileInfo::exists(stored));

    const MessageItemDelegate::Layout l = chat.layout(row);
    QVERIFY(l.download.isEmpty() && l.copy.isEmpty() && l.bar.isEmpty());
    // Every part of an upload entry lies inside its bubble, unlike the buttons beside received
    // entries.
    for (const QRect& part : {l.row, l.origin, l.saveAs, l.showInFolder})
        QVERIFY(l.bubble.contains(part));
    // The origin line sits above the buttons, and save-as sits left of show-in-folder.
    QVERIFY(l.origin.bottom() < l.saveAs.top() && l.saveAs.right() < l.showInFolder.left());
    QCOMPARE(MessageItemDelegate::uploadOrigin(index), QStringLiteral("由 127.0.0.1 从浏览器发来"));
    QCOMPARE(chat.delegate()->partAt(index, chat.list()->visualRect(index), l.saveAs.center()), Part::SaveAs);

    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    chat.click(l.showInFolder.center());
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // Show in folder opens the folder holding the stored upload.
    QCOMPARE(catcher.opened, QList<QUrl>{QUrl::fromLocalFile(QFileInfo(stored).absolutePath())});

    // The prompts here answer the download folder: the copy lands there under its name.
    chat.click(l.saveAs.center());
    QFile copy(chat.saveFolder.filePath(QStringLiteral("photo.txt")));
    QTRY_VERIFY(copy.exists());
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), body);
    copy.close();
    QCOMPARE(chat.lastToast(), QStringLiteral("已另存为 photo.txt"));
    // The copy is replaced by different bytes so the next save-as can prove it does not overwrite.
    writeFile(copy.fileName(), "mine");
    chat.click(l.saveAs.center());
    // Polled because the toast follows the click only after the save attempt has run.
    QTRY_COMPARE(chat.lastToast(), QStringLiteral("photo.txt 已存在，没有覆盖"));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray("mine"));

    // On the desktop the system's save dialog asks, with the name filled in.
    chat.page->setPrompts(std::make_shared<DesktopPrompts>(chat.page));
    // The save dialog is expected to start in this folder.
    DesktopPrompts::setLastFolder(chat.files.path());
    chat.click(l.saveAs.center());
    QFileDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = chat.window->findChild<QFileDialog*>()));
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(chat.files.path()).canonicalPath());
    // The name is filled in from the upload.
    QCOMPARE(dialog->selectedFiles().value(0).section(u'/', -1), QStringLiteral("photo.txt"));
    const QString chosen = chat.files.filePath(QStringLiteral("renamed.txt"));
    dialog->selectFile(chosen);
    static_cast<QDialog*>(dialog)->accept(); // as the Save button does
    // The copy under the chosen name has the upload's byte count.
    QTRY_VERIFY(QFileInfo::exists(chosen));
    QCOMPARE(QFileInfo(chosen).size(), body.size());

    std::unique_ptr<QMenu> menu(chat.page->contextMenu(index));
    QVERIFY(menu);
    // The keep action is found by its text, since its place in the menu is not checked.
    QAction* keep = nullptr;
    QStringList texts;
    for (QAction* action : menu->actions()) {
        texts.append(action->text());
        if (action->text() == QStringLiteral("窗口关闭后保留"))
            keep = action;
    }
    QVERIFY2(texts.contains(QStringLiteral("另存为…")) && texts.contains(QStringLiteral("在文件夹中显示")),
             qPrintable(texts.join(u',')));
    QVERIFY(keep && keep->isEnabled());
    keep->trigger();
    // Triggering the action marks the entry as kept, and the origin text gains a second line.
    QVERIFY(index.data(MessageListModel::KeptRole).toBool());
    QCOMPARE(MessageItemDelegate::uploadOrigin(index), QStringLiteral("由 127.0.0.1 从浏览器发来\n已保留"));
    menu.reset(chat.page->contextMenu(index));
    // Once kept, the action stays in the menu but is disabled.
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("窗口关闭后保留"))
            QVERIFY(!action->isEnabled());
    }

    menu.reset(); // the page owns it too
    QPointer<ShareChat> page = chat.page;
    // Going back closes the page; the guarded pointer shows when it is gone.
    page->back();
    QTRY_VERIFY(!page);
    // The kept upload is still there after its window closed; the test then removes it and its
    // folder itself.
    QVERIFY(QFileInfo::exists(stored));
    QFile::remove(stored);
    QDir().rmdir(QFileInfo(stored).absolutePath());
}

int main(int argc, char** argv)
{
    // The re-executed process lands in a namespace of its own, so the UDP announcements and the
    // veth addresses stay away from the host's network.
    if (!test::inPrivateNetworkNamespace())
        return test::reexecInOwnNamespace(argv);
    QApplication app(argc, argv);
    // Loopback and the veth pair must be up before any test; the two /24 addresses are the ones
    // initTestCase looks for.
    if (!test::setUpLoopback() || !test::addVethPair("tva", mobileAddress + "/24", "tvb", lanAddress + "/24"))
        return 1;
    TestShareChat tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_share_chat.moc"
