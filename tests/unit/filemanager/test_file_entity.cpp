/*
 * Checks the ordering DirExt::listSort gives a directory's listing, and how EntityExt and
 * FileEntity derive names, parent paths, text forms, equality and display texts from an entry's
 * path and its listing line. FixedDirectory hands listSort a given list through a ready future, so
 * no process runs. The helpers build directory entries as DirectoryBrowser and file entries as
 * FileUnix from short specs.
 */
#include "directory_browser.h"
#include "directory_extension.h"
#include "file_entity_extension.h"
#include "file_unix.h"
#include "future_wait.h"

#include <QFuture>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::filemanager;

namespace {

// A directory whose listing is given, so that the sort of every listing can be seen.
class FixedDirectory final : public Directory {
public:
    // The directory's path is "/d" and its info is empty. list() returns the given entries
    // unchanged.
    explicit FixedDirectory(FileList entries)
        : Directory(QStringLiteral("/d"), {})
        , entries_(std::move(entries))
    {
    }
    QFuture<FileList> list() override { return QtFuture::makeReadyFuture(entries_); }

private:
    FileList entries_;
};

// DirectoryBrowser stands in for any directory entry because it needs no runner.
FileEntityPtr dir(const QString& path)
{
    return std::make_shared<DirectoryBrowser>(path);
}
FileEntityPtr file(const QString& path)
{
    return std::make_shared<FileUnix>(path);
}

// "d:" marks a directory, anything else a file; names live under /d unless absolute.
FileEntityPtr entry(const char* spec)
{
    // For example, "d:b" gives the directory /d/b, "A" gives the file /d/A, ".." stays bare, and
    // "/d/.." is kept as given.
    QString text = QString::fromUtf8(spec);
    const bool isDir = text.startsWith(QStringLiteral("d:"));
    if (isDir)
        text = text.mid(2);
    const QString path = text == u".." || text.startsWith(u'/') ? text : QStringLiteral("/d/") + text;
    return isDir ? dir(path) : file(path);
}

struct OrderCase {
    std::vector<const char*> input;
    std::vector<const char*> expected;
};

class Ordering : public ::testing::TestWithParam<OrderCase> {};

} // namespace

TEST_P(Ordering, DirectoriesFirstThenPathIgnoringCase)
{
    FileList input;
    for (const char* spec : GetParam().input)
        input << entry(spec);
    FixedDirectory directory(input);
    QFuture<FileList> sorted = DirExt::listSort(directory);
    ASSERT_TRUE(test::waitFor(sorted));
    QStringList names;
    for (const FileEntityPtr& e : sorted.result())
        names << EntityExt::name(*e);
    QStringList expected;
    for (const char* name : GetParam().expected)
        expected << QString::fromUtf8(name);
    EXPECT_EQ(names, expected);
}

// Directories come before files, then entries sort by path ignoring case: "d:a", "d:b" come before
// "A", "c". The comparison is by characters, not numbers, so "10" precedes "9" and "_x" precedes
// "a". "/d/-x" precedes "/d/.." because '-' comes before '.'. The bare "..", which starts with
// '.', precedes every path starting with '/'. "Éclair" sorts after "eclair".
INSTANTIATE_TEST_SUITE_P(
    Cases, Ordering,
    ::testing::Values(OrderCase{{"d:b", "A", "d:a", "c"}, {"a", "b", "A", "c"}},
                      OrderCase{{"d:Zeta", "d:alpha"}, {"alpha", "Zeta"}}, OrderCase{{"9", "10"}, {"10", "9"}},
                      OrderCase{{"a", "_x"}, {"_x", "a"}}, OrderCase{{"d:/d/..", "d:-x"}, {"-x", ".."}},
                      // The bare parent link goes before every absolute path.
                      OrderCase{{"d:/d/-x", "d:.."}, {"..", "-x"}},
                      OrderCase{{"b.txt", "d:zz", "d:/d/..", "B.md"}, {"..", "zz", "B.md", "b.txt"}},
                      OrderCase{{"Éclair", "eclair"}, {"eclair", "Éclair"}}));

TEST(EntityExtTest, NameIsTheLastComponent)
{
    // A trailing slash is dropped, ".." stays "..", and "/" names itself.
    EXPECT_EQ(EntityExt::name(*file(QStringLiteral("/a/b.txt"))), QStringLiteral("b.txt"));
    EXPECT_EQ(EntityExt::name(*dir(QStringLiteral("/a/b/"))), QStringLiteral("b"));
    EXPECT_EQ(EntityExt::name(*dir(QStringLiteral(".."))), QStringLiteral(".."));
    EXPECT_EQ(EntityExt::name(*dir(QStringLiteral("/a/.."))), QStringLiteral(".."));
    EXPECT_EQ(EntityExt::name(*dir(QStringLiteral("/"))), QStringLiteral("/"));
}

