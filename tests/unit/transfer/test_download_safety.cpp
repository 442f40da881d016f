// A hostile sender, or links planted where downloads write: nothing may land outside the
// folder a download writes into, nothing there before may be written over or removed,
// and no body may grow beyond what was announced.
#include "model/message_dir_info.h"
#include "test_support.h"
#include "tiny_file_server.h"
#include "transfer/dir_transfer.h"
#include "transfer/file_transfer.h"
#include "transfer/http_client.h"
#include "transfer/http_download.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tolvane;
using tolvane::test::readFile;
using tolvane::test::TinyFileServer;
using tolvane::test::writeFile;

namespace {

// Answers every request with a head and then a body: fixed bytes, or (endless) the same
// bytes again and again for as long as the client reads, closing only when it goes.
class HostileServer final : public QTcpServer {
public:
    // Listens on a loopback port and answers each socket at most once, when a read brings the
    // blank line that ends the request head; the "answered" property stops later reads on the same
    // socket from sending a second head.
    HostileServer(QByteArray head, QByteArray body, bool endless)
        : head_(std::move(head))
        , body_(std::move(body))
        , endless_(endless)
    {
        // Port 0 lets the system pick a free port, which url() reads back through serverPort().
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                // Each socket deletes itself once the client goes, so endless senders do not pile
                // up across cases.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n") || socket->property("answered").toBool())
                        return;
                    socket->setProperty("answered", true);
                    socket->write(head_ + body_);
                    // Without endless the body ends at the close, which is how the "Connection:
                    // close" cases mark their length.
                    if (!endless_)
                        socket->disconnectFromHost();
                });
                // Endless refill: after each write, while under 1 << 20 = 1048576 bytes are still
                // queued and the socket is connected, another copy of the body is queued. The
                // stream keeps going as fast as the client reads, with the queue kept bounded.
                connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] {
                    if (endless_ && socket->bytesToWrite() < 1 << 20 && socket->state() == QTcpSocket::ConnectedState)
                        socket->write(body_);
                });
            }
        });
    }
    // The query matches the form FileTransfer requests use, as the request list checked in the
    // file transfer tests shows.
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/f?download=true").arg(serverPort())); }

private:
    QByteArray head_;
    QByteArray body_;
    bool endless_;
};

// Holds the two arguments of HttpDownload::finished: success and the error text.
struct Outcome {
    bool ok = false;
    QString error;
};

// Runs one HttpDownload and waits up to 10 s for finished; a hang becomes the "<no answer>"
// failure instead of blocking the suite. The client is declared first, so it outlives the download
// that uses it.
Outcome fetch(const QUrl& url, const QString& savePath, qint64 maxSize, const QByteArray& validator = {})
{
    HttpClient client;
    HttpDownload download(url, savePath, nullptr, validator);
    download.setMaxSize(maxSize);
    QSignalSpy finished(&download, &HttpDownload::finished);
    download.start(&client);
    if (!finished.wait(10000))
        return {false, QStringLiteral("<no answer>")};
    // first() is the first emission; argument 0 is success and argument 1 the error text.
    return {finished.first().at(0).toBool(), finished.first().at(1).toString()};
}

