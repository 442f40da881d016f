/*
 * Tests the file-system handler that createStaticHandler builds for a root directory. The handler
 * runs behind a real HttpServer on a loopback port and is queried through RawHttpClient.
 * StaticHandlerTest builds a root holding a text file, a sub-directory with an awkward file name,
 * and links that point to a secret file and to the folder outside the root. It checks file
 * answers, ranges, conditional requests, digests, redirects, containment and the HTML listing
 * produced by DirectoryListing. HiddenEntriesTest runs a hiding server and a showing server over
 * one tree, so that every dot-named path can be compared between the two. Anything the handler
 * refuses is expected to get 404 "Not Found".
 */
#include "http/directory_listing.h"
#include "http/http_server.h"
#include "http/static_handler.h"
#include "raw_http_client.h"
#include "test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tolvane::http;
using tolvane::test::RawHttpClient;

namespace {
// ASSERT_TRUE inside a void helper returns only from writeFile itself. The calling test keeps
// running and then fails on the missing content.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// A root with a few files, a sub-directory, and a secret next to (outside) the root.
class StaticHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = base.filePath(QStringLiteral("root"));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/docs")));
        writeFile(root + QStringLiteral("/hello.txt"), "hello world");
        writeFile(root + QStringLiteral("/docs/a b#?%.txt"), "odd name");
        // leak.txt and up are links from inside the root to secret.txt and to the root's parent
        // folder. They give the containment test paths that would leave the root.
        writeFile(base.filePath(QStringLiteral("secret.txt")), "secret");
        QFile::link(base.filePath(QStringLiteral("secret.txt")), root + QStringLiteral("/leak.txt"));
        QFile::link(base.path(), root + QStringLiteral("/up"));
        // The client connects once here, and each request in a test reuses that keep-alive
        // connection.
        server = std::make_unique<HttpServer>(createStaticHandler(root));
        ASSERT_TRUE(server->listen(QHostAddress::LocalHost, 0));
        ASSERT_TRUE(client.connectTo(server->serverPort()));
    }

    QTemporaryDir base;
    QString root;
    std::unique_ptr<HttpServer> server;
    RawHttpClient client;
};
} // namespace

TEST(CreateStaticHandlerTest, ThrowsForAMissingRoot)
{
    try {
        createStaticHandler(QStringLiteral("/no/such/dir"));
        FAIL();
    } catch (const std::invalid_argument& error) {
        // The message is compared exactly, including the quoted path.
        EXPECT_STREQ(error.what(), "A directory corresponding to fileSystemPath \"/no/such/dir\" could not be found");
    }
}

// Want-Repr-Digest gets the whole file's SHA-256 on GET, HEAD and ranges; a file changed on
// disk gets its new digest; a request that does not ask gets none.
TEST_F(StaticHandlerTest, AnswersWantReprDigestWithTheFilesSha256)
{
    // Builds the expected header value: SHA-256 of the whole content, base64, between "sha-256=:"
    // and ':'.
    const auto digestOf = [](const QByteArray& bytes) -> QByteArray {
        return "sha-256=:" + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toBase64() + ':';
    };
    const QByteArray want = "Want-Repr-Digest: sha-256=1\r\n";
    auto first = client.request("GET", "/hello.txt", want);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    EXPECT_EQ(first->header("repr-digest"), digestOf("hello world"));
    EXPECT_EQ(first->body, "hello world");
    EXPECT_EQ(client.request("HEAD", "/hello.txt", want)->header("repr-digest"), digestOf("hello world"));
    auto part = client.request("GET", "/hello.txt", want + "Range: bytes=6-\r\n");
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->header("repr-digest"), digestOf("hello world")) << "the digest is of the whole file";
    // No digest is sent without the field, with a weight of 0, or when only sha-512 is asked for.
    EXPECT_FALSE(client.request("GET", "/hello.txt")->header("repr-digest"));
    EXPECT_FALSE(client.request("GET", "/hello.txt", "Want-Repr-Digest: sha-256=0\r\n")->header("repr-digest"));
    EXPECT_FALSE(client.request("GET", "/hello.txt", "Want-Repr-Digest: sha-512=1\r\n")->header("repr-digest"));

    // The file is rewritten at the same path between requests. The next digest must match the new
    // content, so a hash computed earlier must not be reused.
    writeFile(root + QStringLiteral("/hello.txt"), "hello, changed world");
    EXPECT_EQ(client.request("GET", "/hello.txt", want)->header("repr-digest"), digestOf("hello, changed world"));
}

