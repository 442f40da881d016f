/*
 * Exercises FileTransfer against a TinyFileServer that serves the fixture's shared folder into the
 * saved folder. The tests cover how free target names are picked, that only one download runs per
 * entry, and that bytes go to a hidden ".name.part" file that gets the final name only when
 * complete. They also cover resuming from kept bytes after a cut, refetching a file that changed
 * meanwhile, and cleanup on cancel or destruction. Finally they check that unsafe names are
 * refused and that the sender's digest is verified.
 */
#include "test_support.h"
#include "tiny_file_server.h"
#include "transfer/file_transfer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace tolvane;
using tolvane::test::readFile;
using tolvane::test::TinyFileServer;
using tolvane::test::writeFile;

namespace {

// server is declared after shared, so it serves a folder that already exists.
class FileTransferTest : public ::testing::Test {
protected:
    QTemporaryDir shared;
    QTemporaryDir saved;
    TinyFileServer server{shared.path()};
};

struct SafePathCase {
    const char* name;
    QStringList existing;
    const char* expected;
};

TEST_F(FileTransferTest, SafePathNumbersTheBaseName)
{
    // The number goes before the last extension ("x.tar.gz" becomes "x.tar1.gz") or at the end
    // when the only dot leads. Counting starts at 1 and skips taken names: a.txt and a1.txt taken
    // gives a2.txt.
    const SafePathCase cases[] = {
        {"a.txt", {"a.txt"}, "a1.txt"},       {"a.txt", {"a.txt", "a1.txt"}, "a2.txt"},
        {"notes", {"notes"}, "notes1"},       {"x.tar.gz", {"x.tar.gz"}, "x.tar1.gz"},
        {".bashrc", {".bashrc"}, ".bashrc1"},
    };
    for (const SafePathCase& c : cases) {
        QTemporaryDir dir;
        for (const QString& name : c.existing)
            writeFile(dir.path() + "/" + name, "x");
        EXPECT_EQ(FileTransfer::getSafePath(dir.path() + "/" + c.name), dir.path() + "/" + c.expected) << c.name;
    }
}

// The name holds characters that are URL syntax; the request must still name the file.
TEST_F(FileTransferTest, DownloadsByteIdenticalUnderAFreeName)
{
    // 7 is odd, so i * 7 mod 256 reaches every byte value, zero included, and any altered byte
    // would show.
    QByteArray content(300000, '\0');
    for (int i = 0; i < content.size(); ++i)
        content[i] = char(i * 7);
    // Space, '#' and '?' must be percent-encoded as %20, %23 and %3F, or '#' and '?' would start a
    // fragment or query instead of naming the file.
    writeFile(shared.path() + "/dir/re port#1?.pdf", content);
    // The plain name and its "1" form are both taken, so the download lands at "2".
    writeFile(saved.path() + "/re port#1?.pdf", "old");
    writeFile(saved.path() + "/re port#1?1.pdf", "old");

    FileTransfer transfer(server.base() + "/dir/re port#1?.pdf");
    QSignalSpy finished(&transfer, &Transfer::finished);
    ASSERT_TRUE(transfer.download(saved.path()));
    ASSERT_TRUE(finished.wait(10000));

    EXPECT_TRUE(finished.first().at(0).toBool()) << finished.first().at(1).toString().toStdString();
    EXPECT_EQ(transfer.target(), saved.path() + "/re port#1?2.pdf");
    EXPECT_EQ(readFile(transfer.target()), content);
    EXPECT_EQ(readFile(saved.path() + "/re port#1?.pdf"), "old");
    EXPECT_EQ(transfer.progress(), 1.0);
    EXPECT_EQ(transfer.receivedCount(), content.size());
    EXPECT_EQ(server.requests(), QStringList{"/dir/re%20port%231%3F.pdf?download=true"});
}

TEST_F(FileTransferTest, EachEntryDownloadsAtMostOnce)
{
    writeFile(shared.path() + "/a.txt", QByteArray(100000, 'a'));
    // Stalling after 1000 bytes keeps the first download running, so both later presses meet it in
    // progress.
    server.stallAfter(1000);
    FileTransfer transfer(server.base() + "/a.txt");
    QSignalSpy toasts(&transfer, &Transfer::toast);
    QSignalSpy changed(&transfer, &Transfer::changed);

    ASSERT_TRUE(transfer.downloadFile(transfer.url(), saved.path()));
    // Refused before the first byte too: a second run would race the first.
    EXPECT_FALSE(transfer.downloadFile(transfer.url(), saved.path()));
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_GT(transfer.progress(), 0.0);
    EXPECT_FALSE(transfer.downloadFile(transfer.url(), saved.path()));
    // Each refused press emits one toast, two in all, and only one request ever reached the
    // server.
    ASSERT_EQ(toasts.size(), 2);
    EXPECT_EQ(toasts.first().first().toString(), "已经在下载中了哦");
    EXPECT_EQ(server.requests().size(), 1);
}

// Nothing runs once it is done: another press saves another copy, under a free name.
TEST_F(FileTransferTest, DoneEntryDownloadsAgainUnderAFreeName)
{
    writeFile(shared.path() + "/a.txt", "hello");
    FileTransfer transfer(server.base() + "/a.txt");
    QSignalSpy finished(&transfer, &Transfer::finished);
    // The first download completes; afterwards a press is allowed again and takes the next free
    // name without a toast.
    transfer.downloadFile(transfer.url(), saved.path());
    ASSERT_TRUE(finished.wait(5000));
    QSignalSpy toasts(&transfer, &Transfer::toast);
    EXPECT_TRUE(transfer.download(saved.path()));
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_TRUE(finished.last().first().toBool());
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_EQ(transfer.target(), saved.path() + "/a1.txt");
    EXPECT_EQ(readFile(saved.path() + "/a1.txt"), "hello");
    EXPECT_EQ(readFile(saved.path() + "/a.txt"), "hello");
}

// Closing the window destroys the entry: the download stops and leaves no partial file.
TEST_F(FileTransferTest, DestroyingMidDownloadRemovesThePartialFile)
{
    writeFile(shared.path() + "/big.bin", QByteArray(500000, 'b'));
    // The stall at 200000 of 500000 bytes holds the transfer mid-body while waitUntil polls
    // receivedCount.
    server.stallAfter(200000);
    auto* transfer = new FileTransfer(server.base() + "/big.bin");
    QSignalSpy changed(transfer, &Transfer::changed);
    transfer->downloadFile(transfer->url(), saved.path());
    ASSERT_TRUE(test::waitUntil([&] { return transfer->receivedCount() == 200000; }, 5000));
    EXPECT_TRUE(QFileInfo::exists(saved.path() + "/.big.bin.part"));
    EXPECT_FALSE(QFileInfo::exists(saved.path() + "/big.bin")) << "the final name appears only when complete";
    delete transfer;
    // Deleting the entry must remove ".big.bin.part" as well, leaving the folder empty.
    EXPECT_TRUE(QDir(saved.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

QByteArray pattern(qsizetype size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 7 % 251);
    return bytes;
}

// A connection cut mid-body keeps what arrived in a hidden partial file; the retry that
// follows by itself asks only for the rest, guarded by the date the file was sent with.
TEST_F(FileTransferTest, ACutDownloadResumesByItselfFromWhatArrived)
{
    const QByteArray content = pattern(100000, 'a');
    writeFile(shared.path() + "/a.bin", content);
    // The server drops the connection after 30000 body bytes; the retry is not cut.
    server.cutAfter(30000);
    FileTransfer transfer(server.base() + "/a.bin");
    QSignalSpy interrupted(&transfer, &Transfer::interrupted);
    QSignalSpy finished(&transfer, &Transfer::finished);
    ASSERT_TRUE(transfer.download(saved.path()));

    ASSERT_TRUE(interrupted.wait(5000));
    EXPECT_EQ(transfer.state(), Transfer::State::Interrupted);
    // Argument 1 is 1 and argument 2 the 1000 ms pause before the retry.
    EXPECT_EQ(interrupted.first().at(1).toInt(), 1);
    EXPECT_EQ(interrupted.first().at(2).toInt(), 1000) << "the first retry waits one second";
    EXPECT_EQ(transfer.receivedCount(), 30000);
    EXPECT_EQ(QFileInfo(saved.path() + "/.a.bin.part").size(), 30000);
    EXPECT_FALSE(QFileInfo::exists(saved.path() + "/a.bin"));

    ASSERT_TRUE(finished.wait(5000));
    EXPECT_TRUE(finished.first().first().toBool()) << finished.first().at(1).toString().toStdString();
    EXPECT_EQ(transfer.attempts(), 2);
    EXPECT_EQ(readFile(saved.path() + "/a.bin"), content);
    EXPECT_FALSE(QFileInfo::exists(saved.path() + "/.a.bin.part"));
    // The first request carried no Range, the retry asked from 30000, and the server sent 100000
    // body bytes in total.
    EXPECT_EQ(server.ranges(), (QStringList{"", "bytes=30000-"}));
    EXPECT_EQ(server.bodyBytesSent(), content.size()) << "no byte fetched twice";
    EXPECT_EQ(transfer.bodyBytes(), content.size());
}

// A file changed on the sender while the download was broken is fetched whole, never
// spliced onto the old bytes; a press resumes at once, without waiting for the pause.
TEST_F(FileTransferTest, AFileChangedMeanwhileIsFetchedWhole)
{
    writeFile(shared.path() + "/a.bin", pattern(100000, 'a'));
    server.cutAfter(30000);
    FileTransfer transfer(server.base() + "/a.bin");
    QSignalSpy interrupted(&transfer, &Transfer::interrupted);
    QSignalSpy finished(&transfer, &Transfer::finished);
    ASSERT_TRUE(transfer.download(saved.path()));
    ASSERT_TRUE(interrupted.wait(5000));

    const QByteArray changed = pattern(80000, 'z');
    writeFile(shared.path() + "/a.bin", changed);
    QFile file(shared.path() + "/a.bin");
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The new 80000-byte content gets a modification time 60 s ahead, so it no longer matches the
    // date the first answer carried.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime));
    file.close();
    // A press during the pause starts the retry at once; the press right after is refused because
    // that retry is running.
    ASSERT_TRUE(transfer.download(saved.path()));
    EXPECT_FALSE(transfer.download(saved.path())) << "a running retry refuses another press";
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_TRUE(finished.first().first().toBool());
    EXPECT_EQ(readFile(saved.path() + "/a.bin"), changed);
    // The retry still asks for bytes=30000-, yet the saved file equals the new content, so the
    // kept old bytes were not joined to it.
    EXPECT_EQ(server.ranges(), (QStringList{"", "bytes=30000-"}));
}

// Closing the window while a download waits for its next attempt removes the partial file.
TEST_F(FileTransferTest, CancellingAnInterruptedDownloadRemovesItsPartialFile)
{
    writeFile(shared.path() + "/a.bin", pattern(100000, 'a'));
    server.cutAfter(30000);
    FileTransfer transfer(server.base() + "/a.bin");
    QSignalSpy interrupted(&transfer, &Transfer::interrupted);
    QSignalSpy finished(&transfer, &Transfer::finished);
    ASSERT_TRUE(transfer.download(saved.path()));
    ASSERT_TRUE(interrupted.wait(5000));
    ASSERT_TRUE(QFileInfo::exists(saved.path() + "/.a.bin.part"));
    // cancel() emits finished before returning, which is why its size is checked without waiting.
    transfer.cancel();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_FALSE(finished.first().first().toBool());
    EXPECT_TRUE(QDir(saved.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    // 1200 ms outlasts the 1000 ms retry pause, so a retry left scheduled would have shown as a
    // second request.
    QTest::qWait(1200);
    EXPECT_EQ(server.requests().size(), 1) << "no retry after cancelling";
}

TEST_F(FileTransferTest, FailedDownloadLeavesNothingAndMayBeRetried)
{
    FileTransfer transfer(server.base() + "/missing.txt");
    QSignalSpy finished(&transfer, &Transfer::finished);
    ASSERT_TRUE(transfer.downloadFile(transfer.url(), saved.path()));
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_FALSE(finished.first().at(0).toBool());
    EXPECT_EQ(transfer.state(), Transfer::State::Failed);
    // A missing file fails the entry and saves nothing, and the same entry may then be started
    // again.
    EXPECT_TRUE(QDir(saved.path()).isEmpty());

    writeFile(shared.path() + "/missing.txt", "now here");
    ASSERT_TRUE(transfer.downloadFile(transfer.url(), saved.path()));
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_TRUE(finished.last().at(0).toBool());
    EXPECT_EQ(readFile(saved.path() + "/missing.txt"), "now here");
}

TEST_F(FileTransferTest, NamesThatLeaveTheFolderAreRefused)
{
    // "/..", a backslash path climbing upward and "/" are refused by downloadFile itself, before
    // any request is sent.
    for (const char* url : {"/..", "/a\\..\\..\\x", "/"}) {
        FileTransfer transfer(server.base() + url);
        EXPECT_FALSE(transfer.downloadFile(transfer.url(), saved.path())) << url;
        EXPECT_EQ(transfer.state(), Transfer::State::Failed);
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

// The bytes are checked against the digest the sender offers: a match is verified, a
// mismatch fails as corrupt and leaves nothing, a sender without digests still works.
TEST_F(FileTransferTest, VerifiesTheSendersDigest)
{
    const QByteArray content = pattern(100000, 'a');
    writeFile(shared.path() + "/a.bin", content);
    struct Case {
        const char* name;
        bool offer;
        QByteArray forced;
        bool ok;
        bool verified;
    };
    const Case cases[] = {
        {"matching", true, {}, true, true},
        {"lying", true, QByteArray(32, 'x'), false, false},
        {"none", false, {}, true, false},
    };
    for (const Case& c : cases) {
        QTemporaryDir into;
        // A fresh server and folder per case keep one case's digest offer and saved file from
        // reaching the next.
        TinyFileServer files(shared.path());
        if (c.offer)
            files.offerDigest(c.forced);
        FileTransfer transfer(files.base() + "/a.bin");
        QSignalSpy finished(&transfer, &Transfer::finished);
        ASSERT_TRUE(transfer.download(into.path()));
        ASSERT_TRUE(finished.wait(5000)) << c.name;
        EXPECT_EQ(finished.first().first().toBool(), c.ok) << c.name;
        EXPECT_EQ(transfer.verified(), c.verified) << c.name;
        if (c.ok) {
            EXPECT_EQ(readFile(into.path() + "/a.bin"), content) << c.name;
        } else {
            // A mismatch fails with an error starting "corrupt", sets Failed and removes every
            // byte saved.
            EXPECT_TRUE(finished.first().at(1).toString().startsWith("corrupt")) << c.name;
            EXPECT_EQ(transfer.state(), Transfer::State::Failed) << c.name;
            EXPECT_TRUE(QDir(into.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) << c.name;
        }
    }
}

// A resumed download hashes the bytes it kept too, so it is verified as a whole.
TEST_F(FileTransferTest, AResumedDownloadIsVerifiedWhole)
{
    const QByteArray content = pattern(100000, 'a');
    writeFile(shared.path() + "/a.bin", content);
    // The digest is offered and the body cut at 40000; the one finished wait spans the cut and the
    // retry, and verified() shows the kept 40000 bytes were hashed too.
    server.offerDigest();
    server.cutAfter(40000);
    FileTransfer transfer(server.base() + "/a.bin");
    QSignalSpy finished(&transfer, &Transfer::finished);
    ASSERT_TRUE(transfer.download(saved.path()));
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_TRUE(finished.first().first().toBool());
    EXPECT_TRUE(transfer.verified());
    EXPECT_EQ(transfer.attempts(), 2);
    EXPECT_EQ(readFile(saved.path() + "/a.bin"), content);
}

} // namespace