bool folderIsEmpty(const QString& path)
{
    // Hidden and System are included so a leftover ".f.part" counts as an entry; NoDotAndDotDot
    // keeps "." and ".." out.
    return QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

struct BodyCase {
    const char* name;
    QByteArray head;
    QByteArray body;
    bool endless;
    qint64 maxSize;       // -1: the sender announced no size
    const char* expected; // the saved file, or nullptr when the download must fail
    // The substring the error must contain when expected is nullptr.
    const char* errorPart;
};

class Bodies : public ::testing::TestWithParam<BodyCase> {};

TEST_P(Bodies, StopAtTheirLengthOrTheAnnouncedSize)
{
    const BodyCase& c = GetParam();
    HostileServer server(c.head, c.body, c.endless);
    QTemporaryDir dir;
    const QString savePath = dir.path() + "/f";
    const Outcome outcome = fetch(server.url(), savePath, c.maxSize);
    if (c.expected) {
        EXPECT_TRUE(outcome.ok) << outcome.error.toStdString();
        EXPECT_EQ(readFile(savePath), QByteArray(c.expected));
    } else {
        EXPECT_FALSE(outcome.ok);
        EXPECT_TRUE(outcome.error.contains(QLatin1String(c.errorPart)))
            << outcome.error.toStdString() << " lacks " << c.errorPart;
        // On failure neither the final file nor a partial file may remain in the folder.
        EXPECT_TRUE(folderIsEmpty(dir.path())) << "something was left behind";
    }
}

// 1024 bytes: the announced limit of 1031 used below is this plus 7, so one copy fits and two do
// not.
const QByteArray kib(1024, 'x');

// The cases cover two boundaries. A 5-byte Content-Length equal to a limit of 5 is accepted. 2048
// bytes until close against 1031 fails. The chunked case repeats "400" hex = 1024-byte chunks
// forever. hugeLength's expected error quotes the header's length, not a received count. The two
// 206 answers come to a request that asked for no range and must be refused, even when the range
// covers the whole 5 bytes.
INSTANTIATE_TEST_SUITE_P(
    Hostile, Bodies,
    ::testing::Values(
        BodyCase{"untilCloseWithinTheSize", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", "small", false, 1031,
                 "small", nullptr},
        BodyCase{"lengthExactlyTheSize", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", "exact", false, 5, "exact",
                 nullptr},
        BodyCase{"noAnnouncedSizeTrustsTheClose", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", kib, false, -1,
                 kib.constData(), nullptr},
        BodyCase{"untilCloseBeyondTheSize", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", kib + kib, false, 1031,
                 nullptr, "beyond the 1031 bytes"},
        BodyCase{"endlessUntilClose", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", kib, true, 1031, nullptr,
                 "beyond the 1031 bytes"},
        BodyCase{"endlessChunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "400\r\n" + kib + "\r\n",
                 true, 1031, nullptr, "beyond the 1031 bytes"},
        BodyCase{"hugeLength", "HTTP/1.1 200 OK\r\nContent-Length: 9000000000000\r\n\r\n", kib, true, 1031, nullptr,
                 "9000000000000 bytes offered for a file announced as at most 1031"},
        BodyCase{"unaskedPart",
                 "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-4/100\r\nContent-Length: 5\r\n\r\n", "hello",
                 false, -1, nullptr, "unexpected part"},
        BodyCase{"unaskedWholePart",
                 "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-4/5\r\nContent-Length: 5\r\n\r\n", "hello",
                 false, -1, nullptr, "unexpected part"}),
    [](const ::testing::TestParamInfo<BodyCase>& info) { return std::string(info.param.name); });

// An endless body into a file announced as "1.0K" stops within that size, through the
// entry itself: the person sees a failure, not a complete file.
TEST(AnnouncedSize, AnEndlessFileFailsTheEntryAndLeavesNothing)
{
    // 64 KiB copies are sent endlessly; the "1.0K" text gives a limit within 1029..1040 per the
    // size-text test below.
    HostileServer server("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", QByteArray(64 * 1024, 'z'), true);
    QTemporaryDir saved;
    FileTransfer transfer(QStringLiteral("http://127.0.0.1:%1/big.bin").arg(server.serverPort()));
    transfer.setAnnouncedSize(QStringLiteral("1.0K"));
    QSignalSpy finished(&transfer, &Transfer::finished);
    // download() reports only that the transfer started; success or failure arrives through
    // finished.
    ASSERT_TRUE(transfer.download(saved.path()));
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_FALSE(finished.first().first().toBool());
    EXPECT_EQ(transfer.state(), Transfer::State::Failed);
    EXPECT_TRUE(folderIsEmpty(saved.path()));
}

TEST(AnnouncedSize, SizeTextsReadBackWithTheirRounding)
{
    struct Case {
        const char* text;
        qint64 atLeast; // the largest size the text may stand for
        qint64 atMost;  // and not much more
    };
    // atLeast is the text's value plus half of its second decimal place, times the unit. For
    // "1.13K" that is (1.13 + 0.005) × 1024 = 1162.24, so at least 1162. "1.0K" is read like
    // "1.00K", giving 1029. Texts with a space before the unit, a sign or no number give -1.
    const Case cases[] = {
        {"123Byte", 123, 123},
        {"1.0K", 1029, 1040},
        {"1.13K", 1162, 1170},
        {"4.77MB", 5006950, 5010000},
        {"1.5GB", 1615981445, 1616000000},
        {"", -1, -1},
        {"huge", -1, -1},
        {"1.5 TB", -1, -1},
        {"-5Byte", -1, -1},
    };
    for (const Case& c : cases) {
        const qint64 limit = FileTransfer::maxSizeOf(QString::fromUtf8(c.text));
        EXPECT_GE(limit, c.atLeast) << c.text;
        EXPECT_LE(limit, c.atMost) << c.text;
    }
}

// A folder's part may not outgrow its announced byte count either.
TEST(AnnouncedSize, AFolderPartLargerThanAnnouncedFailsTheFolder)
{
    // File b really holds 5000 bytes but is announced as 100; a's 4 bytes match, and fullSize is 4
    // + 100.
    QTemporaryDir shared;
    QTemporaryDir saved;
    TinyFileServer server{QString()};
    const QString root = shared.path() + "/D";
    writeFile(root + "/a", "fine");
    writeFile(root + "/b", QByteArray(5000, 'b'));
    auto dir = std::make_shared<MessageDirInfo>();
    dir->dirName = QStringLiteral("D");
    dir->paths = {root + "/a", root + "/b"};
    dir->sizes = {4, 100};
    dir->fullSize = 104;
    dir->canDownload = true;
    DirTransfer transfer(dir, server.base());
    QSignalSpy finished(&transfer, &Transfer::finished);
    ASSERT_TRUE(transfer.download(saved.path()));
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_FALSE(finished.first().first().toBool());
    EXPECT_TRUE(finished.first().at(1).toString().contains("at most 100 bytes"))
        << finished.first().at(1).toString().toStdString();
    // a completes before b fails, so a is kept while b and its partial file are gone.
    EXPECT_EQ(readFile(saved.path() + "/D/a"), "fine");
    EXPECT_FALSE(QFileInfo::exists(saved.path() + "/D/b"));
    EXPECT_FALSE(QFileInfo::exists(saved.path() + "/D/.b.part"));
}

// Three folders: shared is served, saved receives, and elsewhere holds "outside", where planted
// links point and which must stay as set up.
class PlantedLinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(outside()));
        writeFile(outside() + "/precious", "keep me");
    }
    QString outside() const { return elsewhere.path() + "/outside"; }
    // Nothing was made or changed outside.
    void expectOutsideUntouched()
    {
        // Exactly one entry is expected, so any file created through a dangling link shows up
        // here.
        EXPECT_EQ(QDir(outside()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"precious"});
        EXPECT_EQ(readFile(outside() + "/precious"), "keep me");
    }

    QTemporaryDir shared;
    QTemporaryDir saved;
    QTemporaryDir elsewhere;
};