// The file-system server's side of the request table.
TEST_F(StaticHandlerTest, AnswersFilesRangesAndConditionalRequests)
{
    auto full = client.request("GET", "/hello.txt");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->status, 200);
    EXPECT_EQ(full->body, "hello world");
    EXPECT_EQ(full->header("content-type"), "text/plain");
    EXPECT_EQ(full->header("accept-ranges"), "bytes");

    // bytes=6- on the 11-byte "hello world" covers offsets 6 to 10. That gives "world" and
    // content-range "bytes 6-10/11".
    auto part = client.request("GET", "/hello.txt", "Range: bytes=6-\r\n");
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->body, "world");
    EXPECT_EQ(part->header("content-range"), "bytes 6-10/11");

    // A range starting at offset 11, one past the last byte, cannot be satisfied.
    EXPECT_EQ(client.request("GET", "/hello.txt", "Range: bytes=11-20\r\n")->status, 416);
    auto samePart =
        client.request("GET", "/hello.txt", "Range: bytes=6-\r\nIf-Range: " + *full->header("last-modified") + "\r\n");
    EXPECT_EQ(samePart->status, 206);
    EXPECT_EQ(samePart->body, "world");
    auto changed =
        client.request("GET", "/hello.txt", "Range: bytes=6-\r\nIf-Range: Sat, 06 May 2000 07:08:09 GMT\r\n");
    EXPECT_EQ(changed->status, 200) << "a date that does not match gets the whole file";
    EXPECT_EQ(changed->body, "hello world");
    // The file's exact last-modified date sent as If-Modified-Since gives 304 with an empty body.
    auto notModified =
        client.request("GET", "/hello.txt", "If-Modified-Since: " + *full->header("last-modified") + "\r\n");
    EXPECT_EQ(notModified->status, 304);
    EXPECT_TRUE(notModified->body.isEmpty());

    auto head = client.request("HEAD", "/hello.txt");
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->header("content-length"), "11");
    auto post = client.request("POST", "/hello.txt", "Content-Length: 0\r\n");
    EXPECT_EQ(post->body, "hello world") << "other methods are treated as GET";

    // The escaped target decodes to the file "a b#?%.txt". Content-Disposition repeats the escaped
    // last segment.
    auto download = client.request("GET", "/docs/a%20b%23%3F%25.txt?download=true");
    EXPECT_EQ(download->body, "odd name");
    EXPECT_EQ(download->header("Content-Disposition"), "attachment;filename=a%20b%23%3F%25.txt");
    EXPECT_TRUE(client.buffered().isEmpty());
}

TEST_F(StaticHandlerTest, RedirectsDirectoriesWithoutTheirSlashKeepingTheQuery)
{
    // The location is absolute, built from the loopback address and the server's port. The query
    // is carried over after the added slash.
    auto redirect = client.request("GET", "/docs?sort=1");
    ASSERT_TRUE(redirect);
    EXPECT_EQ(redirect->status, 301);
    EXPECT_EQ(redirect->header("location"),
              "http://127.0.0.1:" + QByteArray::number(server->serverPort()) + "/docs/?sort=1");
    auto listing = client.request("GET", "/docs/");
    EXPECT_EQ(listing->status, 200);
    EXPECT_EQ(listing->header("content-type"), "text/html; charset=utf-8");
    // Listings are streamed, so they go out chunked and without a content-length.
    EXPECT_EQ(listing->header("transfer-encoding"), "chunked");
}

// Nothing outside the root is ever served, however the path is spelled; nor anything in it
// that is not a file or directory (a FIFO would stall the server if it were opened).
TEST_F(StaticHandlerTest, KeepsRequestsInsideTheRoot)
{
    // A FIFO inside the root must be refused like a missing file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + QStringLiteral("/pipe")).constData(), 0644), 0);
    // Plain and escaped "..", escaped slashes, links leading outside, an embedded %00 and a
    // missing file must all get the same 404. The content-length 9 is the length of "Not Found".
    const QList<QByteArray> attempts = {
        "/pipe",
        "/../secret.txt",
        "/%2e%2e/secret.txt",
        "/docs/..%2f..%2fsecret.txt",
        "/docs/%2e%2e/%2e%2e/secret.txt",
        "/leak.txt",
        "/up/secret.txt",
        "/up/",
        "/hello.txt%00.png",
        "/no-such-file",
        "/docs%2f..%2f..%2fsecret.txt",
    };
    for (const QByteArray& target : attempts) {
        auto response = client.request("GET", target);
        ASSERT_TRUE(response) << target.constData();
        EXPECT_EQ(response->status, 404) << target.constData();
        EXPECT_EQ(response->body, "Not Found") << target.constData();
        EXPECT_EQ(response->header("content-length"), "9");
        EXPECT_EQ(response->header("content-type"), "text/plain; charset=utf-8");
    }
}

// Links that stay inside the root are followed, to files and through directories, with
// absolute and relative targets alike.
TEST_F(StaticHandlerTest, ServesLinksThatStayInsideTheRoot)
{
    // absolute.txt is a link with an absolute target, while relative.txt and papers have relative
    // targets. All three resolve inside the root.
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/hello.txt"), root + QStringLiteral("/absolute.txt")));
    ASSERT_EQ(::symlink("hello.txt", QFile::encodeName(root + QStringLiteral("/relative.txt")).constData()), 0);
    ASSERT_EQ(::symlink("docs", QFile::encodeName(root + QStringLiteral("/papers")).constData()), 0);
    for (const QByteArray& target : {QByteArray("/absolute.txt"), QByteArray("/relative.txt")}) {
        auto response = client.request("GET", target);
        ASSERT_TRUE(response) << target.constData();
        EXPECT_EQ(response->status, 200) << target.constData();
        EXPECT_EQ(response->body, "hello world") << target.constData();
    }
    auto throughDirectory = client.request("GET", "/papers/a%20b%23%3F%25.txt");
    ASSERT_TRUE(throughDirectory);
    EXPECT_EQ(throughDirectory->status, 200);
    EXPECT_EQ(throughDirectory->body, "odd name");
}

// The page byte for byte: order (directories first, then case-blind), escaping, links that
// open any name, a failing entry's row.
TEST_F(StaticHandlerTest, ListsADirectoryAsThePageTemplates)
{
    // The folder gets a directory b, files c.txt and A.txt, an empty file whose name has
    // HTML-significant characters, and a link to a path that does not exist.
    const QString dir = root + QStringLiteral("/list");
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/b")));
    writeFile(dir + QStringLiteral("/c.txt"), "cc");
    writeFile(dir + QStringLiteral("/A.txt"), "a");
    writeFile(dir + QStringLiteral("/x&y'.txt"), "");
    QFile::link(dir + QStringLiteral("/gone"), dir + QStringLiteral("/dangling"));

    auto response = client.request("GET", "/list/");
    ASSERT_TRUE(response);
    const QString page = QString::fromUtf8(response->body);
    EXPECT_TRUE(page.startsWith(QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n  <title>Directory listing for "
                                               "&#47;list&#47;</title>\n")));
    EXPECT_TRUE(page.endsWith(QStringLiteral("  </tr></table>\n</body>\n</html>\n")));
    // Positions from indexOf are compared below. A snippet that is missing gives -1 and fails its
    // ordering check.
    const auto at = [&](const QString& text) { return page.indexOf(text); };
    // The parent row comes first, with an empty date cell and "-" as its size.
    const qsizetype up = at(QStringLiteral("<a href=\"../\">../</a></td>\n    <td></td>\n    <td style=\"text-align: "
                                           "right\">-</td>\n  </tr>  <tr>"));
    const qsizetype b = at(QStringLiteral("<a href=\"b&#47;\">b&#47;</a></td>"));
    const qsizetype a =
        at(QStringLiteral("<a href=\"A.txt\">A.txt</a><button onclick=\"onClick('A.txt?download=true')\">"
                          "直接下载</button></td>"));
    const qsizetype c = at(QStringLiteral("<a href=\"c.txt\">c.txt</a>"));
    // The dangling link cannot be resolved, so its row shows the epoch as date and -1Byte as size.
    const qsizetype dangling =
        at(QStringLiteral("<a href=\"dangling\">dangling</a><button onclick=\"onClick('dangling?"
                          "download=true')\">直接下载</button></td>\n    <td>1970-01-01 "
                          "00:00:00.000Z</td>\n    <td style=\"text-align: right\">-1Byte</td>"));
    // A name goes into href percent-escaped and into the link text HTML-escaped. So '&' becomes
    // %26 and &amp;, and the apostrophe becomes %27 and &#39;.
    const qsizetype odd =
        at(QStringLiteral("<a href=\"x%26y%27.txt\">x&amp;y&#39;.txt</a><button onclick=\"onClick('x%26y%"
                          "27.txt?download=true')\">"));
    EXPECT_GE(up, 0);
    EXPECT_GT(b, up);
    EXPECT_GT(a, b);
    EXPECT_GT(c, a);
    EXPECT_GT(dangling, c);
    EXPECT_GT(odd, dangling);
    // c.txt holds two bytes, so its size cell reads 2Byte.
    EXPECT_TRUE(page.contains(QStringLiteral("<td style=\"text-align: right\">2Byte</td>")));
}

