/*
 * Drives the file manager's list view, window and select pages with synthetic mouse and key events
 * over a real temporary directory tree. It checks row details, selection by tap and swipe, refresh
 * by pulling down, and what the pick futures deliver. initTestCase builds the tree and sets
 * overrides for platform, shell, lister and start path, so listings come from `ls
 * --time-style=long-iso` run through sh on the Android platform unless a test changes it. The page
 * tests open pages on the shared PageStack through FileManager::pickFiles or pickDirectory, with
 * home_ as the asker. cleanup pops back to home_ and restores platform and asset prefix, so each
 * test starts from the same stack.
 */
#include "directory.h"
#include "directory_select_page.h"
#include "file_item.h"
#include "file_item_suffix.h"
#include "file_manager.h"
#include "file_manager_config.h"
#include "file_manager_controller.h"
#include "file_manager_list_view.h"
#include "file_manager_window.h"
#include "file_select_controller.h"
#include "file_select_page.h"
#include "item_head.h"
#include "kep_process.h"
#include "page_stack.h"
#include "platform.h"
#include "runtime_envir.h"
#include "vo_icon_button.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace tolvane;
using namespace tolvane::filemanager;

namespace {

// Delivers the event synchronously with sendEvent, so the widget's handlers have run when this
// returns; button is the button that changed and buttons the state after it, so a release passes
// NoButton as the state and a move passes NoButton as the button with LeftButton held.
void sendMouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(pos), widget->mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void tap(QWidget* row)
{
    // Press and release at the same point, x 60 and halfway down the row, with no move between, so
    // the row sees no drag at all.
    const QPoint at(60, FileItem::rowHeight / 2);
    sendMouse(row, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    sendMouse(row, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

// A drag to the right by dx pixels, in steps as a finger would move.
void swipe(QWidget* row, int dx)
{
    QPoint at(60, FileItem::rowHeight / 2);
    sendMouse(row, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    // Steps of 10 with the last one cut to what remains: from x 60, dx 45 moves to 70, 80, 90, 100
    // and then 105.
    for (int moved = 0; moved < dx; moved += 10) {
        at.rx() += qMin(10, dx - moved);
        sendMouse(row, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
    }
    sendMouse(row, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

// Waits on the event loop, deferred deletions included (closed pages go that way).
template <typename T> bool waitFor(const QFuture<T>& future)
{
    // qWaitFor keeps the event loop running until the future finishes or 10 seconds pass, and
    // returns false on timeout, so callers wrap it in QVERIFY.
    return QTest::qWaitFor([&] { return future.isFinished(); }, 10000);
}

FileItem* waitRow(FileManagerListView* view, const QString& path)
{
    // Listings arrive asynchronously, so this polls for up to 5 seconds and returns nullptr if no
    // row for path appears by then.
    return QTest::qWaitFor([&] { return view->rowFor(path) != nullptr; }, 5000) ? view->rowFor(path) : nullptr;
}

// The pages open on the page stack of the window that asks, not as windows of their own.
template <typename Page> Page* openPage(PageStack* stack)
{
    Page* found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            // Returns the stack's top once it is a Page, or nullptr if after 2 seconds the top is
            // still some other widget.
            found = qobject_cast<Page*>(stack->top());
            return found != nullptr;
        },
        2000);
    return found;
}

} // namespace

// QtTest runs the slots in declaration order, with cleanup after each, and every test shares
// root_, host_, stack_ and home_.
class TestFileManagerPages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void rowsShowEntriesWithTheirDetails();
    void tapSelectsFilesOnlyInFileLists();
    void swipeOf40SelectsAnyEntry();
    void emptyListingShowsNoRows();
    void pullingDownAtTheTopRefreshes();
    void selectingAcrossDirectoriesReturnsBothInOrder();
    void confirmingAtOnceReturnsAnEmptyList();
    void folderPageReturnsTheEnteredPath();
    void folderPageParentLinkGoesUp();
    // Supplies the rows; QtTest runs closingWithoutConfirmReturnsNone once for each.
    void closingWithoutConfirmReturnsNone_data();
    void closingWithoutConfirmReturnsNone();
    void parentOfRootStaysRoot();
    void windowsListerEntersDirectories();
    void picturesComeFromThePackagePrefixInsideAnotherApp();

private:
    QString path(const QString& relative) const { return root_.path() + u'/' + relative; }
    void write(const QString& relative, const QByteArray& bytes)
    {
        QFile f(path(relative));
        // A failing QVERIFY returns only from this helper; the failure is recorded but the calling
        // test goes on.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // The tree every test lists; it is removed with the fixture.
    QTemporaryDir root_;
    QWidget host_;
    // Parented to host_, which initTestCase sizes to 414 by 800 and shows, so the pages pushed
    // onto the stack are laid out at that size.
    PageStack* stack_ = new PageStack(&host_);
    // The asker passed to pickFiles and pickDirectory, so the pages open on the stack holding it;
    // it is the bottom page cleanup returns to.
    QWidget* home_ = new QWidget;
};

void TestFileManagerPages::initTestCase()
{
    // Overrides are set before any controller exists; the long-iso time style gives the date form
    // rowsShowEntriesWithTheirDetails matches.
    RuntimeEnvir::initEnvirWithPackageName(QStringLiteral("tolvane.test"));
    setPlatformOverride(Platform::Android);
    KepProcess::setShellOverride(QStringLiteral("sh"));
    FileManagerConfig::setListerOverride(QStringList{QStringLiteral("ls"), QStringLiteral("--time-style=long-iso")});
    FileManagerConfig::setInitPathOverride(root_.path());

    // Music gets exactly two subdirectories; its item count in the details is checked against this
    // layout.
    QVERIFY(QDir().mkpath(path(QStringLiteral("Music/one"))));
    QVERIFY(QDir().mkpath(path(QStringLiteral("Music/two"))));
    QVERIFY(QDir().mkpath(path(QStringLiteral("lib_src"))));
    QVERIFY(QDir().mkpath(path(QStringLiteral("sub"))));
    // 2048 bytes, so the size column reads 2.0k.
    write(QStringLiteral("a.bin"), QByteArray(2048, 'a'));
    write(QStringLiteral("a.txt"), "a");
    write(QStringLiteral("sub/b.txt"), "b");
    // These files carry three bytes of text; only their names differ, each picked for the head it
    // should get.
    for (const char* name : {"app.apk", "photo.PNG", "x.zip", "v.mp4"})
        write(QString::fromUtf8(name), "x");
    // pic.png is a real, decodable image and should get a thumbnail head, while photo.PNG holds
    // text and gets a plain file head.
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(path(QStringLiteral("pic.png"))));
    // sdcard is a symbolic link to Music, used for the link marker and for entering a folder
    // through a link.
    QVERIFY(QFile::link(path(QStringLiteral("Music")), path(QStringLiteral("sdcard"))));

    host_.resize(414, 800);
    stack_->resize(host_.size());
    // Pushed first so it is the bottom page; cleanup pops until it is on top again.
    stack_->push(home_);
    host_.show();
}

void TestFileManagerPages::cleanup()
{
    FileManagerConfig::setAssetPrefix(QString());
    setPlatformOverride(Platform::Android);
    // The empty body is intended: back() runs in the condition, and the loop also ends when back()
    // returns false, so it cannot spin if nothing pops.
    while (stack_->top() != home_ && stack_->back()) {
    }
}

void TestFileManagerPages::cleanupTestCase()
{
    // nullopt lifts each override set in initTestCase.
    setPlatformOverride(std::nullopt);
    KepProcess::setShellOverride(std::nullopt);
    FileManagerConfig::setListerOverride(std::nullopt);
    FileManagerConfig::setInitPathOverride(std::nullopt);
}

void TestFileManagerPages::rowsShowEntriesWithTheirDetails()
{
    FileSelectController selection;
    FileManagerController controller(root_.path());
    FileManagerListView view(&controller, WindowType::selectFile, &selection, Qt::blue);
    view.resize(414, 800);
    view.show();
    QVERIFY(waitRow(&view, path(QStringLiteral("Music"))));

    // The first row is the parent link, root/.., and its details are three spaces.
    QCOMPARE(view.rows().first()->entity()->path, path(QStringLiteral("..")));
    QCOMPARE(view.rows().first()->detailsText(), QStringLiteral("   "));

    // Long-iso date: four-digit year, month and day, two spaces, then hours and minutes.
    const QString date = QStringLiteral("\\d{4}-\\d\\d-\\d\\d  \\d\\d:\\d\\d");
    const QString music = view.rowFor(path(QStringLiteral("Music")))->detailsText();
    // A directory shows date, item count, a mode string starting with d, and a trailing space
    // where a file's size would be.
    QVERIFY2(QRegularExpression(u'^' + date + QStringLiteral(" 4项 d[-rwxsStT]{9} $")).match(music).hasMatch(),
             qPrintable(music));
    const QString bin = view.rowFor(path(QStringLiteral("a.bin")))->detailsText();
    // A file shows two spaces where the count would be, a mode starting with -, and 2048 bytes as
    // 2.0k.
    QVERIFY2(QRegularExpression(u'^' + date + QStringLiteral("  -[-rwx]{9} 2\\.0k$")).match(bin).hasMatch(),
             qPrintable(bin));

    // The link row keeps its own name and shows the marker, yet its entity counts as a directory
    // since the link points at Music; Music itself has no marker.
    FileItem* link = view.rowFor(path(QStringLiteral("sdcard")));
    QVERIFY(link);
    QCOMPARE(link->nameText(), QStringLiteral("sdcard"));
    QVERIFY(link->hasLinkMarker());
    QVERIFY(link->entity()->isDirectory());
    QVERIFY(!view.rowFor(path(QStringLiteral("Music")))->hasLinkMarker());

    const QList<QPair<QString, HeadKind>> heads = {
        {QStringLiteral("app.apk"), HeadKind::apk},       {QStringLiteral("photo.PNG"), HeadKind::file},
        {QStringLiteral("pic.png"), HeadKind::thumbnail}, {QStringLiteral("x.zip"), HeadKind::zip},
        {QStringLiteral("v.mp4"), HeadKind::video},       {QStringLiteral("Music"), HeadKind::directory}};
    for (const auto& [name, kind] : heads) {
        FileItem* row = view.rowFor(path(name));
        QVERIFY2(row, qPrintable(name));
        QVERIFY2(headKind(*row->entity()) == kind, qPrintable(name));
        // Every head kind builds a non-null widget at scale 1.
        QVERIFY(!getWidgetFromExtension(*row->entity(), Qt::blue, 1).isNull());
    }
    // Only app.apk and lib_src get the suffix button here; Music and a.bin do not.
    QVERIFY(FileItemSuffix::hasButton(*view.rowFor(path(QStringLiteral("app.apk")))->entity()));
    QVERIFY(FileItemSuffix::hasButton(*view.rowFor(path(QStringLiteral("lib_src")))->entity()));
    QVERIFY(!FileItemSuffix::hasButton(*view.rowFor(path(QStringLiteral("Music")))->entity()));
    QVERIFY(!FileItemSuffix::hasButton(*view.rowFor(path(QStringLiteral("a.bin")))->entity()));
    // Renders the whole view once after all rows are built.
    QVERIFY(view.grab().width() > 0);
}

void TestFileManagerPages::tapSelectsFilesOnlyInFileLists()
{
    FileSelectController selection;
    FileManagerController controller(root_.path());
    FileManagerListView view(&controller, WindowType::selectFile, &selection, Qt::blue);
    QStringList tapped;
    // onTap sees every tap, directories included, so tapped records taps that select nothing.
    view.onTap = [&tapped](const FileEntityPtr& e) { tapped << e->path; };
    view.show();
    FileItem* file = waitRow(&view, path(QStringLiteral("a.bin")));
    QVERIFY(file);

    // A tap toggles a file: the second tap on a.bin unchecks it.
    tap(file);
    QVERIFY(file->isChecked());
    tap(file);
    QVERIFY(!file->isChecked());
    FileItem* dir = view.rowFor(path(QStringLiteral("Music")));
    // In a file list a directory tap selects nothing; the selection stays empty.
    tap(dir);
    QVERIFY(!dir->isChecked());
    QVERIFY(selection.checkList().isEmpty());
    QCOMPARE(tapped, (QStringList{path(QStringLiteral("a.bin")), path(QStringLiteral("a.bin")),
                                  path(QStringLiteral("Music"))}));

    FileSelectController folderSelection;
    // rowFor is called on this view without waiting, so it relies on the shared controller's
    // listing already being loaded; in a folder list a file tap adds nothing.
    FileManagerListView folderView(&controller, WindowType::selectDirectory, &folderSelection, Qt::blue);
    tap(folderView.rowFor(path(QStringLiteral("a.bin"))));
    QVERIFY(folderSelection.checkList().isEmpty());
}

void TestFileManagerPages::swipeOf40SelectsAnyEntry()
{
    FileSelectController selection;
    FileManagerController controller(root_.path());
    FileManagerListView view(&controller, WindowType::selectFile, &selection, Qt::blue);
    view.show();
    FileItem* dir = waitRow(&view, path(QStringLiteral("Music")));
    QVERIFY(dir);
    FileItem* file = view.rowFor(path(QStringLiteral("a.bin")));

    // A swipe of 20 leaves the file unchecked while one of 60 checks the directory; the name's
    // threshold of 40 lies between.
    swipe(file, 20);
    QVERIFY(!file->isChecked());
    swipe(dir, 60);
    QVERIFY(dir->isChecked());
    QCOMPARE(selection.checkList().size(), 1);
    // The row slides back to rest.
    QTRY_COMPARE_WITH_TIMEOUT(dir->dragOffset(), 0.0, 2000);
    // A second swipe keeps the entry once.
    swipe(dir, 45);
    // The second swipe, 45, is also past 40, yet the list still holds one entry, so a swipe does
    // not add a duplicate.
    QCOMPARE(selection.checkList().size(), 1);
    // A drag to the left does nothing.
    QPoint at(100, 20);
    sendMouse(file, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    sendMouse(file, QEvent::MouseMove, at - QPoint(50, 0), Qt::NoButton, Qt::LeftButton);
    // Moving 50 left from x 100 leaves the offset at 0; the row does not follow a leftward drag.
    QCOMPARE(file->dragOffset(), 0.0);
    sendMouse(file, QEvent::MouseButtonRelease, at - QPoint(50, 0), Qt::LeftButton, Qt::NoButton);
    QVERIFY(!file->isChecked());
}

void TestFileManagerPages::emptyListingShowsNoRows()
{
    // With the platform set to MacOS the controller's listing of root_ comes back empty; both the
    // controller and a view shown over it are checked.
    setPlatformOverride(Platform::MacOS);
    FileSelectController selection;
    FileManagerController controller(root_.path());
    // updateFileNodes returns a future, waited on through the event loop.
    QVERIFY(waitFor(controller.updateFileNodes()));
    QVERIFY(controller.fileNodes().isEmpty());
    FileManagerListView view(&controller, WindowType::selectFile, &selection, Qt::blue);
    view.show();
    // A second update after the view exists, so the view handles an empty result and shows no
    // rows, not even the parent link.
    QVERIFY(waitFor(controller.updateFileNodes()));
    QVERIFY(view.rows().isEmpty());
}

void TestFileManagerPages::pullingDownAtTheTopRefreshes()
{
    FileSelectController selection;
    // Rooted at sub so the list is short: the parent link and b.txt.
    FileManagerController controller(path(QStringLiteral("sub")));
    FileManagerListView view(&controller, WindowType::selectFile, &selection, Qt::blue);
    view.show();
    FileItem* row = waitRow(&view, path(QStringLiteral("sub/b.txt")));
    QVERIFY(row);
    // new.txt is written after the first listing, so it appears only after a refresh.
    write(QStringLiteral("sub/new.txt"), "n");

    // A vertical move is no tap.
    QPoint at(60, 20);
    // A 30 px move straight down is neither a tap nor a swipe; nothing gets checked.
    sendMouse(row, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    sendMouse(row, QEvent::MouseMove, at + QPoint(0, 30), Qt::NoButton, Qt::LeftButton);
    sendMouse(row, QEvent::MouseButtonRelease, at + QPoint(0, 30), Qt::LeftButton, Qt::NoButton);
    QVERIFY(selection.checkList().isEmpty());

    row = view.rowFor(path(QStringLiteral("sub/b.txt")));
    sendMouse(row, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    // Six moves of 20 px each, 120 px down in all; the pull triggers a refresh that lists new.txt,
    // still selecting nothing.
    for (int dy = 20; dy <= 120; dy += 20)
        sendMouse(row, QEvent::MouseMove, at + QPoint(0, dy), Qt::NoButton, Qt::LeftButton);
    sendMouse(row, QEvent::MouseButtonRelease, at + QPoint(0, 120), Qt::LeftButton, Qt::NoButton);
    QVERIFY(waitRow(&view, path(QStringLiteral("sub/new.txt"))));
    QVERIFY(selection.checkList().isEmpty());
    // Removes new.txt so sub holds only b.txt again for later tests.
    QFile::remove(path(QStringLiteral("sub/new.txt")));
}

void TestFileManagerPages::selectingAcrossDirectoriesReturnsBothInOrder()
{
    // The future resolves when the page closes: a list on confirm, nullopt on closing any other
    // way.
    QFuture<std::optional<FileList>> result = FileManager::pickFiles(home_);
    auto* page = openPage<FileSelectPage>(stack_);
    QVERIFY(page);
    QCOMPARE(page->windowTitle(), QStringLiteral("选择文件"));
    FileManagerListView* view = page->fileManagerWindow()->listView();

    // a.txt is checked, then the tap on sub enters it, as the b.txt row shows; the selection
    // survives the change of directory and keeps the order of taps.
    tap(waitRow(view, path(QStringLiteral("a.txt"))));
    tap(view->rowFor(path(QStringLiteral("sub"))));
    FileItem* second = waitRow(view, path(QStringLiteral("sub/b.txt")));
    QVERIFY(second);
    tap(second);
    page->confirmButton()->click();

    QVERIFY(waitFor(result));
    QVERIFY(result.result().has_value());
    const FileList files = *result.result();
    QCOMPARE(files.size(), 2);
    QCOMPARE(files[0]->path, path(QStringLiteral("a.txt")));
    QCOMPARE(files[1]->path, path(QStringLiteral("sub/b.txt")));
}

void TestFileManagerPages::confirmingAtOnceReturnsAnEmptyList()
{
    // Confirming with nothing checked gives an engaged optional holding an empty list, unlike the
    // nullopt of a cancel.
    QFuture<std::optional<FileList>> result = FileManager::pickFiles(home_);
    auto* page = openPage<FileSelectPage>(stack_);
    QVERIFY(page);
    page->confirmButton()->click();
    QVERIFY(waitFor(result));
    QVERIFY(result.result().has_value());
    QVERIFY(result.result()->isEmpty());
}

void TestFileManagerPages::folderPageReturnsTheEnteredPath()
{
    QFuture<std::optional<QString>> result = FileManager::pickDirectory(home_);
    auto* page = openPage<DirectorySelectPage>(stack_);
    QVERIFY(page);
    QCOMPARE(page->windowTitle(), QStringLiteral("选择文件夹"));
    FileManagerListView* view = page->fileManagerWindow()->listView();
    // A tap on a directory row enters it; the path keeps the sdcard prefix instead of resolving to
    // Music.
    tap(waitRow(view, path(QStringLiteral("sdcard"))));
    // Entering the link lists the folder it points to.
    QVERIFY(waitRow(view, path(QStringLiteral("sdcard/one"))));
    tap(view->rowFor(path(QStringLiteral("sdcard/one"))));
    // Waiting for the new directory's parent row confirms the page has entered sdcard/one; the
    // result is the entered path, not a checked row.
    QVERIFY(waitRow(view, path(QStringLiteral("sdcard/one/.."))));
    page->confirmButton()->click();
    QVERIFY(waitFor(result));
    QCOMPARE(result.result(), std::optional<QString>(path(QStringLiteral("sdcard/one"))));
}

void TestFileManagerPages::folderPageParentLinkGoesUp()
{
    QFuture<std::optional<QString>> result = FileManager::pickDirectory(home_);
    auto* page = openPage<DirectorySelectPage>(stack_);
    QVERIFY(page);
    // Tapping the parent row at root_ enters root_'s parent, which QFileInfo(...).path() gives.
    tap(waitRow(page->fileManagerWindow()->listView(), path(QStringLiteral(".."))));
    page->confirmButton()->click();
    QVERIFY(waitFor(result));
    QCOMPARE(result.result(), std::optional<QString>(QFileInfo(root_.path()).path()));
}

void TestFileManagerPages::closingWithoutConfirmReturnsNone_data()
{
    QTest::addColumn<int>("way");
    QTest::newRow("cancel") << 0;
    QTest::newRow("back button") << 1;
    QTest::newRow("system back") << 2;
}

void TestFileManagerPages::closingWithoutConfirmReturnsNone()
{
    // way: 0 is the cancel button, 1 the back button, 2 Escape sent to the page.
    QFETCH(int, way);
    QFuture<std::optional<FileList>> result = FileManager::pickFiles(home_);
    auto* page = openPage<FileSelectPage>(stack_);
    QVERIFY(page);
    tap(waitRow(page->fileManagerWindow()->listView(), path(QStringLiteral("a.txt"))));
    // One file is checked before closing, so nullopt shows the selection is dropped, not returned.
    QCOMPARE(page->selection().checkList().size(), 1);
    if (way == 0)
        page->cancelButton()->click();
    else if (way == 1)
        page->backButton()->click();
    else
        QTest::keyClick(page, Qt::Key_Escape);
    QVERIFY(waitFor(result));
    QVERIFY(!result.result().has_value());
}

void TestFileManagerPages::parentOfRootStaysRoot()
{
    FileSelectController selection;
    // Not shown: handleTap and currentPath work without the window being visible.
    FileManagerWindow window(QStringLiteral("/"), WindowType::selectDirectory, &selection);
    // Tapping the parent link at "/" leaves both window and selection at "/"; the /tmp row it
    // waits for assumes /tmp exists on the machine.
    window.handleTap(Directory::getPlatformDirectory(QStringLiteral("..")));
    QCOMPARE(window.currentPath(), QStringLiteral("/"));
    QCOMPARE(selection.currentDirPath(), QStringLiteral("/"));
    QVERIFY(waitRow(window.listView(), QStringLiteral("/tmp")));
}

// The Windows lister answers at once: entering a directory rebuilds the list from
// inside the tap on one of its rows.
void TestFileManagerPages::windowsListerEntersDirectories()
{
    setPlatformOverride(Platform::Windows);
    FileSelectController selection;
    FileManagerWindow window(root_.path(), WindowType::selectDirectory, &selection);
    window.show();
    FileManagerListView* view = window.listView();
    // On the Windows override the parent row's path joins root_ and .. with QDir::separator().
    QCOMPARE(view->rows().first()->entity()->path, root_.path() + QDir::separator() + QStringLiteral(".."));
    tap(waitRow(view, path(QStringLiteral("sub"))));
    QVERIFY(waitRow(view, path(QStringLiteral("sub/b.txt"))));
    QCOMPARE(selection.currentDirPath(), path(QStringLiteral("sub")));
    // The first row is the parent link; tapping it returns to root_.
    tap(view->rows().first());
    QVERIFY(waitRow(view, path(QStringLiteral("a.txt"))));
    QCOMPARE(window.currentPath(), root_.path());
}

void TestFileManagerPages::picturesComeFromThePackagePrefixInsideAnotherApp()
{
    // Both copies of the icon must be in the resources: unprefixed and under packages/ferrule/.
    QVERIFY(QFile::exists(QStringLiteral(":/assets/icon/zip.svg")));
    QVERIFY(QFile::exists(QStringLiteral(":/packages/ferrule/assets/icon/zip.svg")));

    // Constructing a page sets the asset prefix by platform: empty on Linux, packages/ferrule/ on
    // Android; the value outlives the page, so cleanup clears it.
    setPlatformOverride(Platform::Linux);
    {
        FileSelectPage page;
    }
    QCOMPARE(FileManagerConfig::assetPrefix(), QString());

    setPlatformOverride(Platform::Android);
    {
        DirectorySelectPage page;
    }
    QCOMPARE(FileManagerConfig::assetPrefix(), QStringLiteral("packages/ferrule/"));
    // libraryPicture resolves the path under the prefix just set and renders it at size 20, scale
    // 1.
    QVERIFY(!libraryPicture(QStringLiteral("assets/icon/zip.svg"), 20, 1).toImage().isNull());
}

QTEST_MAIN(TestFileManagerPages)
#include "test_file_manager_pages.moc"
