/*
 * Runs DirectoryUnix against real directories. It sends a lister command through a KepProcess
 * shell and turns each output line into an entry, with the ls line kept in info. SetUp forces the
 * Android branch, a plain "sh" shell and "ls --time-style=long-iso". These overrides are static
 * and shared by every test, so TearDown resets all three. Each test builds a tree in a temporary
 * directory, lists it, and looks entries up by full path. The cases cover odd names, shell syntax
 * in paths, links, root, doubled slashes, missing or unreadable directories, device nodes and a
 * shell that cannot start.
 */
#include "directory_unix.h"
#include "file_entity_extension.h"
#include "file_manager_config.h"
#include "future_wait.h"
#include "kep_process.h"
#include "platform.h"
#include "runtime_envir.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::filemanager;

namespace {

// The phone's lister on Linux: the Android branch everywhere, a normal shell, and GNU
// ls printing dates as the phone does.
class DirectoryUnixTest : public ::testing::Test {
protected:
    // Runs once before any test of the suite, giving RuntimeEnvir a package name.
    static void SetUpTestSuite() { RuntimeEnvir::initEnvirWithPackageName(QStringLiteral("tolvane.test")); }

    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        setPlatformOverride(Platform::Android);
        KepProcess::setShellOverride(QStringLiteral("sh"));
        FileManagerConfig::setListerOverride(
            QStringList{QStringLiteral("ls"), QStringLiteral("--time-style=long-iso")});
    }

    void TearDown() override
    {
        setPlatformOverride(std::nullopt);
        KepProcess::setShellOverride(std::nullopt);
        FileManagerConfig::setListerOverride(std::nullopt);
    }

    // Joins with '/' rather than QDir::separator(), since listed paths are compared as Unix paths.
    QString path(const QString& relative) const { return root_.path() + u'/' + relative; }

    // Writes one byte so the file is not empty. ASSERT works here because the function returns
    // void.
    static void touch(const QString& file)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << file.toStdString();
        f.write("x");
    }

    // Each call gets a fresh shell unless a runner is passed in. It uses EXPECT because gtest's
    // ASSERT cannot be used in a function that returns a value.
    static FileList list(const QString& dir, std::shared_ptr<CommandRunner> runner = std::make_shared<KepProcess>())
    {
        DirectoryUnix directory(dir, {}, std::move(runner));
        QFuture<FileList> future = directory.list();
        EXPECT_TRUE(test::waitFor(future));
        return future.result();
    }

    // Returns null when no entry has exactly this path.
    static FileEntityPtr find(const FileList& entries, const QString& path)
    {
        for (const FileEntityPtr& e : entries) {
            if (e->path == path)
                return e;
        }
        return nullptr;
    }

    static QStringList paths(const FileList& entries)
    {
        QStringList result;
        for (const FileEntityPtr& e : entries)
            result << e->path;
        return result;
    }

    QTemporaryDir root_;
};

} // namespace

// An empty directory lists as its parent line alone.
TEST_F(DirectoryUnixTest, EmptyDirectoryGivesItsParentLine)
{
    ASSERT_TRUE(QDir().mkdir(path(QStringLiteral("empty"))));
    // An empty directory still yields the parent entry, joined to the directory's own path as
    // "empty/..".
    const FileList entries = list(path(QStringLiteral("empty")));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0]->path, path(QStringLiteral("empty/..")));
    EXPECT_TRUE(entries[0]->isDirectory());
    EXPECT_TRUE(entries[0]->info.startsWith(u'd'));
    // A subdirectory entry gets a shell of its own, not started yet.
    EXPECT_NE(entries[0]->runner, nullptr);
}

// Whatever a name holds, it comes back whole, as the entry of the right kind.
TEST_F(DirectoryUnixTest, NamesWithAwkwardCharactersListWhole)
{
    // Names with runs of blanks, quotes, $, backticks, ; and &, trailing dots, non-ASCII text and
    // a leading dot.
    const QStringList files = {
        QStringLiteral("with blank"),   QStringLiteral("two  blanks "),  QStringLiteral("quote'single"),
        QStringLiteral("dq\"double"),   QStringLiteral("dollar$HOME"),   QStringLiteral("back`id`tick"),
        QStringLiteral("semi;colon&"),  QStringLiteral("ends with ."),   QStringLiteral("ends with .."),
        QStringLiteral("process_exit"), QStringLiteral("中文 名字.txt"), QStringLiteral(".hidden")};
    for (const QString& name : files)
        touch(path(name));
    ASSERT_TRUE(QDir().mkdir(path(QStringLiteral("sub dir $x"))));

    const FileList entries = list(root_.path());
    // The two extra entries are the subdirectory and "..". A "." entry would break this count.
    EXPECT_EQ(entries.size(), files.size() + 2) << paths(entries).join(u'|').toStdString();
    for (const QString& name : files) {
        const FileEntityPtr e = find(entries, path(name));
        ASSERT_NE(e, nullptr) << name.toStdString();
        EXPECT_FALSE(e->isDirectory()) << name.toStdString();
        EXPECT_TRUE(e->info.startsWith(u'-'));
        // The name must be the unaltered last text of the listing line, trailing blanks included.
        EXPECT_TRUE(e->info.endsWith(name));
    }
    const FileEntityPtr sub = find(entries, path(QStringLiteral("sub dir $x")));
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->isDirectory());
    EXPECT_NE(find(entries, path(QStringLiteral(".."))), nullptr);
}

