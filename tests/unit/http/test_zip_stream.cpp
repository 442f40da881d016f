#include "http/zip_stream.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using tolvane::http::ZipEntry;
using tolvane::http::ZipStream;

namespace {

// Python's zipfile reads the archive and compares every entry with the folder; with
// "zip64" it also insists that every entry and the end carry ZIP64 records.
const char* const checkScript = R"(
import os, sys, zipfile
root, archive, zip64 = sys.argv[1], sys.argv[2], sys.argv[3] == "zip64"
with open(archive, "rb") as f:
    raw = f.read()
assert (b"PK\x06\x06" in raw and b"PK\x06\x07" in raw) == zip64, "ZIP64 end records"
z = zipfile.ZipFile(archive)
assert z.testzip() is None
want = {}
base = os.path.dirname(root)
for folder, dirs, files in os.walk(root):
    rel = os.path.relpath(folder, base)
    want[rel + "/"] = None
    for name in files:
        with open(os.path.join(folder, name), "rb") as h:
            want[rel + "/" + name] = h.read()
assert sorted(z.namelist()) == sorted(want), (z.namelist(), sorted(want))
for info in z.infolist():
    assert info.compress_type == zipfile.ZIP_STORED
    if zip64:
        assert b"\x01\x00" == info.extra[:2], info.filename
    if want[info.filename] is not None:
        assert z.read(info) == want[info.filename], info.filename
    else:
        assert info.is_dir()
print("ok")
)";

class ZipStreamTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        QByteArray random(300 * 1024, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(random.data()), random.size() / 4);
        ASSERT_TRUE(tolvane::test::writeFile(root() + "/a.txt", "hello\n"));
        ASSERT_TRUE(tolvane::test::writeFile(root() + "/empty.txt", ""));
        ASSERT_TRUE(tolvane::test::writeFile(root() + "/sub/照片 1.jpg", random));
        ASSERT_TRUE(QDir().mkpath(root() + "/sub/nothing"));
        entries_ = {{"album/", root(), 0},
                    {"album/a.txt", root() + "/a.txt", 6},
                    {"album/empty.txt", root() + "/empty.txt", 0},
                    {"album/sub/", root() + "/sub", 0},
                    {"album/sub/照片 1.jpg", root() + "/sub/照片 1.jpg", random.size()},
                    {"album/sub/nothing/", root() + "/sub/nothing", 0}};
    }

    QString root() const { return tmp_.filePath("album"); }

    // The whole stream, read in pieces of `step` bytes.
    static QByteArray readAll(ZipStream& stream, qint64 step)
    {
        QByteArray all;
        for (QByteArray piece = stream.read(step); !piece.isEmpty(); piece = stream.read(step))
            all += piece;
        return all;
    }

    QTemporaryDir tmp_;
    QList<ZipEntry> entries_;
};

// The archive has exactly the promised length and Python's zipfile finds the folder in it,
// read in small pieces or large, with ZIP64 records forced or not.
TEST_P(ZipStreamTest, ArchiveEqualsTheFolder)
{
    const bool zip64 = GetParam();
    for (const qint64 step : {qint64(7), qint64(64 * 1024)}) {
        ZipStream stream(entries_, zip64);
        const QByteArray archive = readAll(stream, step);
        EXPECT_EQ(archive.size(), stream.length()) << step;
        const QString path = tmp_.filePath(QStringLiteral("out-%1.zip").arg(step));
        ASSERT_TRUE(tolvane::test::writeFile(path, archive));
        QProcess python;
        python.start("python3", {"-c", checkScript, root(), path, zip64 ? "zip64" : "plain"});
        ASSERT_TRUE(python.waitForFinished(30000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        EXPECT_EQ(python.readAllStandardOutput().trimmed(), "ok");
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ZipStreamTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ForcedZip64" : "Plain"; });

// The length was promised in the head: a file that shrank since it was listed cuts the
// stream instead of sending a broken archive as whole.
TEST_P(ZipStreamTest, AFileShorterThanListedCutsTheStream)
{
    entries_[1].size = 600;
    ZipStream stream(entries_, GetParam());
    EXPECT_THROW(readAll(stream, 64 * 1024), std::runtime_error);
}

} // namespace
