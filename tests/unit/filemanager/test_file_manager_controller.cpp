/*
 * Tests the file manager's controller and its selection list against a temporary directory holding
 * "one" and "two", each with one empty file named "in-" plus the directory name. Each test forces
 * the Android platform, runs listings through "sh", and uses "ls" with long-iso times as the
 * lister. The tests wait on the futures that updateFileNodes returns, then check the stored nodes
 * and how many times a listener ran. They cover a sorted listing, a dropped stale listing, a
 * failed listing that changes nothing, and a listing ended with its controller; the selection test
 * covers order and duplicate paths.
 */
#include "file_entity_extension.h"
#include "file_manager_config.h"
#include "file_manager_controller.h"
#include "file_select_controller.h"
#include "file_unix.h"
#include "future_wait.h"
#include "kep_process.h"
#include "platform.h"
#include "runtime_envir.h"

#include <QDir>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::filemanager;

namespace {

class FileManagerControllerTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, before any SetUp, so every controller sees an initialised
    // runtime environment.
    static void SetUpTestSuite() { RuntimeEnvir::initEnvirWithPackageName(QStringLiteral("tolvane.test")); }

    void SetUp() override
    {
        // These overrides are global: each one set here is cleared in TearDown, and
        // FailedRefreshChangesNothing relies on that when it changes the platform and shell
        // partway through.
        setPlatformOverride(Platform::Android);
        KepProcess::setShellOverride(QStringLiteral("sh"));
        FileManagerConfig::setListerOverride(
            QStringList{QStringLiteral("ls"), QStringLiteral("--time-style=long-iso")});
        // Gives every test the same known tree: root/one/in-one and root/two/in-two.
        for (const char* d : {"one", "two"}) {
            ASSERT_TRUE(QDir().mkdir(root_.filePath(QString::fromUtf8(d))));
            // Opening for writing creates the file empty, which is all the listing needs.
            QFile f(root_.filePath(QString::fromUtf8(d) + QStringLiteral("/in-") + QString::fromUtf8(d)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }

    void TearDown() override
    {
        // Passing nullopt returns each override to its default, so later suites are not affected.
        setPlatformOverride(std::nullopt);
        KepProcess::setShellOverride(std::nullopt);
        FileManagerConfig::setListerOverride(std::nullopt);
    }

    // The processes this test process started and that still run.
    static QStringList children()
    {
        // Each thread has its own children file under /proc/self/task/<tid>, so all threads are
        // read to catch a shell started from a worker thread; the file holds space-separated pids.
        QStringList pids;
        for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile file(QStringLiteral("/proc/self/task/%1/children").arg(task));
            if (file.open(QIODevice::ReadOnly))
                pids += QString::fromLatin1(file.readAll()).split(u' ', Qt::SkipEmptyParts);
        }
        return pids;
    }

    static QStringList names(const FileList& entries)
    {
        QStringList result;
        for (const FileEntityPtr& e : entries)
            result << EntityExt::name(*e);
        return result;
    }

    // Removed along with its contents when the fixture is destroyed, after each test.
    QTemporaryDir root_;
};

} // namespace

TEST_F(FileManagerControllerTest, RefreshStoresTheSortedListingAndNotifies)
{
    FileManagerController controller(root_.path());
    int calls = 0;
    auto listener = std::make_shared<std::function<void()>>([&calls] { ++calls; });
    controller.addListener(listener);
    // The same shared_ptr is added twice, yet calls ends at 1 after one refresh, so a duplicate
    // registration leads to one call.
    controller.addListener(listener);

    // With no argument the refresh lists the current directory, the root given to the constructor.
    ASSERT_TRUE(test::waitFor(controller.updateFileNodes()));
    // ".." always comes first, followed by the entries in name order.
    EXPECT_EQ(names(controller.fileNodes()),
              (QStringList{QStringLiteral(".."), QStringLiteral("one"), QStringLiteral("two")}));
    EXPECT_EQ(calls, 1);

    // With the listener removed, entering "one" changes dirPath and the nodes but leaves calls at
    // 1.
    controller.removeListener(listener);
    ASSERT_TRUE(test::waitFor(controller.updateFileNodes(root_.filePath(QStringLiteral("one")))));
    EXPECT_EQ(controller.dirPath(), root_.filePath(QStringLiteral("one")));
    EXPECT_EQ(names(controller.fileNodes()), (QStringList{QStringLiteral(".."), QStringLiteral("in-one")}));
    EXPECT_EQ(calls, 1);
}

// Entering one directory and at once another: only the latest directory's listing is
// kept, whichever arrives first.
TEST_F(FileManagerControllerTest, StaleListingIsDropped)
{
    FileManagerController controller(root_.path());
    int calls = 0;
    auto listener = std::make_shared<std::function<void()>>([&calls] { ++calls; });
    controller.addListener(listener);

    // Both refreshes are started before either is awaited, so the two listings overlap.
    QFuture<void> first = controller.updateFileNodes(root_.filePath(QStringLiteral("one")));
    QFuture<void> second = controller.updateFileNodes(root_.filePath(QStringLiteral("two")));
    ASSERT_TRUE(test::waitFor(first));
    ASSERT_TRUE(test::waitFor(second));
    EXPECT_EQ(names(controller.fileNodes()), (QStringList{QStringLiteral(".."), QStringLiteral("in-two")}));
    // Only the "two" listing is stored and notified; the "one" listing changes nothing whenever it
    // finishes.
    EXPECT_EQ(calls, 1);
}

TEST_F(FileManagerControllerTest, FailedRefreshChangesNothing)
{
    FileManagerController controller(root_.path());
    ASSERT_TRUE(test::waitFor(controller.updateFileNodes()));
    const FileList before = controller.fileNodes();
    int calls = 0;
    auto listener = std::make_shared<std::function<void()>>([&calls] { ++calls; });
    controller.addListener(listener);

    // Under the Linux platform the refresh fails, and the future carries a std::runtime_error.
    setPlatformOverride(Platform::Linux);
    QFuture<void> failed = controller.updateFileNodes();
    ASSERT_TRUE(test::waitFor(failed));
    // QFuture::waitForFinished rethrows the exception stored in a finished future.
    EXPECT_THROW(failed.waitForFinished(), std::runtime_error);
    EXPECT_EQ(controller.fileNodes(), before);

    setPlatformOverride(Platform::Android);
    // A shell path that does not exist gives a second kind of failure; only the unchanged nodes
    // are checked here, not the error.
    KepProcess::setShellOverride(QStringLiteral("/no/such/shell"));
    QFuture<void> shellFailed = controller.updateFileNodes();
    ASSERT_TRUE(test::waitFor(shellFailed));
    EXPECT_EQ(controller.fileNodes(), before);
    // Neither failure notified the listener.
    EXPECT_EQ(calls, 0);
}

// A page closed while its listing runs takes the listing with it: the shell is stopped
// and nothing of the listing stays behind.
TEST_F(FileManagerControllerTest, ListingRunningWhenTheControllerGoesEndsWithIt)
{
    // The script sleeps for 8 s before running ls, which leaves time to destroy the controller
    // while its shell is still running.
    const QString slow = root_.filePath(QStringLiteral("slow-ls"));
    {
        QFile script(slow);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nsleep 8\nexec ls \"$@\"\n");
    }
    // The owner needs execute permission, or the lister could not be started at all.
    ASSERT_TRUE(QFile::setPermissions(slow, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    FileManagerConfig::setListerOverride(QStringList{slow});
    // No children may remain from earlier tests, or the checks below would count them.
    ASSERT_TRUE(children().isEmpty());

    auto controller = std::make_unique<FileManagerController>(root_.path());
    QFuture<void> listing = controller->updateFileNodes();
    // Events are pumped for up to 5 s until the shell appears as a child.
    QDeadlineTimer started(5000);
    while (children().isEmpty() && !started.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(children().isEmpty());

    controller.reset();
    // The 3 s limit is well below the script's 8 s sleep, so a shell that ended on its own could
    // not make this pass.
    QDeadlineTimer gone(3000);
    while (!children().isEmpty() && !gone.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    EXPECT_EQ(children(), QStringList());
    ASSERT_TRUE(test::waitFor(listing));
    // Destroying the controller leaves its pending future finished and cancelled, not completed.
    EXPECT_TRUE(listing.isCanceled());
}

TEST(FileSelectControllerTest, KeepsSelectionOrderAndEachPathOnce)
{
    FileSelectController selection;
    selection.addCheck(std::make_shared<FileUnix>(QStringLiteral("/b")));
    selection.addCheck(std::make_shared<FileUnix>(QStringLiteral("/a")));
    // A path already in the list is not added again, and "/b" keeps its first position.
    selection.addCheck(std::make_shared<FileUnix>(QStringLiteral("/b")));
    ASSERT_EQ(selection.checkList().size(), 2);
    EXPECT_EQ(selection.checkList()[0]->path, QStringLiteral("/b"));
    EXPECT_EQ(selection.checkList()[1]->path, QStringLiteral("/a"));
    // Removal uses a separate object with the same path, so entries are matched by path, not by
    // pointer.
    selection.removeCheck(FileUnix(QStringLiteral("/b")));
    ASSERT_EQ(selection.checkList().size(), 1);
    EXPECT_EQ(selection.checkList()[0]->path, QStringLiteral("/a"));
    EXPECT_FALSE(selection.isChecked(FileUnix(QStringLiteral("/b"))));
}