// A directory that cannot be read still gets a complete page.
// The served root's "../" would lead nowhere; every folder below it has one.
TEST_F(StaticHandlerTest, OnlyFoldersBelowTheRootOfferTheirParent)
{
    const auto top = client.request("GET", "/");
    ASSERT_TRUE(top);
    EXPECT_FALSE(top->body.contains("href=\"../\""));
    // Directory names in the link text end in an escaped slash, &#47;.
    EXPECT_TRUE(top->body.contains(">docs&#47;</a>"));
    const auto below = client.request("GET", "/docs/");
    ASSERT_TRUE(below);
    EXPECT_TRUE(below->body.contains("href=\"../\""));
}

// The folder checked is the folder listed: one swapped for a link to the outside after the
// check lists nothing of the outside.
TEST_F(StaticHandlerTest, AFolderSwappedForALinkListsNothingOutside)
{
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/swap")));
    writeFile(root + QStringLiteral("/swap/inside.txt"), "in");
    ASSERT_TRUE(QDir().mkpath(base.filePath(QStringLiteral("outside"))));
    writeFile(base.filePath(QStringLiteral("outside/private.txt")), "out");

    // Called directly rather than through the server, so reads from the BodySource can be
    // interleaved with changes on disk.
    HttpResponse response = DirectoryListing::listDirectory(root, root + QStringLiteral("/swap"));
    auto source = std::get<std::shared_ptr<BodySource>>(response.body);
    QByteArray page = source->read(1 << 20); // the head: nothing is listed yet
    // Between the first read and the later ones, the folder is replaced by a link to the outside.
    // The remaining rows must still come from the folder checked at the start, and the page must
    // still be complete.
    ASSERT_TRUE(QDir(root + QStringLiteral("/swap")).removeRecursively());
    ASSERT_TRUE(QFile::link(base.filePath(QStringLiteral("outside")), root + QStringLiteral("/swap")));
    // Reads until an empty piece, which marks the end of the body.
    for (QByteArray piece; !(piece = source->read(1 << 20)).isEmpty();)
        page += piece;
    EXPECT_FALSE(page.contains("private.txt"));
    EXPECT_TRUE(page.endsWith("</html>\n"));
}

TEST_F(StaticHandlerTest, EndsThePageOfAnUnreadableDirectory)
{
    // root ignores permission bits, so the directory would be readable and the test would prove
    // nothing.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every directory";
    const QString dir = root + QStringLiteral("/locked");
    ASSERT_TRUE(QDir().mkpath(dir));
    // Write-only for the owner: the directory exists but cannot be listed.
    QFile::setPermissions(dir, QFileDevice::WriteOwner);
    auto response = client.request("GET", "/locked/");
    // Permissions are restored before any assertion runs. A failing ASSERT therefore cannot leave
    // behind a directory that QTemporaryDir is unable to remove.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(response);
    EXPECT_TRUE(response->body.endsWith("</table>\n</body>\n</html>\n"));
}

TEST(FileNodeCompareTest, PutsDirectoriesFirstThenIgnoresCase)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("z"));
    // z is a real directory, while B.txt and a.txt are never created. They are expected to be
    // ranked by name alone, with a before B ignoring case and the directory ahead of both.
    const QFileInfo z(dir.filePath(QStringLiteral("z")));
    const QFileInfo upper(dir.filePath(QStringLiteral("B.txt")));
    const QFileInfo lower(dir.filePath(QStringLiteral("a.txt")));
    EXPECT_LT(DirectoryListing::fileNodeCompare(z, lower), 0);
    EXPECT_GT(DirectoryListing::fileNodeCompare(upper, lower), 0);
    EXPECT_LT(DirectoryListing::fileNodeCompare(lower, upper), 0);
    // Each of <, >, the double quote, the apostrophe, & and / gets its own entity.
    EXPECT_EQ(DirectoryListing::htmlEscape(QStringLiteral("<a href=\"x\">'&/")),
              QStringLiteral("&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#47;"));
}

