#include "test_support.h"
#include "tiny_file_server.h"
#include "transfer/file_transfer.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tolvane;
using tolvane::test::readFile;
using tolvane::test::TinyFileServer;
using tolvane::test::writeFile;

namespace {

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
    QByteArray content(300000, '\0');
    for (int i = 0; i < content.size(); ++i)
        content[i] = char(i * 7);
    writeFile(shared.path() + "/dir/re port#1?.pdf", content);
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
    ASSERT_EQ(toasts.size(), 2);
    EXPECT_EQ(toasts.first().first().toString(), "已经在下载中了哦");
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(FileTransferTest, DoneEntryRefusesAnotherDownload)
{
    writeFile(shared.path() + "/a.txt", "hello");
    FileTransfer transfer(server.base() + "/a.txt");
    QSignalSpy finished(&transfer, &Transfer::finished);
    transfer.downloadFile(transfer.url(), saved.path());
    ASSERT_TRUE(finished.wait(5000));
    QSignalSpy toasts(&transfer, &Transfer::toast);
    EXPECT_FALSE(transfer.downloadFile(transfer.url(), saved.path()));
    EXPECT_EQ(toasts.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(saved.path() + "/a1.txt"));
}

// Closing the window destroys the entry: the download stops and leaves no partial file.
TEST_F(FileTransferTest, DestroyingMidDownloadRemovesThePartialFile)
{
    writeFile(shared.path() + "/big.bin", QByteArray(500000, 'b'));
    server.stallAfter(200000);
    auto* transfer = new FileTransfer(server.base() + "/big.bin");
    QSignalSpy changed(transfer, &Transfer::changed);
    transfer->downloadFile(transfer->url(), saved.path());
    ASSERT_TRUE(test::waitUntil([&] { return transfer->receivedCount() == 200000; }, 5000));
    EXPECT_TRUE(QFileInfo::exists(saved.path() + "/big.bin"));
    delete transfer;
    EXPECT_FALSE(QFileInfo::exists(saved.path() + "/big.bin"));
}

TEST_F(FileTransferTest, FailedDownloadLeavesNothingAndMayBeRetried)
{
    FileTransfer transfer(server.base() + "/missing.txt");
    QSignalSpy finished(&transfer, &Transfer::finished);
    ASSERT_TRUE(transfer.downloadFile(transfer.url(), saved.path()));
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_FALSE(finished.first().at(0).toBool());
    EXPECT_EQ(transfer.state(), Transfer::State::Failed);
    EXPECT_TRUE(QDir(saved.path()).isEmpty());

    writeFile(shared.path() + "/missing.txt", "now here");
    ASSERT_TRUE(transfer.downloadFile(transfer.url(), saved.path()));
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_TRUE(finished.last().at(0).toBool());
    EXPECT_EQ(readFile(saved.path() + "/missing.txt"), "now here");
}

TEST_F(FileTransferTest, NamesThatLeaveTheFolderAreRefused)
{
    for (const char* url : {"/..", "/a\\..\\..\\x", "/"}) {
        FileTransfer transfer(server.base() + url);
        EXPECT_FALSE(transfer.downloadFile(transfer.url(), saved.path())) << url;
        EXPECT_EQ(transfer.state(), Transfer::State::Failed);
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace
