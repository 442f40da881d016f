#include "startup/web_bundle.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <utility>
#include <vector>
#include <zip.h>

using tolvane::WebBundle;

namespace {

// Builds a zip archive in memory; a name ending in "/" is a folder entry.
QByteArray makeZip(const std::vector<std::pair<QByteArray, QByteArray>>& entries)
{
    QTemporaryDir dir;
    const QByteArray path = dir.filePath(QStringLiteral("t.zip")).toUtf8();
    int error = 0;
    zip_t* archive = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(archive, nullptr);
    std::vector<QByteArray> keep; // libzip reads the buffers only at zip_close
    for (const auto& [name, content] : entries) {
        if (name.endsWith('/')) {
            EXPECT_GE(zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8), 0);
            continue;
        }
        keep.push_back(content);
        zip_source_t* source = zip_source_buffer(archive, keep.back().constData(), keep.back().size(), 0);
        EXPECT_GE(zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE), 0);
    }
    EXPECT_EQ(zip_close(archive), 0);
    QFile file(QString::fromUtf8(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

class WebBundleTest : public ::testing::Test {
protected:
    QString files() const { return tmp_.filePath(QStringLiteral("files")); }
    QString outside(const QString& name) const { return tmp_.filePath(name); }

    QTemporaryDir tmp_;
};

TEST(WebBundleNames, EntryNamesThatLeaveTheFolderAreUnsafe)
{
    const std::vector<std::pair<const char*, bool>> cases = {
        {"index.html", true},    {"js/main.js", true},    {"css/", true},          {"a..b/c..txt", true},
        {"../evil.txt", false},  {"a/../../evil", false}, {"a/..", false},         {"/etc/passwd", false},
        {"\\windows\\x", false}, {"C:/x", false},         {"a\\..\\..\\x", false}, {"", false},
    };
    for (const auto& [name, safe] : cases)
        EXPECT_EQ(WebBundle::isSafeEntryName(QString::fromUtf8(name)), safe) << name;
}

// Entries land in archive order below the folder; names that climb out or are
// absolute are refused while the rest is still written.
TEST_F(WebBundleTest, RefusesEntriesOutsideAndWritesTheRest)
{
    const QByteArray absolute = outside(QStringLiteral("abs.txt")).toUtf8();
    const QByteArray zip = makeZip({{"index.html", "<p>hi</p>"},
                                    {"../evil.txt", "evil"},
                                    {"css/", ""},
                                    {"js/deep/main.js", "js"},
                                    {absolute, "abs"},
                                    {"ok/../../evil2.txt", "evil"}});
    const WebBundle::Result result = WebBundle::unpackArchive(zip, files());

    EXPECT_EQ(result.written, 2);
    EXPECT_EQ(result.refused, 3);
    EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(readFile(files() + "/index.html"), "<p>hi</p>");
    EXPECT_EQ(readFile(files() + "/js/deep/main.js"), "js");
    EXPECT_TRUE(QFileInfo(files() + "/css").isDir());
    EXPECT_FALSE(QFile::exists(outside("evil.txt")));
    EXPECT_FALSE(QFile::exists(outside("evil2.txt")));
    EXPECT_FALSE(QFile::exists(QString::fromUtf8(absolute)));
    EXPECT_FALSE(QFile::exists(files() + "/" + QString::fromUtf8(absolute)));
}

// The sizes in an archive are its own word: an entry that claims 4 GiB is refused before
// anything is set aside for it, and the entries around it are still written.
TEST_F(WebBundleTest, EntryClaimingAHugeSizeIsRefused)
{
    QByteArray zip = makeZip({{"index.html", "<p>hi</p>"}, {"big.js", "tiny"}, {"app.js", "js"}});
    // The central directory's uncompressed size of "big.js", 24 bytes into its record.
    const qsizetype record = zip.indexOf("PK\x01\x02", zip.indexOf("PK\x01\x02") + 1);
    ASSERT_GT(record, 0);
    const char huge[4] = {'\xf0', '\xff', '\xff', '\xff'};
    zip.replace(record + 24, 4, QByteArray(huge, 4));

    const WebBundle::Result result = WebBundle::unpackArchive(zip, files());
    EXPECT_EQ(result.written, 2);
    EXPECT_TRUE(result.error.contains(QStringLiteral("4294967280 bytes"))) << result.error.toStdString();
    EXPECT_FALSE(QFile::exists(files() + "/big.js"));
    EXPECT_EQ(readFile(files() + "/app.js"), "js");
}

// Every start rewrites the bundle's files and leaves everything else alone.
TEST_F(WebBundleTest, OverwritesBundleFilesAndDeletesNothing)
{
    writeFile(files() + "/index.html", "old index, much longer than the new one");
    writeFile(files() + "/mine.txt", "mine");
    const WebBundle::Result result = WebBundle::unpackArchive(makeZip({{"index.html", "new"}}), files());
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(readFile(files() + "/index.html"), "new");
    EXPECT_EQ(readFile(files() + "/mine.txt"), "mine");
}

// A symbolic link inside the folder can lead neither a write nor a folder out of it.
TEST_F(WebBundleTest, SymbolicLinksDoNotLeadOutside)
{
    QDir().mkpath(outside("elsewhere"));
    writeFile(outside("target.txt"), "keep");
    QDir().mkpath(files());
    ASSERT_TRUE(QFile::link(outside("elsewhere"), files() + "/link"));
    ASSERT_TRUE(QFile::link(outside("target.txt"), files() + "/index.html"));

    const WebBundle::Result result =
        WebBundle::unpackArchive(makeZip({{"link/x.txt", "x"}, {"link/sub/", ""}, {"index.html", "bundle"}}), files());

    EXPECT_EQ(result.refused, 2);
    EXPECT_TRUE(QDir(outside("elsewhere")).isEmpty());
    EXPECT_EQ(readFile(outside("target.txt")), "keep");
    EXPECT_FALSE(QFileInfo(files() + "/index.html").isSymLink());
    EXPECT_EQ(readFile(files() + "/index.html"), "bundle");
}

TEST_F(WebBundleTest, NotAZipIsAnErrorAndWritesNothing)
{
    const WebBundle::Result result = WebBundle::unpackArchive("not a zip archive", files());
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_EQ(result.written, 0);
    EXPECT_TRUE(QDir(files()).isEmpty());
}

// The program carries the browser client with its entry page at the top.
TEST_F(WebBundleTest, EmbeddedBundleHoldsTheBrowserClient)
{
    QFile resource(WebBundle::resourcePath);
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    const WebBundle::Result result = WebBundle::unpackArchive(resource.readAll(), files());
    EXPECT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_TRUE(readFile(files() + "/index.html").contains("js/main.js"));
    EXPECT_TRUE(QFile::exists(files() + "/js/main.js"));
    EXPECT_TRUE(QFile::exists(files() + "/css/app.css"));
}

} // namespace
