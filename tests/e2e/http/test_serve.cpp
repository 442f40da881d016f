/*
 * Builds a temporary folder whose file names hold spaces, '#', '&', '%', '?' and non-ASCII
 * characters, plus an empty file, then starts the `tolvane serve` binary on it. The file-system
 * server and the single-file share server both listen on port 0, and SetUp reads back the two URLs
 * the binary prints before any test runs. Download tests fetch through curl, wget and aria2c and
 * compare SHA-256 digests with the originals. Another test sends SIGTERM and expects a clean exit.
 * The two plain TESTs start their own processes, for bad arguments and for hidden dot entries.
 */
#include "test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using tolvane::test::runProcess;
using tolvane::test::tolvaneBinary;

namespace {
// Hex SHA-256 of the whole file, streamed through addData; an unreadable or missing file gives an
// empty array, which never equals the digest of a readable file.
QByteArray digest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

// Writes exactly size bytes in 1 MiB blocks and cuts the last write to what remains: for 24 MiB +
// 123 the loop runs 25 times and the last pass writes 123 bytes; size 0 leaves an empty file. A
// failed open ends the function through ASSERT_TRUE.
void writeFile(const QString& path, qint64 size)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 written = 0; written < size; written += block.size()) {
        for (qsizetype i = 0; i < block.size(); ++i)
            block[i] = char((written + i) * 2654435761u >> 13);
        file.write(block.constData(), std::min<qint64>(block.size(), size - written));
    }
}

// `tolvane serve` on a folder of awkward names, both servers on free loopback ports, and
// real download tools against it.
class ServeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shared = work.filePath(QStringLiteral("shared"));
        QDir().mkpath(shared + QStringLiteral("/sub dir/深"));
        writeFile(shared + QStringLiteral("/big #1.bin"), 24 * 1024 * 1024 + 123);
        writeFile(shared + QStringLiteral("/sub dir/x&y%.txt"), 5000);
        writeFile(shared + QStringLiteral("/sub dir/深/文件 ?.dat"), 70000);
        writeFile(shared + QStringLiteral("/empty.txt"), 0);

        server.setProgram(tolvaneBinary());
        // Port 0 for --fs-port and --share-port lets the system pick free ports, so they must be
        // read back from the output; --share names the big file for the share server.
        server.setArguments({QStringLiteral("--log-level"), QStringLiteral("error"), QStringLiteral("serve"), shared,
                             QStringLiteral("--address"), QStringLiteral("127.0.0.1"), QStringLiteral("--fs-port"),
                             QStringLiteral("0"), QStringLiteral("--share"), shared + QStringLiteral("/big #1.bin"),
                             QStringLiteral("--share-port"), QStringLiteral("0")});
        server.start();
        ASSERT_TRUE(server.waitForStarted());
        QByteArray out;
        // Reads stdout until a URL follows "Shared files:" and the output ends on a newline, so
        // the share URL line is complete; each wait allows 10 s, and a timeout fails SetUp with
        // the server's stderr.
        while (!out.contains("Shared files:\n  http") || !out.endsWith('\n')) {
            ASSERT_TRUE(server.waitForReadyRead(10000)) << server.readAllStandardError().constData();
            out += server.readAllStandardOutput();
        }
        // The first match is the file-system server, of which only the port is kept; the second
        // full match, path included, is the share URL. This depends on that print order.
        const QRegularExpression address(QStringLiteral("http://127\\.0\\.0\\.1:(\\d+)(/\\S*)"));
        auto it = address.globalMatch(QString::fromUtf8(out));
        ASSERT_TRUE(it.hasNext());
        fsBase = QStringLiteral("http://127.0.0.1:") + it.next().captured(1);
        ASSERT_TRUE(it.hasNext());
        shareUrl = it.next().captured(0);
    }

    // The SIGTERM test leaves the server NotRunning; otherwise it is killed and reaped so no
    // process outlives the test.
    void TearDown() override
    {
        if (server.state() != QProcess::NotRunning) {
            server.kill();
            server.waitForFinished();
        }
    }

    bool have(const char* tool) { return !QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(); }

    QTemporaryDir work;
    QString shared;
    QProcess server;
    QString fsBase;
    QString shareUrl;
};
} // namespace