// The directory path reaches ls as one literal word: nothing in it is run by the shell.
TEST_F(DirectoryUnixTest, ShellRunsNothingButTheLister)
{
    // Each name holds shell syntax that, if the shell interpreted it, would create a pwned* file
    // in the working directory. "-l" would read as an option and "a\ntouch pwned5" would start a
    // second command.
    const QStringList hostile = {QStringLiteral("$(touch pwned1)"),    QStringLiteral("`touch pwned2`"),
                                 QStringLiteral("'; touch pwned3; '"), QStringLiteral("\"; touch pwned4; \""),
                                 QStringLiteral("a\ntouch pwned5"),    QStringLiteral("-l"),
                                 QStringLiteral("back\\slash $HOME")};
    auto runner = std::make_shared<KepProcess>();
    test::waitFor(runner->exec(QStringLiteral("cd ") + DirectoryUnix::shellQuote(root_.path())));
    for (const QString& name : hostile) {
        ASSERT_TRUE(QDir().mkdir(path(name))) << name.toStdString();
        touch(path(name) + QStringLiteral("/inside"));
        const FileList entries = list(path(name), runner);
        EXPECT_NE(find(entries, path(name) + QStringLiteral("/inside")), nullptr) << name.toStdString();
        EXPECT_NE(find(entries, path(name) + QStringLiteral("/..")), nullptr) << name.toStdString();
    }
    const QStringList left = QDir(root_.path()).entryList({QStringLiteral("pwned*")});
    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
    EXPECT_TRUE(QDir::current().entryList({QStringLiteral("pwned*")}).isEmpty());
}

// Links are listed by their own path; a link to a directory (absolute or relative)
// becomes a directory entry, a link to a file a file entry, a dangling link stays a link.
TEST_F(DirectoryUnixTest, LinksResolveToTheirTargetsKind)
{
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("real dir/inner"))));
    touch(path(QStringLiteral("real dir/inner/deep.txt")));
    touch(path(QStringLiteral("plain.txt")));
    ASSERT_TRUE(QDir().mkdir(path(QStringLiteral("links"))));
    // One link each: an absolute link to a directory, a relative link to a directory, a link to a
    // file, and a dangling link.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("real dir")), path(QStringLiteral("links/abs dir"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("../real dir/inner"), path(QStringLiteral("links/rel dir"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("../plain.txt"), path(QStringLiteral("links/to file"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("/no/such/target"), path(QStringLiteral("links/dangling"))));

    const FileList entries = list(path(QStringLiteral("links")));
    struct Expect {
        const char* name;
        bool isDir;
        char type;
        QString target;
    };
    // linkTarget keeps the target text as the link holds it, relative or absolute. The first
    // character of info gives the target's kind, except for the dangling link, which stays 'l'.
    const Expect expected[] = {{"abs dir", true, 'd', path(QStringLiteral("real dir"))},
                               {"rel dir", true, 'd', QStringLiteral("../real dir/inner")},
                               {"to file", false, '-', QStringLiteral("../plain.txt")},
                               {"dangling", false, 'l', QStringLiteral("/no/such/target")}};
    for (const Expect& x : expected) {
        const FileEntityPtr e = find(entries, path(QStringLiteral("links/")) + QString::fromUtf8(x.name));
        ASSERT_NE(e, nullptr) << x.name << " in " << paths(entries).join(u'|').toStdString();
        EXPECT_EQ(e->isDirectory(), x.isDir) << x.name;
        EXPECT_EQ(e->info.at(0), QChar(x.type)) << x.name;
        EXPECT_EQ(e->linkTarget, x.target) << x.name;
        EXPECT_EQ(EntityExt::name(*e), QString::fromUtf8(x.name));
    }

    // Entering a link to a directory lists the directory it points to.
    const FileList inside = list(path(QStringLiteral("links/rel dir")));
    EXPECT_NE(find(inside, path(QStringLiteral("links/rel dir/deep.txt"))), nullptr)
        << paths(inside).join(u'|').toStdString();
}

