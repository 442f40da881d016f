/*
 * Tests how shared files become routes and how those routes are served. UrlPath turns a local path
 * into a relative, percent-escaped route, and ShelfRouter matches request targets to routes by
 * method and normalized path. addFileRoute registers a file so that an HttpServer built on the
 * router serves it with ranges, digests and download headers. The router tests call handleRequest
 * directly through ask(), with no socket involved. SharedFileServerTest runs a real listener on a
 * free loopback port and talks to it through RawHttpClient. Every unmatched target is expected to
 * get 404 "Route not found", and files registered after the server starts listening must be served
 * too.
 */
#include "http/http_server.h"
#include "http/shelf_router.h"
#include "http/shelf_static.h"
#include "http/url_path.h"
#include "raw_http_client.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tolvane::http;
using tolvane::test::RawHttpClient;

namespace {
// Creates or truncates the file and returns its full path. A failed open is only recorded as a
// test failure and the path is still returned, so the caller's later checks fail instead of the
// test stopping here.
QString makeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// A router and its server on a free port, as the program's services run them.
class SharedFileServerTest : public ::testing::Test {
protected:
    // Port 0 lets the system pick a free port, which port() reads back for every client in the
    // fixture.
    void SetUp() override { ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0)); }

    // Registers and returns the handler the server answers with.
    void share(const QString& path, const QString& url = QString()) { addFileRoute(*router, path, url); }
    quint16 port() const { return server.serverPort(); }

    // Declared before server so it is built first; server{router} then shares this router. Routes
    // added through share() after listen() are therefore seen by the running server.
    std::shared_ptr<ShelfRouter> router = std::make_shared<ShelfRouter>();
    HttpServer server{router};
    // makeFile puts its files here, and they are removed together with the fixture.
    QTemporaryDir dir;
};
} // namespace

// Both a drive-letter path and a leading-slash path drop their root, and backslashes become '/'.
// Space, '#', '?', '%' and non-ASCII characters are percent-escaped, while '(', ')', '+', '@' and
// ':' stay as they are. A lower-case "c:\\" keeps its letter and colon.
TEST(UrlPathTest, BuildsSharedFileRoutes)
{
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("C:\\Users\\me\\a b.png"), QStringLiteral("Users/me/a%20b.png")},
        {QStringLiteral("/Users/me/a b.png"), QStringLiteral("Users/me/a%20b.png")},
        {QStringLiteral("/home/me/x#?%.txt"), QStringLiteral("home/me/x%23%3F%25.txt")},
        {QStringLiteral("/data/ü(1)+@:.txt"), QStringLiteral("data/%C3%BC(1)+@:.txt")},
        {QStringLiteral("c:\\x.txt"), QStringLiteral("c:/x.txt")},
    };
    for (const auto& [path, route] : cases)
        EXPECT_EQ(UrlPath::sharedFileRoute(path), route) << path.toStdString();
}

// The body is a variant holding either bytes or a streaming BodySource. Only the bytes case can be
// compared here, so a streamed body shows as a marker text that no expected body matches.
QByteArray bodyOf(const HttpResponse& response)
{
    const QByteArray* body = std::get_if<QByteArray>(&response.body);
    return body ? *body : QByteArray("<no text body>");
}

// Builds a bare request with only method and target set, so routing is checked without any socket
// or server.
HttpResponse ask(ShelfRouter& router, const QByteArray& method, const QByteArray& target)
{
    HttpRequest request;
    request.method = method;
    request.target = target;
    return router.handleRequest(request);
}