// One client vanishing in the middle of a large body costs nobody else anything.
TEST_F(StaticHandlerTest, KeepsServingWhenAClientVanishesMidBody)
{
    // 32 MiB filled with a pattern that changes with position, so a repeated or misplaced block
    // would not compare equal to the file.
    QByteArray big(32 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + i / 4096);
    writeFile(root + QStringLiteral("/big.bin"), big);

    auto quitter = std::make_unique<RawHttpClient>();
    ASSERT_TRUE(quitter->connectTo(server->serverPort()));
    quitter->send("GET /big.bin HTTP/1.1\r\nHost: a\r\n\r\n");
    // Waits until more than 100000 bytes have arrived before aborting, so the connection drops in
    // the middle of the body.
    ASSERT_TRUE(QTest::qWaitFor([&] { return quitter->socket().bytesAvailable() > 100000; }, 5000));
    quitter->socket().abort();
    quitter.reset();

    // A 20000 ms timeout for the whole 32 MiB body on the fixture's own connection.
    auto full = client.request("GET", "/big.bin", {}, 20000);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->status, 200);
    EXPECT_TRUE(full->body == big);
    // Only the fixture's connection remains, so the aborted one was closed and removed from the
    // count.
    ASSERT_TRUE(tolvane::test::waitUntil([&] { return server->connectionCount() == 1; }, 5000));
}

namespace {
// Hidden entries at several depths, links with visible names that lead to them, and one
// server that hides them (the default) next to one that shows them.
class HiddenEntriesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = base.path();
        ASSERT_TRUE(tolvane::test::writeFile(root + QStringLiteral("/.ssh/id_rsa"), "private key"));
        ASSERT_TRUE(tolvane::test::writeFile(root + QStringLiteral("/a/.git/config"), "git config"));
        ASSERT_TRUE(tolvane::test::writeFile(root + QStringLiteral("/a/b.txt"), "b"));
        ASSERT_TRUE(tolvane::test::writeFile(root + QStringLiteral("/.hidden/inner.txt"), "inner"));
        ASSERT_TRUE(tolvane::test::writeFile(root + QStringLiteral("/dir/.x"), "x"));
        ASSERT_TRUE(tolvane::test::writeFile(root + QStringLiteral("/dir/visible.txt"), "visible"));
        // keys and key.txt give visible names to the hidden folder and file, and a/x-link gives a
        // visible name to a hidden file in another folder. dir/.b-link gives a hidden name to a
        // visible file.
        ASSERT_EQ(::symlink(".ssh", QFile::encodeName(root + QStringLiteral("/keys")).constData()), 0);
        ASSERT_EQ(::symlink(".ssh/id_rsa", QFile::encodeName(root + QStringLiteral("/key.txt")).constData()), 0);
        ASSERT_EQ(::symlink("../dir/.x", QFile::encodeName(root + QStringLiteral("/a/x-link")).constData()), 0);
        ASSERT_EQ(::symlink("../a/b.txt", QFile::encodeName(root + QStringLiteral("/dir/.b-link")).constData()), 0);

        hiding = std::make_unique<HttpServer>(createStaticHandler(root));
        // With the second argument true, this handler shows hidden entries; the other uses the
        // default and hides them.
        showing = std::make_unique<HttpServer>(createStaticHandler(root, true));
        ASSERT_TRUE(hiding->listen(QHostAddress::LocalHost, 0));
        ASSERT_TRUE(showing->listen(QHostAddress::LocalHost, 0));
        ASSERT_TRUE(hidingClient.connectTo(hiding->serverPort()));
        ASSERT_TRUE(showingClient.connectTo(showing->serverPort()));
    }

    QTemporaryDir base;
    QString root;
    std::unique_ptr<HttpServer> hiding;
    std::unique_ptr<HttpServer> showing;
    RawHttpClient hidingClient;
    RawHttpClient showingClient;
};
} // namespace

