/*
 * Checks which lister Directory::getPlatformDirectory builds for each platform forced through
 * setPlatformOverride. Android gets DirectoryUnix, Windows gets DirectoryWindows, and macOS gets
 * DirectoryBrowser; the other platforms throw. It also checks that DirectoryBrowser lists nothing,
 * and how DirectoryWindows orders its entries and reports a missing directory.
 */
#include "directory.h"
#include "directory_browser.h"
#include "directory_unix.h"
#include "directory_windows.h"
#include "future_wait.h"
#include "platform.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::filemanager;

namespace {
class DirectoryFactoryTest : public ::testing::Test {
protected:
    // The override is global, so it is cleared after every test so that later tests see the real
    // platform.
    void TearDown() override { setPlatformOverride(std::nullopt); }
};
} // namespace

TEST_F(DirectoryFactoryTest, PicksTheListerOfThePlatform)
{
    setPlatformOverride(Platform::Android);
    const DirectoryPtr unix1 = Directory::getPlatformDirectory(QStringLiteral("/a"), QStringLiteral("drwx"));
    const DirectoryPtr unix2 = Directory::getPlatformDirectory(QStringLiteral("/a"));
    EXPECT_NE(dynamic_cast<DirectoryUnix*>(unix1.get()), nullptr);
    EXPECT_EQ(unix1->info, QStringLiteral("drwx"));
    // Every Unix entry has a shell of its own.
    EXPECT_NE(unix1->runner, nullptr);
    // Two listers for the same path get separate runners, so their shells never share state such
    // as the working directory.
    EXPECT_NE(unix1->runner, unix2->runner);

    setPlatformOverride(Platform::Windows);
    EXPECT_NE(dynamic_cast<DirectoryWindows*>(Directory::getPlatformDirectory(QStringLiteral("/a")).get()), nullptr);
    setPlatformOverride(Platform::MacOS);
    const DirectoryPtr browser = Directory::getPlatformDirectory(QStringLiteral("/a"));
    EXPECT_NE(dynamic_cast<DirectoryBrowser*>(browser.get()), nullptr);
    EXPECT_EQ(browser->runner, nullptr);
}

TEST_F(DirectoryFactoryTest, OtherPlatformsHaveNoLister)
{
    for (Platform p : {Platform::Linux, Platform::IOS, Platform::Other}) {
        setPlatformOverride(p);
        try {
            Directory::getPlatformDirectory(QStringLiteral("/"));
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            // The exception message is compared exactly, so changing its text breaks this test.
            EXPECT_STREQ(e.what(), "没有平台对应的实现");
        }
    }
}

TEST_F(DirectoryFactoryTest, BrowserListsNothing)
{
    QFuture<FileList> future = DirectoryBrowser(QStringLiteral("/")).list();
    ASSERT_TRUE(test::waitFor(future));
    EXPECT_TRUE(future.result().isEmpty());
}

TEST_F(DirectoryFactoryTest, WindowsListerPutsTheParentLinkFirst)
{
    setPlatformOverride(Platform::Windows);
    QTemporaryDir root;
    ASSERT_TRUE(QDir().mkdir(root.filePath(QStringLiteral("sub"))));
    QFile f(root.filePath(QStringLiteral("a file")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    QFuture<FileList> future = DirectoryWindows(root.path()).list();
    ASSERT_TRUE(test::waitFor(future));
    const FileList entries = future.result();
    ASSERT_EQ(entries.size(), 3);
    // The parent link comes first and is the directory path joined with QDir::separator() and
    // "..".
    EXPECT_EQ(entries[0]->path, root.path() + QDir::separator() + QStringLiteral(".."));
    EXPECT_TRUE(entries[0]->isDirectory());
    // The file and "sub" may come in either order. Only "sub" is a directory, and this lister
    // leaves info empty.
    for (const FileEntityPtr& e : entries.mid(1)) {
        EXPECT_EQ(e->isDirectory(), e->path.endsWith(QStringLiteral("sub"))) << e->path.toStdString();
        EXPECT_EQ(e->info, QString());
    }

    // The future still finishes. result() then rethrows the runtime_error the listing stored.
    QFuture<FileList> missing = DirectoryWindows(root.filePath(QStringLiteral("nope"))).list();
    ASSERT_TRUE(test::waitFor(missing));
    EXPECT_THROW(missing.result(), std::runtime_error);
}
