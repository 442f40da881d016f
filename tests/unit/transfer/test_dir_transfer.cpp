/*
 * Drives DirTransfer, which downloads a folder described by a MessageDirInfo record, against a
 * TinyFileServer. The server serves the sender's absolute paths and can stall, cut or close its
 * connections. Each test grows the record the way announcements would: it appends paths, sums
 * fullSize, and sets canDownload as the end mark, then calls partsChanged so the transfer looks
 * again. QSignalSpy watches finished, interrupted, toast, changed and partSkipped. The tests then
 * check the saved files, progress, receivedCount and what the server saw. A separate table checks
 * relativePath, which maps a sender path to one below the folder or refuses it.
 */
#include "model/message_dir_info.h"
#include "test_support.h"
#include "tiny_file_server.h"
#include "transfer/dir_transfer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace tolvane;
using tolvane::test::readFile;
using tolvane::test::TinyFileServer;
using tolvane::test::writeFile;

namespace {

// One relativePath row. A null expected value means relativePath must return nullopt.
struct RelativeCase {
    const char* path;
    const char* dirName;
    const char* expected; // nullptr: refused
};

class RelativePathTable : public ::testing::TestWithParam<RelativeCase> {};

TEST_P(RelativePathTable, StripsEveryRunEndingInTheDirectoryName)
{
    const RelativeCase& c = GetParam();
    // value_or gives the comparison printable text when a path that should pass is refused.
    const auto relative = DirTransfer::relativePath(c.path, c.dirName);
    if (!c.expected)
        EXPECT_FALSE(relative.has_value()) << c.path;
    else
        EXPECT_EQ(relative.value_or("<refused>").toStdString(), c.expected);
}

// The old/Photos row loses both runs ending in Photos and keeps a doubled slash, "//c.jpg". Names
// containing "(", "+" or "." must match literally. Rows with ".." or backslashes are refused.
INSTANTIATE_TEST_SUITE_P(Paths, RelativePathTable,
                         ::testing::Values(RelativeCase{"/home/u/Photos/a.jpg", "Photos", "/a.jpg"},
                                           RelativeCase{"/home/u/Photos/2021/b.jpg", "Photos", "/2021/b.jpg"},
                                           RelativeCase{"/home/u/Photos/old/Photos/c.jpg", "Photos", "//c.jpg"},
                                           RelativeCase{"/home/u/Photos (2021)/a.jpg", "Photos (2021)", "/a.jpg"},
                                           RelativeCase{"/x/a+b/c", "a+b", "/c"}, RelativeCase{"/x/a.b/c", "a.b", "/c"},
                                           RelativeCase{"/x/d/../../etc/passwd", "d", nullptr},
                                           RelativeCase{"/x/d/..", "d", nullptr},
                                           RelativeCase{"C:\\x\\d\\a.txt", "d", nullptr}));

class DirTransferTest : public ::testing::Test {
protected:
    // A fresh record has no parts and a zero total. canDownload is left alone, so the end mark is
    // absent until a test sets it.
    std::shared_ptr<MessageDirInfo> record(const QString& name)
    {
        auto dir = std::make_shared<MessageDirInfo>();
        dir->dirName = name;
        dir->fullSize = 0;
        return dir;
    }
    // Mirrors an arriving announcement by appending the path and adding its size to fullSize. A
    // folder part is a path ending in "/" with size 0.
    void addPart(MessageDirInfo& dir, const QString& path, qint64 size)
    {
        dir.paths.append(path);
        dir.fullSize = dir.fullSize.value_or(0) + size;
    }

