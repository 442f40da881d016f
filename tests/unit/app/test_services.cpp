/*
 * Tests Services on loopback with system-chosen ports: the file-system server stopping and
 * restarting, taken ports turning into error states and notices, one chat server shared by later
 * windows, and shared files served from one server started on the first registration. Each test
 * builds Services from loopbackOptions over a temporary folder and checks reachability with plain
 * HTTP GETs.
 */
#include "app/services.h"
#include "raw_http_client.h"
#include "server/chat_server.h"
#include "test_support.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tolvane;
using tolvane::test::RawHttpClient;

namespace {

// Nothing here announces or joins a multicast group: discovery stays off.
ServicesOptions loopbackOptions(const QString& root)
{
    // Port 0 everywhere makes each server take any free port, so tests never collide with a
    // running program or with each other.
    ServicesOptions options;
    options.fileSystemRoot = root;
    options.fsPort = 0;
    options.sharePort = 0;
    options.chatPort = 0;
    options.discovery = false;
    options.address = QHostAddress(QHostAddress::LocalHost);
    return options;
}

// Returns 0 when nothing accepts the connection within 2 s or no response is parsed, which is how
// the tests see a stopped server.
int statusOf(quint16 port, const QByteArray& target)
{
    RawHttpClient client;
    if (!client.connectTo(port, 2000))
        return 0;
    const auto response = client.request("GET", target);
    return response ? response->status : 0;
}

// The settings switch closes port 8000 and opens it again while the program runs.
TEST(Services, FileSystemServerStopsAndStartsAtRunTime)
{
    QTemporaryDir root;
    ASSERT_TRUE(test::writeFile(root.path() + "/a.txt", "a"));
    Services services(loopbackOptions(root.path()));
    QSignalSpy changed(&services, &Services::stateChanged);

    ASSERT_TRUE(services.startFileSystemServer());
    const quint16 port = services.fileSystemServer().port;
    ASSERT_NE(port, 0);
    EXPECT_EQ(statusOf(port, "/a.txt"), 200);
    EXPECT_EQ(services.fileSystemAddresses(), QStringList{QStringLiteral("http://127.0.0.1:%1/").arg(port)});

    services.stopFileSystemServer();
    EXPECT_FALSE(services.fileSystemServer().running);
    EXPECT_EQ(statusOf(port, "/a.txt"), 0);
    EXPECT_TRUE(services.fileSystemAddresses().isEmpty());

    ASSERT_TRUE(services.startFileSystemServer());
    EXPECT_EQ(statusOf(services.fileSystemServer().port, "/a.txt"), 200);
    // One stateChanged per start, stop and start.
    EXPECT_EQ(changed.size(), 3);
}

// A port held by another program is the front end's error to show, with the port.
TEST(Services, ATakenPortIsReportedNotOnlyLogged)
{
    QTemporaryDir root;
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    ServicesOptions options = loopbackOptions(root.path());
    // All three servers are pointed at the port held open above, so each must fail to listen
    // there.
    options.fsPort = holder.serverPort();
    options.chatPort = holder.serverPort();
    options.sharePort = holder.serverPort();
    // Turned off so start() succeeds without touching the held port, leaving each failure to the
    // explicit calls below.
    options.fileSystemServer = false;
    Services services(options);
    ASSERT_TRUE(services.start());
    QSignalSpy notices(&services, &Services::notice);

    EXPECT_FALSE(services.startFileSystemServer());
    EXPECT_FALSE(services.startChatServer().running);
    // A folder gives an error before any server is started. The shared server is first tried only
    // with the real file below.
    EXPECT_FALSE(services.serveFile(root.path(), QStringLiteral("x")).isEmpty());
    ASSERT_TRUE(test::writeFile(root.path() + "/f.txt", "f"));
    EXPECT_TRUE(services.serveFile(root.path() + "/f.txt", QStringLiteral("f.txt")).contains("cannot listen"));

    const QString port = QString::number(holder.serverPort());
    for (const ServiceState* state :
         {&services.fileSystemServer(), &services.chatServerState(), &services.sharedFileServer()}) {
        EXPECT_FALSE(state->running);
        EXPECT_TRUE(state->error.contains("cannot listen on port " + port)) << state->error.toStdString();
    }
    // Exactly one error notice per server, in the order they were started, each tagged with a code
    // naming it.
    ASSERT_EQ(notices.size(), 3);
    QStringList codes;
    for (const auto& notice : notices) {
        EXPECT_EQ(notice.first().value<Notice>().severity, Notice::Severity::Error);
        codes.append(notice.first().value<Notice>().code);
    }
    EXPECT_EQ(codes, (QStringList{"fileSystemServer", "chatServer", "sharedFileServer"}));
}

// The first start of the chat server wins; windows opened later use the same one.
TEST(Services, ChatServerIsStartedOnceAndSharedByWindows)
{
    QTemporaryDir root;
    ServicesOptions options = loopbackOptions(root.path());
    options.fileSystemServer = false;
    Services services(options);
    ASSERT_TRUE(services.start());
    // Starting again returns the same port and server object, not a second server.
    const ServiceState& first = services.startChatServer();
    ASSERT_TRUE(first.running);
    ChatServer* server = services.chatServer();
    EXPECT_EQ(services.startChatServer().port, first.port);
    EXPECT_EQ(services.chatServer(), server);

    const auto window = services.windowServices();
    // An empty string means no error: the window reuses the running server rather than creating
    // its own.
    EXPECT_TRUE(window->createChatServer().isEmpty());
    EXPECT_EQ(window->chatPort(), first.port);
    EXPECT_EQ(services.chatServer(), server);
    EXPECT_EQ(services.windowServices(), window);
}

// Shared files are answered by their routes on one server, started with the first file.
TEST(Services, SharedFilesAreServedFromTheFirstRegistration)
{
    QTemporaryDir root;
    ASSERT_TRUE(test::writeFile(root.path() + "/one.txt", "1"));
    ASSERT_TRUE(test::writeFile(root.path() + "/two.txt", "22"));
    Services services(loopbackOptions(root.path()));
    EXPECT_FALSE(services.sharedFileServer().running);

    // A missing file is refused with an error and does not start the shared server.
    EXPECT_TRUE(
        services.serveFile(root.path() + "/missing.txt", QStringLiteral("missing.txt")).contains("does not exist"));
    EXPECT_FALSE(services.sharedFileServer().running);
    // The first served file starts the server; the second must reuse the same port.
    EXPECT_TRUE(services.serveFile(root.path() + "/one.txt", QStringLiteral("a/one.txt")).isEmpty());
    const quint16 port = services.sharedFileServer().port;
    ASSERT_NE(port, 0);
    EXPECT_TRUE(services.serveFile(root.path() + "/two.txt", QStringLiteral("b/two.txt")).isEmpty());
    EXPECT_EQ(services.sharedFileServer().port, port);

    EXPECT_EQ(statusOf(port, "/a/one.txt"), 200);
    EXPECT_EQ(statusOf(port, "/b/two.txt"), 200);
    // A route that was never registered answers 404, although the server is running.
    EXPECT_EQ(statusOf(port, "/missing.txt"), 404);
}

} // namespace