// Links at a file's place or at its partial file's place are names taken: the download
// takes a free name and writes nothing where they point.
TEST_F(PlantedLinks, AFileDownloadGoesAroundLinksAtItsNames)
{
    // Both links are dangling, so QFileInfo::exists reports false for them; the download must
    // still treat the link itself as a taken name.
    TinyFileServer server(shared.path());
    writeFile(shared.path() + "/a.txt", "content");
    writeFile(shared.path() + "/b.txt", "content");
    ASSERT_TRUE(QFile::link(outside() + "/a.txt", saved.path() + "/a.txt"));       // dangling
    ASSERT_TRUE(QFile::link(outside() + "/b.txt", saved.path() + "/.b.txt.part")); // dangling
    for (const char* name : {"a", "b"}) {
        FileTransfer transfer(server.base() + "/" + name + ".txt");
        QSignalSpy finished(&transfer, &Transfer::finished);
        ASSERT_TRUE(transfer.download(saved.path()));
        ASSERT_TRUE(finished.wait(5000));
        EXPECT_TRUE(finished.first().first().toBool()) << finished.first().at(1).toString().toStdString();
        // For b only the partial name is taken, yet the target still moves to b1.txt: a name
        // counts as free only when its final and partial names both are.
        EXPECT_EQ(transfer.target(), saved.path() + "/" + name + "1.txt");
        EXPECT_EQ(readFile(transfer.target()), "content");
    }
    // The planted link is left in place, not replaced.
    EXPECT_TRUE(QFileInfo(saved.path() + "/a.txt").isSymLink());
    expectOutsideUntouched();
}