TEST(FileEntityTest, ParentPathFollowsPathRules)
{
    EXPECT_EQ(file(QStringLiteral("/a/b.txt"))->parentPath(), QStringLiteral("/a"));
    EXPECT_EQ(file(QStringLiteral("/b.txt"))->parentPath(), QStringLiteral("/"));
    EXPECT_EQ(dir(QStringLiteral("/a/b/"))->parentPath(), QStringLiteral("/a"));
    // A bare ".." has "." as its parent, the same as any relative single component.
    EXPECT_EQ(dir(QStringLiteral(".."))->parentPath(), QStringLiteral("."));
}

TEST(FileEntityTest, ToStringNamesKindAndPath)
{
    EXPECT_EQ(file(QStringLiteral("/a/b.txt"))->toString(), QStringLiteral("type:file path:/a/b.txt"));
    EXPECT_EQ(dir(QStringLiteral("/storage/emulated/0"))->toString(),
              QStringLiteral("type:dir path:/storage/emulated/0"));
}

// Equality is by path alone, so a rebuilt entry equals the earlier one.
TEST(FileEntityTest, EqualByPathWhateverTheKind)
{
    // The directory entry even has info set, and it still equals the file entry with the same
    // path.
    const FileEntityPtr a = file(QStringLiteral("/x"));
    const FileEntityPtr b = dir(QStringLiteral("/x"));
    b->info = QStringLiteral("drwx");
    EXPECT_TRUE(*a == *b);
    EXPECT_FALSE(*a == *file(QStringLiteral("/y")));
}

namespace {
// An entry's kind, path and listing line, and the four display texts expected from that line.
struct DisplayCase {
    bool isDir;
    const char* path;
    const char* info;
    const char* modified;
    const char* itemsNumber;
    const char* mode;
    const char* size;
};
class DisplayTexts : public ::testing::TestWithParam<DisplayCase> {};
} // namespace

TEST_P(DisplayTexts, ComeFromTheListingLine)
{
    const DisplayCase& c = GetParam();
    FileEntityPtr e = c.isDir ? dir(QString::fromUtf8(c.path)) : file(QString::fromUtf8(c.path));
    e->info = QString::fromUtf8(c.info);
    // The columns read as mode, item count, size, date, time and name. Runs of blanks between
    // columns are accepted. The date and time are joined by two spaces. Directories get an item
    // count and no size; files get a size such as 2048 shown as "2.0k", and 0 gets its own suffix.
    // A parent entry or a line without its time column is left with no display texts.
    EntityExt::fillDisplayTexts(*e);
    EXPECT_EQ(e->modified, QString::fromUtf8(c.modified));
    EXPECT_EQ(e->itemsNumber, QString::fromUtf8(c.itemsNumber));
    EXPECT_EQ(e->mode, QString::fromUtf8(c.mode));
    EXPECT_EQ(e->size, QString::fromUtf8(c.size));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, DisplayTexts,
    ::testing::Values(DisplayCase{true, "/s/Music", "drwxrwx--x 4 3488 2021-06-01 12:34 Music", "2021-06-01  12:34",
                                  "4项", "drwxrwx--x", ""},
                      DisplayCase{false, "/s/a.txt", "-rw-r--r-- 1 2048 2021-06-01 12:34 a.txt", "2021-06-01  12:34",
                                  "", "-rw-r--r--", "2.0k"},
                      DisplayCase{false, "/s/n", "-rw-r--r--  1     0 2021-06-01 09:05 n", "2021-06-01  09:05", "",
                                  "-rw-r--r--", "0字节"},
                      // A size column that is no number leaves the size alone; the rest is filled.
                      DisplayCase{false, "/s/x", "-rw-r--r-- 1 abc 2021-06-01 12:34 x", "2021-06-01  12:34", "",
                                  "-rw-r--r--", ""},
                      // Parent lines and lines too short (the Windows lister, the bare link) get nothing.
                      DisplayCase{true, "/s/..", "drwxr-xr-x 2 4096 2021-06-01 12:34 ..", "", "", "", ""},
                      DisplayCase{true, "..", "", "", "", "", ""},
                      DisplayCase{false, "/s/short", "-rw-r--r-- 1 10 2021-06-01", "", "", "", ""}));