TEST_F(ServeTest, CurlDownloadsByteIdenticalFromBothServers)
{
    const QString original = shared + QStringLiteral("/big #1.bin");
    const QString a = work.filePath(QStringLiteral("a")), b = work.filePath(QStringLiteral("b")),
                  c = work.filePath(QStringLiteral("c"));
    // The space and '#' go as %20 and %23; a bare '#' would start a fragment and never reach the
    // server.
    EXPECT_EQ(
        runProcess(QStringLiteral("curl"), {QStringLiteral("-sfo"), a, fsBase + QStringLiteral("/big%20%231.bin")})
            .exitCode,
        0);
    EXPECT_EQ(
        runProcess(QStringLiteral("curl"), {QStringLiteral("-sfo"), b, shareUrl + QStringLiteral("?download=true")})
            .exitCode,
        0);
    // A resumed download: the first part, then the rest by range.
    runProcess(QStringLiteral("curl"),
               {QStringLiteral("-sfo"), c, QStringLiteral("-r"), QStringLiteral("0-999999"), shareUrl});
    // -C - resumes at c's current length, 1,000,000 bytes after the range 0-999999 above (whose
    // exit code is unchecked), so the server must answer a range from there to the end.
    EXPECT_EQ(runProcess(QStringLiteral("curl"), {QStringLiteral("-sf"), QStringLiteral("-C"), QStringLiteral("-"),
                                                  QStringLiteral("-o"), c, shareUrl})
                  .exitCode,
              0);
    EXPECT_EQ(digest(a), digest(original));
    EXPECT_EQ(digest(b), digest(original));
    EXPECT_EQ(digest(c), digest(original));
}

// wget follows the listing's links through every directory and gets every file whole.
TEST_F(ServeTest, WgetMirrorsTheListing)
{
    if (!have("wget"))
        GTEST_SKIP() << "wget is not installed (scripts/install-deps.sh)";
    const QString mirror = work.filePath(QStringLiteral("mirror"));
    // -np stays below the start URL and -nH drops the host directory, so mirror paths match the
    // shared tree; nocontrol keeps non-ASCII names as sent, and -R skips every link containing
    // download=true.
    const auto result =
        runProcess(QStringLiteral("wget"),
                   {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-np"), QStringLiteral("-nH"),
                    QStringLiteral("--restrict-file-names=nocontrol"), QStringLiteral("-R"),
                    QStringLiteral("*download=true*"), QStringLiteral("-P"), mirror, fsBase + u'/'},
                   60000);
    EXPECT_EQ(result.exitCode, 0) << result.err.constData();
    int compared = 0;
    // Walks the originals, not the mirror, so extra files wget saves do not count; a missing copy
    // gives an empty digest, and exactly the four SetUp files must be compared.
    QDirIterator it(shared, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString copy = mirror + path.mid(shared.size());
        EXPECT_EQ(digest(copy), digest(path)) << copy.toStdString();
        ++compared;
    }
    EXPECT_EQ(compared, 4);
}

TEST_F(ServeTest, Aria2WithSeveralConnectionsGetsTheSameBytes)
{
    if (!have("aria2c"))
        GTEST_SKIP() << "aria2c is not installed (scripts/install-deps.sh)";
    // Both servers in turn, with up to four connections, four pieces and pieces of at least 1 MiB,
    // so the big file arrives as concurrent ranges.
    for (const QString& url : QStringList{fsBase + QStringLiteral("/big%20%231.bin"), shareUrl}) {
        const QString dir = work.filePath(QStringLiteral("aria"));
        // Cleared each round so the second URL cannot reuse the first run's out.bin.
        QDir(dir).removeRecursively();
        const auto result =
            runProcess(QStringLiteral("aria2c"),
                       {QStringLiteral("-q"), QStringLiteral("-x4"), QStringLiteral("-s4"), QStringLiteral("-k1M"),
                        QStringLiteral("--allow-overwrite=true"), QStringLiteral("-d"), dir, QStringLiteral("-o"),
                        QStringLiteral("out.bin"), url},
                       60000);
        EXPECT_EQ(result.exitCode, 0) << result.out.constData() << result.err.constData();
        EXPECT_EQ(digest(dir + QStringLiteral("/out.bin")), digest(shared + QStringLiteral("/big #1.bin")))
            << url.toStdString();
    }
}

