/*
 * Checks walkDir against small trees built in a temporary directory. The fixture's walk helper
 * runs walkDir to the end and checks that every entry lies below the root and that each folder
 * comes before its contents. It then turns the entries into sorted lines of relative path, kind
 * and size, so each test compares one string. The cases cover links, a fifo, a missing or
 * non-folder root, a walk cancelled before it starts, and sub-folders that cannot be read.
 */
#include "as_nobody.h"
#include "controller/dir_walk.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tolvane;
using tolvane::test::writeFile;

namespace {

using Kind = DirWalkEntry::Kind;

class DirWalkTest : public ::testing::Test {
protected:
    // The walked root is a "shared" sub-folder, not the temporary directory itself, so tests can
    // place files outside it (outside/) and link into them.
    QString root() const { return dir.path() + "/shared"; }

    // One line per entry, sorted: its path below the root, its kind, its size.
    std::string walk(const QString& from)
    {
        // The flag stays false, so walkDir only stops on an error or at the end of the tree.
        const std::atomic_bool cancelled = false;
        const DirWalkResult result = walkDir(from, cancelled);
        EXPECT_TRUE(result.ok()) << result.failedPath.toStdString() << ": " << result.error.toStdString();
        QStringList lines;
        QStringList seen;
        for (const DirWalkEntry& entry : result.entries) {
            EXPECT_TRUE(entry.path.startsWith(root() + u'/')) << entry.path.toStdString();
            const QString below = entry.path.mid(root().size());
            // A folder comes before what it holds.
            const QString parent = below.section(u'/', 0, -2);
            // "seen" follows walk order, not sorted order. For "/s/t" the parent is "/s". For
            // "/a.txt" it is the empty section before the first slash, so top-level entries always
            // pass.
            EXPECT_TRUE(parent.isEmpty() || seen.contains(parent)) << below.toStdString();
            seen.append(below);
            const char* kind = entry.kind == Kind::File ? "file" : entry.kind == Kind::Folder ? "folder" : "other";
            lines.append(QStringLiteral("%1 %2 %3").arg(below, QString::fromLatin1(kind)).arg(entry.size));
        }
        // Sorting makes the comparison independent of walk order, which has already been checked
        // above.
        lines.sort();
        return lines.join(u'\n').toStdString();
    }

    QTemporaryDir dir;
};

// Every depth, links followed to files and folders, a folder listed before its content,
// a link to nothing and a pipe as plain entries, and a link back up listed but not entered.
TEST_F(DirWalkTest, ListsEveryDepthFollowingLinks)
{
    ASSERT_TRUE(writeFile(root() + "/a.txt", "12345"));
    ASSERT_TRUE(writeFile(root() + "/s/t/deep.bin", QByteArray(700, 'x')));
    ASSERT_TRUE(writeFile(dir.path() + "/outside/o.txt", "out"));
    ASSERT_TRUE(QDir().mkpath(root() + "/empty"));
    // A link to a folder outside the root is followed: its file shows up as /linked/o.txt.
    ASSERT_TRUE(QFile::link(dir.path() + "/outside", root() + "/linked"));
    ASSERT_TRUE(QFile::link(root() + "/a.txt", root() + "/s/a-link"));
    ASSERT_TRUE(QFile::link(root() + "/nowhere", root() + "/dangling"));
    // This link points back at the root and forms a loop. The expected output lists /s/t/up as a
    // folder with nothing below it.
    ASSERT_TRUE(QFile::link(root(), root() + "/s/t/up"));
    // A named pipe must be reported as "other" with size 0, like the dangling link.
    ASSERT_EQ(mkfifo(QFile::encodeName(root() + "/pipe").constData(), 0600), 0);

    const std::string expected = "/a.txt file 5\n"
                                 "/dangling other 0\n"
                                 "/empty folder 0\n"
                                 "/linked folder 0\n"
                                 "/linked/o.txt file 3\n"
                                 "/pipe other 0\n"
                                 "/s folder 0\n"
                                 "/s/a-link file 5\n"
                                 "/s/t folder 0\n"
                                 "/s/t/deep.bin file 700\n"
                                 "/s/t/up folder 0";
    EXPECT_EQ(walk(root()), expected);

    // A trailing slash on the folder changes nothing.
    EXPECT_EQ(walk(root() + "/"), expected);
}

TEST_F(DirWalkTest, AMissingRootOrAFileFailsTheWalk)
{
    ASSERT_TRUE(writeFile(root() + "/a.txt", "a"));
    const std::atomic_bool cancelled = false;
    // Both a missing path and a regular file must fail, name exactly the given path and return no
    // entries.
    for (const QString& path : QStringList{root() + "/missing", root() + "/a.txt"}) {
        const DirWalkResult result = walkDir(path, cancelled);
        EXPECT_FALSE(result.ok()) << path.toStdString();
        EXPECT_EQ(result.failedPath, path);
        EXPECT_TRUE(result.entries.isEmpty());
    }
}

TEST_F(DirWalkTest, StopsWhenCancelled)
{
    ASSERT_TRUE(writeFile(root() + "/a.txt", "a"));
    // The flag is already set before the call, so the result must be marked cancelled, not ok, and
    // empty.
    const std::atomic_bool cancelled = true;
    const DirWalkResult result = walkDir(root(), cancelled);
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.entries.isEmpty());
}

// A sub-folder that cannot be listed, or whose entries cannot be looked at, fails the
// whole walk and names that folder.
TEST_F(DirWalkTest, AnUnreadableSubFolderFailsTheWalk)
{
    // In the run that gets a child back, the test only checks the child's outcome and returns. The
    // body below runs only in the other run.
    if (const auto child = test::rerunAsNobody()) {
        EXPECT_TRUE(test::passedOneTest(*child)) << child->out.toStdString() << child->err.toStdString();
        return;
    }
    ASSERT_TRUE(writeFile(root() + "/fine.txt", "f"));
    ASSERT_TRUE(writeFile(root() + "/a/no-read/x.txt", "x"));
    ASSERT_TRUE(writeFile(root() + "/b/no-search/y.txt", "y"));
    const std::atomic_bool cancelled = false;
    const struct {
        QString folder;
        QFile::Permissions permissions;
    } cases[] = {
        {root() + "/a/no-read", QFile::WriteOwner | QFile::ExeOwner},
        {root() + "/b/no-search", QFile::ReadOwner | QFile::WriteOwner},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(QFile::setPermissions(c.folder, c.permissions));
        const DirWalkResult result = walkDir(root(), cancelled);
        EXPECT_FALSE(result.ok());
        // A prefix match, because the failure may name the folder itself or an entry inside it.
        EXPECT_TRUE(result.failedPath.startsWith(c.folder)) << result.failedPath.toStdString();
        EXPECT_FALSE(result.error.isEmpty());
        EXPECT_TRUE(result.entries.isEmpty());
        // Restores full owner rights, so the next case meets only its own blocked folder.
        QFile::setPermissions(c.folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // With both folders restored, the same tree walks cleanly again.
    EXPECT_TRUE(walkDir(root(), cancelled).ok());
}

} // namespace