TEST_F(DirectoryUnixTest, RootListsWithoutDoubledSlashes)
{
    // Entries under "/" must read "/tmp", not "//tmp".
    const FileList entries = list(QStringLiteral("/"));
    ASSERT_GT(entries.size(), 3);
    for (const FileEntityPtr& e : entries) {
        EXPECT_FALSE(e->path.contains(QStringLiteral("//"))) << e->path.toStdString();
        EXPECT_TRUE(e->path.startsWith(u'/')) << e->path.toStdString();
    }
    const FileEntityPtr tmp = find(entries, QStringLiteral("/tmp"));
    ASSERT_NE(tmp, nullptr);
    EXPECT_TRUE(tmp->isDirectory());
}

TEST_F(DirectoryUnixTest, DoubledSlashesAreCollapsed)
{
    touch(path(QStringLiteral("f")));
    // Every slash of the path is doubled and "//" is appended. After listing, directory.path holds
    // the collapsed form.
    DirectoryUnix directory(root_.path().replace(u'/', QStringLiteral("//")) + QStringLiteral("//"), {},
                            std::make_shared<KepProcess>());
    QFuture<FileList> future = directory.list();
    ASSERT_TRUE(test::waitFor(future));
    EXPECT_EQ(directory.path, root_.path());
    EXPECT_NE(find(future.result(), root_.path() + QStringLiteral("/f")), nullptr)
        << paths(future.result()).join(u'|').toStdString();
}

TEST_F(DirectoryUnixTest, MissingDirectoryGivesTheBareParentLink)
{
    // Unlike the empty directory, a missing one yields a bare ".." with empty info, not a path
    // joined to the directory.
    const FileList entries = list(path(QStringLiteral("no such dir")));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0]->path, QStringLiteral(".."));
    EXPECT_EQ(entries[0]->info, QString());
}

// Run as an unprivileged user (root reads everything): a directory it may not read
// lists as the bare parent link.
TEST_F(DirectoryUnixTest, UnreadableDirectoryGivesTheBareParentLink)
{
    // Needs root to change permissions and setpriv to drop privileges, so the test is skipped
    // otherwise.
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty() || geteuid() != 0)
        GTEST_SKIP() << "needs root and setpriv to drop privileges";
    // Lets others reach into root_, so the dropped user can list it and enter its subdirectories.
    QFile::setPermissions(root_.path(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    const QString locked = path(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkdir(locked));
    touch(locked + QStringLiteral("/secret"));
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString wrapper = path(QStringLiteral("nobody-sh"));
    QFile script(wrapper);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // A shell wrapper that runs sh as uid and gid 65534 with no supplementary groups. It is then
    // used as the shell override.
    script.write("#!/bin/sh\nexec " + setpriv.toUtf8() + " --reuid=65534 --regid=65534 --clear-groups sh\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    KepProcess::setShellOverride(wrapper);

    const FileList entries = list(locked);
    ASSERT_EQ(entries.size(), 1) << paths(entries).join(u'|').toStdString();
    EXPECT_EQ(entries[0]->path, QStringLiteral(".."));
    // The same shell user can list the readable parent.
    EXPECT_NE(find(list(root_.path()), locked), nullptr);
}

// Device nodes, pipes and sockets count as directories.
TEST_F(DirectoryUnixTest, CharacterDeviceIsADirectoryEntry)
{
    // /dev/null is a character device, shown by the 'c' at the start of info, yet it is a
    // directory entry.
    const FileList entries = list(QStringLiteral("/dev"));
    const FileEntityPtr null = find(entries, QStringLiteral("/dev/null"));
    ASSERT_NE(null, nullptr) << paths(entries).join(u'|').toStdString();
    EXPECT_TRUE(null->isDirectory());
    EXPECT_TRUE(null->info.startsWith(u'c'));
}

// Listing through a runner that has failed fails the listing with its error.
TEST_F(DirectoryUnixTest, ShellThatCannotStartFailsTheListing)
{
    // The shell path does not exist. The future still finishes, and result() rethrows ShellError.
    KepProcess::setShellOverride(QStringLiteral("/no/such/shell"));
    DirectoryUnix directory(root_.path(), {}, std::make_shared<KepProcess>());
    QFuture<FileList> future = directory.list();
    ASSERT_TRUE(test::waitFor(future));
    EXPECT_THROW(future.result(), ShellError);
}