// A window that shares 100,000 files still finds each route by any spelling of its path
// (hex case, escaped unreserved characters, raw bytes), HEAD before GET, and nothing else.
TEST(ShelfRouterTest, HundredThousandRoutesAnswerEverySpellingOfTheirPath)
{
    ShelfRouter router;
    constexpr int count = 100000;
    for (int i = 0; i < count; ++i) {
        // i % 100 spreads the routes over 100 directories. For example, i = 12307 gives
        // "/d7/f%C3%BC-12307.txt", the route that every spelling below must find.
        const QByteArray route = "/d" + QByteArray::number(i % 100) + "/f%C3%BC-" + QByteArray::number(i) + ".txt";
        router.get(route, [i](const HttpRequest&) { return HttpResponse::text(200, QByteArray::number(i)); });
    }
    // Registers the same path as route 12307 a second time, last of all. The cases still expect
    // "12307", so the earlier registration keeps answering.
    router.get("/d7/f%C3%BC-12307.txt", [](const HttpRequest&) { return HttpResponse::text(200, "late"); });

    struct Case {
        QByteArray method;
        QByteArray target;
        int status;
        QByteArray body;
    };
    // Hex case, escaped letters, digits, '-' and '.', raw UTF-8 bytes and a trailing query all
    // reach route 12307, and a lower-case method still matches. A trailing slash, a double-escaped
    // "%25", another directory or a POST each miss.
    const Case cases[] = {
        {"GET", "/d7/f%C3%BC-12307.txt", 200, "12307"},
        {"GET", "/d7/f%c3%bc-12307.txt", 200, "12307"},
        {"GET", "/%64%37/%66%C3%BC%2D12307%2etxt", 200, "12307"},
        {"GET", "/d7/f\xc3\xbc-12307.txt", 200, "12307"},
        {"GET", "/d7/f%C3%BC-12307.txt?download=true", 200, "12307"},
        {"get", "/d0/f%C3%BC-0.txt", 200, "0"},
        {"GET", "/d99/f%C3%BC-99999.txt", 200, "99999"},
        {"HEAD", "/d99/f%C3%BC-99999.txt", 200, ""},
        {"GET", "/d8/f%C3%BC-12307.txt", 404, "Route not found"},
        {"GET", "/d7/f%C3%BC-12307.txt/", 404, "Route not found"},
        {"GET", "/d7/f%25C3%25BC-12307.txt", 404, "Route not found"},
        {"GET", "/d7/fu-12307.txt", 404, "Route not found"},
        {"POST", "/d7/f%C3%BC-12307.txt", 404, "Route not found"},
    };
    for (const Case& c : cases) {
        const HttpResponse response = ask(router, c.method, c.target);
        EXPECT_EQ(response.status, c.status) << c.method.constData() << ' ' << c.target.constData();
        EXPECT_EQ(bodyOf(response), c.body) << c.method.constData() << ' ' << c.target.constData();
    }
    // HEAD reports content-length 0 here, not the length the GET body would have.
    EXPECT_EQ(ask(router, "HEAD", "/d7/f%C3%BC-12307.txt").header("content-length"), "0");
}

// Where a route for any method and one for the request's own method share a path, the one
// added first answers.
TEST(ShelfRouterTest, OfTwoMatchingRoutesTheFirstAddedAnswers)
{
    ShelfRouter router;
    // The order of the add calls decides which route answers, not whether a route names a method.
    // On /any-first the catch-all wins GET; on /get-first the GET route wins, and a POST there
    // falls to the catch-all.
    router.add("ALL", "/any-first", [](const HttpRequest&) { return HttpResponse::text(200, "any"); });
    router.get("/any-first", [](const HttpRequest&) { return HttpResponse::text(200, "get"); });
    router.get("/get-first", [](const HttpRequest&) { return HttpResponse::text(200, "get"); });
    router.add("ALL", "/get-first", [](const HttpRequest&) { return HttpResponse::text(200, "any"); });
    EXPECT_EQ(bodyOf(ask(router, "GET", "/any-first")), "any");
    EXPECT_EQ(bodyOf(ask(router, "GET", "/get-first")), "get");
    EXPECT_EQ(bodyOf(ask(router, "POST", "/get-first")), "any");
}

// Three files shared one after another: one listener answers for all, also for the file
// registered after it was bound; anything else is "Route not found".
TEST_F(SharedFileServerTest, ServesEveryRegisteredFileFromOneListener)
{
    const QString first = makeFile(dir, QStringLiteral("a b.txt"), "first");
    const QString second = makeFile(dir, QStringLiteral("two.bin"), QByteArray(100000, 'x'));
    // first gets a hand-written route, and second gets the route UrlPath derives from its absolute
    // temporary path.
    share(first, QStringLiteral("a%20b.txt"));
    share(second, UrlPath::sharedFileRoute(second));
    // Registered while the server already listens.
    const QString third = makeFile(dir, QStringLiteral("three.html"), "<p>3</p>");
    share(third, QStringLiteral("x/three.html"));

    RawHttpClient c;
    ASSERT_TRUE(c.connectTo(port()));
    // The download=true query makes the answer an attachment named after the escaped last segment
    // of the route.
    auto one = c.request("GET", "/a%20b.txt?download=true");
    EXPECT_EQ(one->body, "first");
    EXPECT_EQ(one->header("Content-Disposition"), "attachment;filename=a%20b.txt");
    EXPECT_EQ(c.request("GET", "/a%20b.tx%74")->body, "first") << "escapes of unreserved characters match";
    EXPECT_EQ(c.request("GET", "/" + UrlPath::sharedFileRoute(second).toUtf8())->body.size(), 100000);
    // bytes=3- on the 8-byte "<p>3</p>" covers offsets 3 to 7, so the answer is 206 with "3</p>".
    auto three = c.request("GET", "/x/three.html", "Range: bytes=3-\r\n");
    EXPECT_EQ(three->status, 206);
    EXPECT_EQ(three->body, "3</p>");
    EXPECT_EQ(three->header("content-type"), "text/html");
    // An If-Range equal to the file's own last-modified keeps the range. Any other date gets the
    // whole file with 200.
    auto threeAgain =
        c.request("GET", "/x/three.html", "Range: bytes=3-\r\nIf-Range: " + *three->header("last-modified") + "\r\n");
    EXPECT_EQ(threeAgain->status, 206);
    auto threeChanged =
        c.request("GET", "/x/three.html", "Range: bytes=3-\r\nIf-Range: Mon, 01 Jan 2001 00:00:00 GMT\r\n");
    EXPECT_EQ(threeChanged->status, 200);
    EXPECT_EQ(threeChanged->body, "<p>3</p>");

    // The expected value is base64 of the whole file's SHA-256, framed as "sha-256=:…:". HEAD must
    // carry the same value as GET.
    const QByteArray digest =
        "sha-256=:" + QCryptographicHash::hash("<p>3</p>", QCryptographicHash::Sha256).toBase64() + ':';
    EXPECT_EQ(c.request("GET", "/x/three.html", "Want-Repr-Digest: sha-256=1\r\n")->header("repr-digest"), digest);
    EXPECT_EQ(c.request("HEAD", "/x/three.html", "Want-Repr-Digest: sha-256=1\r\n")->header("repr-digest"), digest);

    // HEAD: the GET answer's status and headers, but content-length 0.
    auto head = c.request("HEAD", "/x/three.html");
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->header("content-length"), "0");
    EXPECT_TRUE(head->header("last-modified"));

    // Every pairing of these methods and targets must miss. POST and PUT carry Content-Length: 0
    // so that the server can frame the request. The value 15 is the length of "Route not found".
    for (const QByteArray& method : {QByteArray("GET"), QByteArray("POST"), QByteArray("PUT")}) {
        for (const QByteArray& target :
             {QByteArray("/x/"), QByteArray("/x"), QByteArray("/nothing"), QByteArray("/")}) {
            if (method == "GET" && target == "/x/three.html")
                continue;
            auto missing = c.request(method, target, "Content-Length: 0\r\n");
            EXPECT_EQ(missing->status, 404) << method.constData() << target.constData();
            EXPECT_EQ(missing->body, "Route not found");
            EXPECT_EQ(missing->header("content-length"), "15");
        }
    }
    // A registered file path still misses for POST, so file routes answer GET and HEAD only.
    EXPECT_EQ(c.request("POST", "/x/three.html", "Content-Length: 0\r\n")->body, "Route not found");
    // Nothing is left unread, so every response was exactly as long as its headers declared.
    EXPECT_TRUE(c.buffered().isEmpty());
}