    // shared holds the sender's files, and saved is the download target.
    QTemporaryDir shared;
    QTemporaryDir saved;
    // Part paths are the sender's absolute paths, so this server serves from the root.
    TinyFileServer server{QString()};
};

TEST_F(DirTransferTest, DownloadsEveryFileIntoAFolderOfItsName)
{
    const QString root = shared.path() + "/Photos";
    writeFile(root + "/a.txt", QByteArray(100, 'a'));
    writeFile(root + "/sub/b.txt", QByteArray(300, 'b'));
    auto dir = record("Photos");
    // The folder part comes first and is never requested from the server, as the request list
    // below shows. It only makes the sub-folder appear.
    addPart(*dir, root + "/sub/", 0);
    addPart(*dir, root + "/a.txt", 100);
    addPart(*dir, root + "/sub/b.txt", 300);
    dir->canDownload = true;

    DirTransfer transfer(dir, server.base());
    QSignalSpy finished(&transfer, &Transfer::finished);
    ASSERT_TRUE(transfer.download(saved.path()));
    ASSERT_TRUE(finished.wait(10000));

    // The first argument of finished is the success flag.
    EXPECT_TRUE(finished.first().first().toBool());
    EXPECT_EQ(readFile(saved.path() + "/Photos/a.txt"), QByteArray(100, 'a'));
    EXPECT_EQ(readFile(saved.path() + "/Photos/sub/b.txt"), QByteArray(300, 'b'));
    EXPECT_EQ(transfer.progress(), 1.0);
    // 100 + 300 = 400. The folder part adds no bytes.
    EXPECT_EQ(transfer.receivedCount(), 400);
    // Folders are not fetched; files one after another, each asked for as a download.
    EXPECT_EQ(server.requests(), QStringList({root + "/a.txt?download=true", root + "/sub/b.txt?download=true"}));
}

// Progress counts finished files plus the running one over the whole directory.
TEST_F(DirTransferTest, ProgressSpansTheWholeDirectory)
{
    const QString root = shared.path() + "/D";
    writeFile(root + "/one", QByteArray(100, '1'));
    writeFile(root + "/two", QByteArray(300, '2'));
    // The server stops sending after 150 body bytes of a response.
    server.stallAfter(150);
    auto dir = record("D");
    addPart(*dir, root + "/one", 100);
    addPart(*dir, root + "/two", 300);
    // The first file is smaller than the stall, so only the second one stalls.
    DirTransfer transfer(dir, server.base());
    transfer.downloadFile(server.base(), saved.path());
    // 250 = all 100 bytes of the first file + 150 stalled bytes of the second, and 250 / 400 =
    // 0.625.
    ASSERT_TRUE(test::waitUntil([&] { return transfer.receivedCount() == 250; }, 5000));
    EXPECT_DOUBLE_EQ(transfer.progress(), 0.625);
}

// Parts that arrive while the walk runs are fetched in the same run; one whose path
// would leave the folder is skipped and reported while the rest downloads.
TEST_F(DirTransferTest, LiveListAndHostilePartsInOneRun)
{
    const QString root = shared.path() + "/d";
    writeFile(root + "/first", QByteArray(50, 'f'));
    writeFile(root + "/late", QByteArray(70, 'l'));
    auto dir = record("d");
    addPart(*dir, root + "/first", 50);
    // This path names the folder d but climbs out of it through "..", so it must be skipped and
    // reported through partSkipped.
    addPart(*dir, "/x/d/../../../escape", 5);

    DirTransfer transfer(dir, server.base());
    QSignalSpy skipped(&transfer, &DirTransfer::partSkipped);
    QSignalSpy finished(&transfer, &Transfer::finished);
    bool added = false;
    // On the first change signal of the run, a late part and the end mark are added, as if an
    // announcement arrived mid-walk. The flag keeps this to one time.
    QObject::connect(&transfer, &Transfer::changed, [&] {
        if (!added) {
            added = true;
            addPart(*dir, root + "/late", 70);
            dir->canDownload = true;
            transfer.partsChanged();
        }
    });
    transfer.downloadFile(server.base(), saved.path());
    ASSERT_TRUE(finished.wait(10000));

    EXPECT_TRUE(finished.first().first().toBool());
    EXPECT_EQ(readFile(saved.path() + "/d/late"), QByteArray(70, 'l'));
    ASSERT_EQ(skipped.size(), 1);
    EXPECT_EQ(skipped.first().first().toString(), "/x/d/../../../escape");
    // Nothing may be written above the target folder.
    EXPECT_FALSE(QFileInfo::exists(saved.path() + "/../escape"));
}

// Pressed before any part has arrived, the download waits idle and the first part starts
// it; it ends only once the end mark has come and every announced file is saved, and a
// press meanwhile is refused.
TEST_F(DirTransferTest, WaitsForLaterPartsAndEndsOnlyAfterTheEndMark)
{
    const QString root = shared.path() + "/d";
    writeFile(root + "/a", "aaaa");
    writeFile(root + "/sub/b", "bb");
    writeFile(root + "/c", "c");
    auto dir = record("d");
    DirTransfer transfer(dir, server.base());
    QSignalSpy finished(&transfer, &Transfer::finished);
    QSignalSpy toasts(&transfer, &Transfer::toast);

    // Pressed with no parts and no end mark, download still succeeds and creates the folder. It
    // stays Idle with nothing to fetch.
    ASSERT_TRUE(transfer.download(saved.path()));
    EXPECT_EQ(transfer.state(), Transfer::State::Idle);
    EXPECT_TRUE(QFileInfo(saved.path() + "/d").isDir());

    addPart(*dir, root + "/a", 4);
    addPart(*dir, root + "/sub/", 0);
    addPart(*dir, root + "/sub/b", 2);
    // The first parts alone move the transfer from Idle to Downloading.
    transfer.partsChanged();
    EXPECT_EQ(transfer.state(), Transfer::State::Downloading);
    ASSERT_TRUE(test::waitUntil([&] { return readFile(saved.path() + "/d/sub/b") == "bb"; }));
    // A short pause lets a premature finish show up before the checks.
    QTest::qWait(50);
    EXPECT_EQ(transfer.state(), Transfer::State::Downloading);
    EXPECT_LT(transfer.progress(), 1.0) << "no check mark while parts may still come";
    EXPECT_TRUE(finished.isEmpty());
    // A press during the run returns false and raises exactly one toast.
    EXPECT_FALSE(transfer.download(saved.path()));
    EXPECT_EQ(toasts.size(), 1);

    addPart(*dir, root + "/c", 1);
    // With the last part and the end mark both present, finish may now fire.
    dir->canDownload = true;
    transfer.partsChanged();
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_TRUE(finished.first().first().toBool());
    EXPECT_EQ(transfer.progress(), 1.0);
    EXPECT_EQ(readFile(saved.path() + "/d/a"), "aaaa");
    EXPECT_EQ(readFile(saved.path() + "/d/c"), "c");
}

// An empty folder is complete as soon as its end mark is there, pressed before or after.
TEST_F(DirTransferTest, AnEmptyFolderCompletesWithItsEndMark)
{
    // Runs the checks twice: once with the end mark set after the press, once before it.
    for (const bool pressFirst : {true, false}) {
        auto dir = record(pressFirst ? "early" : "late");
        DirTransfer transfer(dir, server.base());
        QSignalSpy finished(&transfer, &Transfer::finished);
        if (!pressFirst)
            dir->canDownload = true;
        ASSERT_TRUE(transfer.download(saved.path()));
        if (pressFirst) {
            EXPECT_EQ(transfer.state(), Transfer::State::Idle);
            dir->canDownload = true;
            transfer.partsChanged();
        }
        // finished is counted without waiting, so an empty folder completes synchronously inside
        // download or partsChanged.
        ASSERT_EQ(finished.size(), 1) << pressFirst;
        EXPECT_TRUE(finished.first().first().toBool());
        EXPECT_EQ(transfer.progress(), 1.0);
    }
}

// Cancelling a run that waits for parts, with nothing on the wire, still ends it.
TEST_F(DirTransferTest, CancellingWhileWaitingForPartsEndsTheRun)
{
    const QString root = shared.path() + "/d";
    writeFile(root + "/a", "a");
    auto dir = record("d");
    addPart(*dir, root + "/a", 1);
    DirTransfer transfer(dir, server.base());
    QSignalSpy finished(&transfer, &Transfer::finished);
    // There is no end mark, so once a is saved the run sits waiting for more parts.
    ASSERT_TRUE(transfer.download(saved.path()));
    ASSERT_TRUE(test::waitUntil([&] { return readFile(saved.path() + "/d/a") == "a"; }));
    transfer.cancel();
    // cancel emits finished at once with false and leaves the state Failed.
    ASSERT_EQ(finished.size(), 1);
    EXPECT_FALSE(finished.first().first().toBool());
    EXPECT_EQ(transfer.state(), Transfer::State::Failed);
}

TEST_F(DirTransferTest, MissingParentFolderIsReportedAndNothingRuns)
{
    auto dir = record("d");
    DirTransfer transfer(dir, server.base());
    QSignalSpy toasts(&transfer, &Transfer::toast);
    // The parent of the target does not exist. The call is refused with a single toast carrying
    // the fixed prefix checked below, and the state stays Idle.
    EXPECT_FALSE(transfer.downloadFile(server.base(), saved.path() + "/does/not/exist"));
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_TRUE(toasts.first().first().toString().startsWith("发生异常："));
    EXPECT_EQ(transfer.state(), Transfer::State::Idle);
}

TEST_F(DirTransferTest, DestroyingMidFileKeepsFinishedFilesAndDropsThePartial)
{
    const QString root = shared.path() + "/d";
    writeFile(root + "/done", "small");
    writeFile(root + "/big", QByteArray(400000, 'x'));
    server.stallAfter(100000);
    auto dir = record("d");
    addPart(*dir, root + "/done", 5);
    addPart(*dir, root + "/big", 400000);
    auto* transfer = new DirTransfer(dir, server.base());
    transfer->downloadFile(server.base(), saved.path());
    // 100005 = all 5 bytes of done + the 100000 bytes of big sent before the stall.
    ASSERT_TRUE(test::waitUntil([&] { return transfer->receivedCount() == 100005; }, 5000));
    // Deleting in the middle of big must keep done and must not leave big under its final name.
    delete transfer;
    EXPECT_EQ(readFile(saved.path() + "/d/done"), "small");
    EXPECT_FALSE(QFileInfo::exists(saved.path() + "/d/big"));
}

// One connection serves the walk with the next requests sent ahead; a server that ends
// its connections after a few answers costs new connections, never files.
TEST_F(DirTransferTest, WalkOutlastsAServerThatClosesAfterAFewAnswers)
{
    const QString root = shared.path() + "/d";
    auto dir = record("d");
    qint64 total = 0;
    // Thirty files spread over s0, s1 and s2, with sizes 500 to 529 and a fill letter chosen by
    // the index.
    for (int i = 0; i < 30; ++i) {
        const QString path = root + QStringLiteral("/s%1/f%2").arg(i % 3).arg(i);
        writeFile(path, QByteArray(500 + i, char('a' + i % 26)));
        addPart(*dir, path, 500 + i);
        total += 500 + i;
    }
    dir->canDownload = true;
    // The server closes each connection after four answers.
    server.keepAlive(4);
    DirTransfer transfer(dir, server.base());
    QSignalSpy finished(&transfer, &Transfer::finished);
    transfer.downloadFile(server.base(), saved.path());
    ASSERT_TRUE(finished.wait(10000));

    EXPECT_TRUE(finished.first().first().toBool()) << finished.first().at(1).toString().toStdString();
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(readFile(saved.path() + QStringLiteral("/d/s%1/f%2").arg(i % 3).arg(i)),
                  QByteArray(500 + i, char('a' + i % 26)));
    }
    EXPECT_EQ(transfer.receivedCount(), total);
    EXPECT_EQ(transfer.progress(), 1.0);
    // 30 requests at four answers per connection needs 8 connections, the last of which serves
    // two.
    EXPECT_EQ(server.connections(), 8);
    // More than one request was outstanding on a single connection, which shows requests were sent
    // ahead.
    EXPECT_GT(server.mostPipelined(), 1);
}