// A hidden entry answers exactly like a missing one, however it is spelled or reached; with
// hidden entries shown it is served as any other.
TEST_F(HiddenEntriesTest, AnswersHiddenPathsLikeMissingOnes)
{
    struct Case {
        QByteArray target;
        int shownStatus;
        QByteArray shownBody; // empty: not compared
    };
    // The targets reach hidden entries by plain dot names, by %2E in either case, through a "./"
    // segment, with a query, and through links in both directions. On the showing server "/.ssh"
    // without its slash gets 301, like any folder.
    const QList<Case> cases = {
        {"/.ssh/id_rsa", 200, "private key"},
        {"/.ssh/", 200, {}},
        {"/.ssh", 301, {}},
        {"/a/.git/config", 200, "git config"},
        {"/a/.git/", 200, {}},
        {"/.hidden/", 200, {}},
        {"/.hidden/inner.txt", 200, "inner"},
        {"/dir/.x", 200, "x"},
        {"/dir/.x?download=true", 200, "x"},
        {"/%2Essh/id_rsa", 200, "private key"},
        {"/%2essh/id_rsa", 200, "private key"},
        {"/a/%2Egit/config", 200, "git config"},
        {"/dir/%2Ex", 200, "x"},
        {"/./dir/.x", 200, "x"},
        {"/dir/.b-link", 200, "b"},           // a hidden name leading to a visible file
        {"/keys/id_rsa", 200, "private key"}, // a visible name leading into a hidden folder
        {"/keys/", 200, {}},
        {"/key.txt", 200, "private key"},
        {"/a/x-link", 200, "x"},
    };
    // Each target goes to both servers. The hiding server must answer exactly as for a missing
    // file, and the showing server with the listed status.
    for (const Case& c : cases) {
        auto hidden = hidingClient.request("GET", c.target);
        ASSERT_TRUE(hidden) << c.target.constData();
        EXPECT_EQ(hidden->status, 404) << c.target.constData();
        EXPECT_EQ(hidden->body, "Not Found") << c.target.constData();
        EXPECT_EQ(hidden->header("content-length"), "9") << c.target.constData();

        auto shown = showingClient.request("GET", c.target);
        ASSERT_TRUE(shown) << c.target.constData();
        EXPECT_EQ(shown->status, c.shownStatus) << c.target.constData();
        if (!c.shownBody.isEmpty()) {
            EXPECT_EQ(shown->body, c.shownBody) << c.target.constData();
        }
    }
    // Ordinary entries are not touched.
    for (const QByteArray& target : {QByteArray("/a/b.txt"), QByteArray("/dir/visible.txt"), QByteArray("/a/")}) {
        auto response = hidingClient.request("GET", target);
        ASSERT_TRUE(response) << target.constData();
        EXPECT_EQ(response->status, 200) << target.constData();
    }
}

// The listing leaves out what the server would not answer, and shows it when asked to.
TEST_F(HiddenEntriesTest, ListingsLeaveHiddenEntriesOut)
{
    struct Case {
        QByteArray target;
        QList<QByteArray> hiddenRows;
        QList<QByteArray> visibleRows;
    };
    // Rows are matched by their link text between '>' and '<', with directory names ending in
    // &#47;. Links that lead to hidden entries count as hidden rows.
    const QList<Case> cases = {
        {"/", {">.ssh&#47;<", ">.hidden&#47;<", ">keys&#47;<", ">key.txt<"}, {">a&#47;<", ">dir&#47;<"}},
        {"/dir/", {">.x<", ">.b-link<"}, {">visible.txt<"}},
        {"/a/", {">.git&#47;<", ">x-link<"}, {">b.txt<"}},
    };
    for (const Case& c : cases) {
        auto hidden = hidingClient.request("GET", c.target);
        auto shown = showingClient.request("GET", c.target);
        ASSERT_TRUE(hidden && shown) << c.target.constData();
        ASSERT_EQ(hidden->status, 200) << c.target.constData();
        ASSERT_EQ(shown->status, 200) << c.target.constData();
        for (const QByteArray& row : c.hiddenRows) {
            EXPECT_FALSE(hidden->body.contains(row)) << c.target.constData() << " " << row.constData();
            EXPECT_TRUE(shown->body.contains(row)) << c.target.constData() << " " << row.constData();
        }
        for (const QByteArray& row : c.visibleRows) {
            EXPECT_TRUE(hidden->body.contains(row)) << c.target.constData() << " " << row.constData();
            EXPECT_TRUE(shown->body.contains(row)) << c.target.constData() << " " << row.constData();
        }
    }
    // The showing server also lists a hidden folder itself, title included.
    auto shownHidden = showingClient.request("GET", "/.hidden/");
    ASSERT_TRUE(shownHidden);
    EXPECT_TRUE(shownHidden->body.contains("<title>Directory listing for &#47;.hidden&#47;</title>"));
    EXPECT_TRUE(shownHidden->body.contains(">inner.txt<"));
}