// A partial file that is not this download's own (there before it) is neither written
// nor removed when the download cannot go on.
TEST_F(PlantedLinks, AFailedDownloadLeavesAFileThatWasThereBefore)
{
    // A stranger's ".f.part" is there first; the download must refuse it with the system's "File
    // exists" error rather than reuse or truncate it.
    HostileServer server("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", "bytes", false);
    writeFile(saved.path() + "/.f.part", "theirs");
    const Outcome outcome = fetch(server.url(), saved.path() + "/f", -1);
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.error.contains("File exists")) << outcome.error.toStdString();
    EXPECT_EQ(readFile(saved.path() + "/.f.part"), "theirs");
    EXPECT_FALSE(QFileInfo::exists(saved.path() + "/f"));
}

// The folder a download makes is its own: a dangling link with its name is a name taken.
// Links planted in it while the download was interrupted send nothing outside either.
class InterruptedFolder : public PlantedLinks {
protected:
    // Starts the folder download and returns once it was cut in the middle of sub/b.
    void startAndCut()
    {
        // sub/b is 100000 bytes so the cut at 30000 falls inside it; c and deep/d come after it in
        // the path list.
        const QString root = shared.path() + "/D";
        writeFile(root + "/sub/b", QByteArray(100000, 'b'));
        writeFile(root + "/c", "cc");
        writeFile(root + "/deep/d", "dd");
        // The dangling link takes the name D, so the folder is created as D1 (target below).
        ASSERT_TRUE(QFile::link(outside() + "/D", saved.path() + "/D")); // dangling
        dir->dirName = QStringLiteral("D");
        // Folders are listed with a trailing slash before their files.
        dir->paths = {root + "/sub/", root + "/sub/b", root + "/c", root + "/deep/", root + "/deep/d"};
        dir->canDownload = true;
        server.cutAfter(30000);
        ASSERT_TRUE(transfer.download(saved.path()));
        EXPECT_EQ(transfer.target(), target);
        ASSERT_TRUE(interrupted.wait(5000));
        ASSERT_EQ(QFileInfo(target + "/sub/.b.part").size(), 30000);
        // Subfolders already exist at the interruption, which lets the tests below swap deep for a
        // link before its file is fetched.
        ASSERT_TRUE(QFileInfo(target + "/deep").isDir());
    }

    // Members initialize in declaration order: server and dir come before the transfer that uses
    // them, and the base's saved folder is ready before target uses it.
    TinyFileServer server{QString()};
    std::shared_ptr<MessageDirInfo> dir = std::make_shared<MessageDirInfo>();
    DirTransfer transfer{dir, server.base()};
    QSignalSpy interrupted{&transfer, &Transfer::interrupted};
    QSignalSpy finished{&transfer, &Transfer::finished};
    const QString target = saved.path() + "/D1";
};

TEST_F(InterruptedFolder, AKeptPartialFileSwappedForALinkIsNotResumedThroughIt)
{
    startAndCut();
    // The kept partial file is swapped for a link to precious before the scheduled retry runs;
    // resuming must not append through it.
    ASSERT_TRUE(QFile::remove(target + "/sub/.b.part"));
    ASSERT_TRUE(QFile::link(outside() + "/precious", target + "/sub/.b.part"));
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_FALSE(finished.first().first().toBool()) << "resumed through a link";
    EXPECT_TRUE(QFileInfo(target + "/sub/.b.part").isSymLink());
    EXPECT_FALSE(QFileInfo::exists(target + "/sub/b"));
    expectOutsideUntouched();
}

TEST_F(InterruptedFolder, LinksAtAFilesPlaceOrASubFoldersPlaceAreNotWrittenThrough)
{
    startAndCut();
    // c's name is taken by a dangling link, so c is saved as c1 beside it.
    ASSERT_TRUE(QFile::link(outside() + "/c", target + "/c")); // dangling
    ASSERT_TRUE(QDir(target).rename("deep", "deep-moved"));
    // deep is replaced by a link to the outside folder, so deep/d must fail instead of being
    // written there; the error names the linked path.
    ASSERT_TRUE(QFile::link(outside(), target + "/deep"));
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_FALSE(finished.first().first().toBool()) << "wrote into a linked folder";
    const QString error = finished.first().at(1).toString();
    EXPECT_TRUE(error.contains(target + "/deep")) << error.toStdString();
    // sub/b was finished from its kept 30000 bytes before the folder failed at deep.
    EXPECT_EQ(readFile(target + "/sub/b"), QByteArray(100000, 'b'));
    EXPECT_EQ(readFile(target + "/c1"), "cc");
    EXPECT_TRUE(QFileInfo(target + "/c").isSymLink());
    expectOutsideUntouched();
}

} // namespace