// SIGTERM (and SIGINT) end the servers cleanly.
TEST_F(ServeTest, EndsCleanlyOnTerminate)
{
    ::kill(pid_t(server.processId()), SIGTERM);
    // NormalExit with code 0 shows the server handled SIGTERM and returned by itself; death by the
    // signal would be reported as a crash.
    ASSERT_TRUE(server.waitForFinished(5000));
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0);
}

TEST(ServeArgumentsTest, RejectsBadArguments)
{
    // A non-numeric port, a missing directory with an otherwise valid address and port, and an
    // unknown option; each needs a non-zero exit and text on stderr.
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("serve"), QStringLiteral("--fs-port"), QStringLiteral("x")},
          QStringList{QStringLiteral("serve"), QStringLiteral("/no/such/dir"), QStringLiteral("--address"),
                      QStringLiteral("127.0.0.1"), QStringLiteral("--fs-port"), QStringLiteral("0")},
          QStringList{QStringLiteral("serve"), QStringLiteral("--bogus")}}) {
        const auto result = runProcess(tolvaneBinary(), arguments, 10000);
        EXPECT_NE(result.exitCode, 0) << arguments.join(u' ').toStdString();
        EXPECT_FALSE(result.err.isEmpty());
    }
}

// `serve` hides entries whose names begin with "." unless given --hidden.
TEST(ServeHiddenTest, HidesDotEntriesUnlessAsked)
{
    QTemporaryDir dir;
    ASSERT_TRUE(tolvane::test::writeFile(dir.filePath(QStringLiteral(".config/app.ini")), "settings"));
    ASSERT_TRUE(tolvane::test::writeFile(dir.filePath(QStringLiteral("note.txt")), "note"));
    for (const bool hidden : {false, true}) {
        QProcess server;
        QStringList arguments = {QStringLiteral("--log-level"), QStringLiteral("error"),
                                 QStringLiteral("serve"),       dir.path(),
                                 QStringLiteral("--address"),   QStringLiteral("127.0.0.1"),
                                 QStringLiteral("--fs-port"),   QStringLiteral("0")};
        if (hidden)
            arguments += QStringLiteral("--hidden");
        server.start(tolvaneBinary(), arguments);
        ASSERT_TRUE(server.waitForStarted());
        QByteArray out;
        // Reads until the output has a colon and ends with "/\n", the end of the printed URL line;
        // the regex then keeps scheme, host and port.
        while (!out.contains(":") || !out.endsWith("/\n")) {
            ASSERT_TRUE(server.waitForReadyRead(10000)) << server.readAllStandardError().constData();
            out += server.readAllStandardOutput();
        }
        const QString base =
            QRegularExpression(QStringLiteral("http://127\\.0\\.0\\.1:\\d+")).match(QString::fromUtf8(out)).captured(0);
        // -w appends a space and the status code to the body, so the expected output is e.g.
        // "settings 200" or "Not Found 404".
        const auto file = runProcess(QStringLiteral("curl"),
                                     {QStringLiteral("-s"), QStringLiteral("-w"), QStringLiteral(" %{http_code}"),
                                      base + QStringLiteral("/.config/app.ini")});
        const auto listing = runProcess(QStringLiteral("curl"), {QStringLiteral("-s"), base + u'/'});
        EXPECT_EQ(file.out, hidden ? "settings 200" : "Not Found 404") << hidden;
        // The listing writes the directory's trailing slash as the entity &#47;.
        EXPECT_EQ(listing.out.contains(">.config&#47;<"), hidden);
        EXPECT_TRUE(listing.out.contains(">note.txt<"));
        server.kill();
        server.waitForFinished();
    }
}