// The walk stops at a file the server does not have: the files before it stay, and the
// ones after it, although already requested, are never created.
TEST_F(DirTransferTest, AFailedFileStopsTheWalkBeforeLaterFilesAreMade)
{
    const QString root = shared.path() + "/d";
    writeFile(root + "/1", "one");
    writeFile(root + "/3", "three");
    auto dir = record("d");
    addPart(*dir, root + "/1", 3);
    // No file is written for /2, so the server answers 404 for it.
    addPart(*dir, root + "/2", 3);
    addPart(*dir, root + "/3", 5);
    dir->canDownload = true;
    server.keepAlive();
    DirTransfer transfer(dir, server.base());
    QSignalSpy finished(&transfer, &Transfer::finished);
    transfer.downloadFile(server.base(), saved.path());
    ASSERT_TRUE(finished.wait(10000));

    EXPECT_FALSE(finished.first().first().toBool());
    EXPECT_EQ(finished.first().at(1).toString(), "HTTP status 404 Not Found");
    EXPECT_EQ(transfer.state(), Transfer::State::Failed);
    // Only 1 exists. 3 was already requested, but it must never be created.
    EXPECT_EQ(QDir(saved.path() + "/d").entryList(QDir::Files), QStringList{"1"});
    // The failure is reported once.
    EXPECT_EQ(finished.size(), 1);
}

} // namespace

namespace {

// A folder cut off mid-file resumes at that file, from the bytes it has: the files before
// it are not fetched again, and the empty sub-folder arrives too.
TEST_F(DirTransferTest, ACutFolderResumesAtTheFileWhereItStopped)
{
    const QString root = shared.path() + "/D";
    // A byte pattern of i * 13 mod 256 makes a resume at the wrong offset show up as a content
    // mismatch.
    QByteArray big(100000, Qt::Uninitialized);
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char(i * 13 % 256);
    writeFile(root + "/a", QByteArray(1000, 'a'));
    writeFile(root + "/sub/b", big);
    writeFile(root + "/c", QByteArray(5000, 'c'));
    ASSERT_TRUE(QDir().mkpath(root + "/empty"));
    auto dir = record("D");
    addPart(*dir, root + "/a", 1000);
    addPart(*dir, root + "/sub/", 0);
    addPart(*dir, root + "/sub/b", big.size());
    addPart(*dir, root + "/empty/", 0);
    addPart(*dir, root + "/c", 5000);
    dir->canDownload = true;
    server.keepAlive();
    // The cut leaves sub/b partly written. The checks below expect 30000 bytes in its hidden
    // .b.part file.
    server.cutAfter(30000);

    DirTransfer transfer(dir, server.base());
    QSignalSpy interrupted(&transfer, &Transfer::interrupted);
    QSignalSpy finished(&transfer, &Transfer::finished);
    ASSERT_TRUE(transfer.download(saved.path()));
    // The run first reports interrupted, then resumes and finishes without another press.
    ASSERT_TRUE(interrupted.wait(5000));
    EXPECT_EQ(transfer.state(), Transfer::State::Interrupted);
    EXPECT_EQ(QFileInfo(saved.path() + "/D/sub/.b.part").size(), 30000);
    EXPECT_FALSE(QFileInfo::exists(saved.path() + "/D/sub/b"));

    ASSERT_TRUE(finished.wait(5000));
    EXPECT_TRUE(finished.first().first().toBool()) << finished.first().at(1).toString().toStdString();
    EXPECT_EQ(readFile(saved.path() + "/D/a"), QByteArray(1000, 'a'));
    EXPECT_EQ(readFile(saved.path() + "/D/sub/b"), big);
    EXPECT_EQ(readFile(saved.path() + "/D/c"), QByteArray(5000, 'c'));
    EXPECT_TRUE(QFileInfo(saved.path() + "/D/empty").isDir());
    EXPECT_FALSE(QFileInfo::exists(saved.path() + "/D/sub/.b.part"));
    EXPECT_EQ(transfer.receivedCount(), 1000 + big.size() + 5000);
    EXPECT_EQ(server.requests().count(root + "/a?download=true"), 1);
    // The last request for sub/b asks for "bytes=30000-", which is the length already held in
    // .b.part.
    EXPECT_EQ(server.ranges().at(server.requests().lastIndexOf(root + "/sub/b?download=true")), "bytes=30000-");
    // 1000 + 100000 + 5000 = 106000 bytes sent in total, so no byte went out twice.
    EXPECT_EQ(server.bodyBytesSent(), 1000 + big.size() + 5000) << "no byte fetched twice";
    EXPECT_EQ(transfer.bodyBytes(), server.bodyBytesSent());
}

// A folder of that name already holds the person's own files: the download takes a free
// numbered name rather than writing over them. Done, it may be downloaded again.
TEST_F(DirTransferTest, AnExistingFolderIsNeverWrittenInto)
{
    const QString root = shared.path() + "/My Folder";
    writeFile(root + "/top.txt", "theirs");
    // saved already holds a folder of the same name whose file content differs from the sender's.
    writeFile(saved.path() + "/My Folder/top.txt", "mine, edited");
    auto dir = record("My Folder");
    addPart(*dir, root + "/top.txt", 6);
    dir->canDownload = true;
    DirTransfer transfer(dir, server.base());
    QSignalSpy finished(&transfer, &Transfer::finished);
    ASSERT_TRUE(transfer.download(saved.path()));
    ASSERT_TRUE(finished.wait(5000));
    // The target becomes the first free numbered name. The number is appended with no space: "My
    // Folder1".
    EXPECT_EQ(transfer.target(), saved.path() + "/My Folder1");
    EXPECT_EQ(readFile(saved.path() + "/My Folder1/top.txt"), "theirs");
    EXPECT_EQ(readFile(saved.path() + "/My Folder/top.txt"), "mine, edited");

    // A press after completion starts a new run. Since "My Folder1" now exists as well, it goes to
    // "My Folder2".
    ASSERT_TRUE(transfer.download(saved.path()));
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_TRUE(finished.last().first().toBool());
    EXPECT_EQ(readFile(saved.path() + "/My Folder2/top.txt"), "theirs");
}

} // namespace