// A shared file deleted after registration answers 500, and the server goes on.
TEST_F(SharedFileServerTest, AnswersAVanishedFileWith500)
{
    const QString path = makeFile(dir, QStringLiteral("gone.txt"), "soon gone");
    // The route is registered while the file exists and the file is deleted afterwards. The
    // following 404 shows the connection still works after the 500.
    share(path, QStringLiteral("tmp/gone.txt"));
    QFile::remove(path);
    RawHttpClient c;
    ASSERT_TRUE(c.connectTo(port()));
    auto failed = c.request("GET", "/tmp/gone.txt");
    EXPECT_EQ(failed->status, 500);
    EXPECT_EQ(failed->body, "Internal Server Error");
    EXPECT_EQ(c.request("GET", "/nope")->status, 404);
}

TEST_F(SharedFileServerTest, RejectsMissingFilesAndAbsoluteRoutes)
{
    const QString path = makeFile(dir, QStringLiteral("f.txt"), "f");
    // Registration must throw std::invalid_argument for a missing file and for any absolute route:
    // one with a leading slash, a scheme or a drive letter.
    EXPECT_THROW(share(dir.filePath(QStringLiteral("missing"))), std::invalid_argument);
    EXPECT_THROW(share(path, QStringLiteral("/abs/f.txt")), std::invalid_argument);
    EXPECT_THROW(share(path, QStringLiteral("http://x/f.txt")), std::invalid_argument);
    EXPECT_THROW(share(path, QStringLiteral("c:/f.txt")), std::invalid_argument);
    RawHttpClient c;
    ASSERT_TRUE(c.connectTo(port()));
    EXPECT_EQ(c.request("GET", "/abs/f.txt")->body, "Route not found") << "nothing was added";
}

// The same route twice: the first registration answers.
TEST_F(SharedFileServerTest, TheFirstOfTwoEqualRoutesAnswers)
{
    const QString one = makeFile(dir, QStringLiteral("one.txt"), "one");
    const QString two = makeFile(dir, QStringLiteral("two.txt"), "two");
    // A repeated route is accepted without an exception, and it does not replace the earlier one.
    share(one, QStringLiteral("same/route.txt"));
    share(two, QStringLiteral("same/route.txt"));
    RawHttpClient c;
    ASSERT_TRUE(c.connectTo(port()));
    EXPECT_EQ(c.request("GET", "/same/route.txt")->body, "one");
}

TEST(ShelfStaticTest, RootsPerPlatform)
{
    // Each platform maps to its own served root: "/" on Linux, "/sdcard" on Android and "E:\\" on
    // Windows.
    EXPECT_EQ(ShelfStatic::rootFor(tolvane::Platform::Linux), QStringLiteral("/"));
    EXPECT_EQ(ShelfStatic::rootFor(tolvane::Platform::Android), QStringLiteral("/sdcard"));
    EXPECT_EQ(ShelfStatic::rootFor(tolvane::Platform::Windows), QStringLiteral("E:\\"));
}
