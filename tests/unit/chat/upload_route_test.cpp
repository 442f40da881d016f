/*
 * Drives a live ChatServer over raw HTTP to check its PUT /upload/ route. Each test starts a
 * server on a free local port with an UploadSink aimed at a folder of its own, then sends
 * hand-built requests. It then inspects three things: the answer, what the upload folder and its
 * surroundings hold, and which files the sink's callback reported. The limits are small so tests
 * can cross them: 1 MiB per file, two uploads at once per address and a 300 ms stall timeout.
 * Refused, stalled, cut and closed uploads must each leave the upload folder empty and the
 * callback silent.
 */
#include "raw_http_client.h"
#include "server/chat_server.h"
#include "server/upload_receiver.h"
#include "test_support.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using tolvane::ChatServer;
using tolvane::UploadedFile;
using tolvane::UploadSink;
using tolvane::test::RawHttpClient;
using tolvane::test::waitUntil;

namespace {

// Builds only the request head; the body follows in the caller's own send. Content-Length is the
// given length, not the size of what is sent, so a test can announce more or fewer bytes than it
// delivers. `extra` must carry its own CRLF, because the blank line that ends the head comes right
// after it.
QByteArray putHead(const QByteArray& name, qint64 length, const QByteArray& extra = {})
{
    return "PUT /upload/" + name + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(length) +
           "\r\n" + extra + "\r\n";
}

// A chat server whose upload route is open into a folder of its own, with limits small
// enough to reach.
class UploadRouteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(tmp_.filePath("files")) && QDir().mkpath(folder()));
        // The static folder "files" and the upload folder "up" are siblings in one temporary
        // folder, so a write that climbs out of "up" lands where strayEntries looks.
        server_ = std::make_unique<ChatServer>(tmp_.filePath("files"));
        // Port 0 lets the system pick a free port, which port() reads back.
        ASSERT_TRUE(server_->listen(QHostAddress::LocalHost, 0));
        sink_ = std::make_shared<UploadSink>();
        sink_->folder = folder();
        // 1 << 20 is 1048576 bytes; the refusal case announcing 1048577 is exactly one byte over.
        sink_->limits.maxBytes = 1 << 20;
        sink_->limits.maxPerPeer = 2;
        sink_->limits.stallTimeoutMs = 300;
        // Every upload the server reports through the sink is collected here, so tests can check
        // who sent it, its size, or that nothing was reported.
        sink_->uploaded = [this](const UploadedFile& file) { uploaded_.append(file); };
        server_->setUploadSink(sink_);
    }

    QString folder() const { return tmp_.filePath("up"); }
    quint16 port() const { return server_->serverPort(); }
    // Everything in the temporary folder but the static folder and the upload folder,
    // hidden entries included: where an escaped upload would be.
    QStringList strayEntries() const
    {
        QStringList found;
        // The top level is listed apart from "files", whose own contents are listed next, so an
        // upload escaping into the static folder is caught too.
        for (const QString& name : QDir(tmp_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            if (name != u"files" && name != u"up")
                found << name;
        for (const QString& name :
             QDir(tmp_.filePath("files")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            found << u"files/" + name;
        return found;
    }
    QStringList uploadFolderEntries() const
    {
        return QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Sends a complete upload on a fresh connection, with the announced length equal to the body's
    // size; returns nullopt only when the connection cannot be made.
    std::optional<tolvane::test::RawResponse> upload(const QByteArray& name, const QByteArray& body)
    {
        RawHttpClient client;
        if (!client.connectTo(port()))
            return std::nullopt;
        client.send(putHead(name, body.size()) + body);
        return client.readResponse();
    }

    QTemporaryDir tmp_;
    std::unique_ptr<ChatServer> server_;
    std::shared_ptr<UploadSink> sink_;
    QList<UploadedFile> uploaded_;
};

TEST_F(UploadRouteTest, AFileArrivesWholeUnderItsNameAndTheSinkLearnsWhoSentIt)
{
    // The percent-escapes decode to a space and a UTF-8 character; the answer echoes the decoded
    // name and size 10, the byte count of "jpeg bytes".
    const auto answer = upload("photo%20%E7%85%A7.jpg", "jpeg bytes");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 201);
    EXPECT_EQ(answer->body, R"({"name":"photo 照.jpg","size":10})");
    EXPECT_EQ(tolvane::test::readFile(folder() + "/photo 照.jpg"), "jpeg bytes");
    ASSERT_EQ(uploaded_.size(), 1);
    EXPECT_EQ(uploaded_.first().peerAddress, "127.0.0.1");
    EXPECT_EQ(uploaded_.first().size, 10);
    EXPECT_EQ(uploadFolderEntries(), QStringList{"photo 照.jpg"});
}

// Whatever the name tries, nothing is written outside the folder, or hidden in it.
class UploadNames : public UploadRouteTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(UploadNames, ANameThatCouldLeaveOrHideIsRefused)
{
    const auto answer = upload(GetParam(), "payload");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 400) << GetParam();
    EXPECT_TRUE(answer->body.contains("badName"));
    // The upload folder must be empty, hidden entries included, so even a part file left by a
    // refused name fails the test.
    EXPECT_TRUE(uploadFolderEntries().isEmpty()) << uploadFolderEntries().join(u',').toStdString();
    EXPECT_TRUE(strayEntries().isEmpty()) << strayEntries().join(u',').toStdString();
    EXPECT_TRUE(uploaded_.isEmpty());
}

// The names cover dot segments, plain and escaped in either case, as well as slash and backslash
// inside a name, a leading dot, control bytes and byte sequences that are not valid UTF-8. A name
// of only spaces is also covered; every one must get 400 with badName.
INSTANTIATE_TEST_SUITE_P(Escapes, UploadNames,
                         ::testing::Values("..", "%2e%2e", "..%2f..%2fescaped.txt", "%2E%2E%2Fescaped.txt",
                                           "..%5cescaped.txt", "a%2fb.txt", "sub/x.txt", "../escaped.txt", ".hidden",
                                           "%2ehidden", ".", "a%00b.txt", "a%0ab.txt", "a%7fb", "%C0%AE%C0%AE",
                                           "%FF.txt", "%20%20"));

// Bytes past the announced length are no part of the file and never land anywhere.
TEST_F(UploadRouteTest, ABodyLargerThanAnnouncedIsCutAtTheAnnouncedLength)
{
    RawHttpClient client;
    ASSERT_TRUE(client.connectTo(port()));
    // Five body bytes "hello" are followed in the same write by a second request. The server takes
    // only the five bytes and closes the connection instead of reading the rest as a new request,
    // so sneaky.txt never appears.
    client.send(putHead("short.txt", 5) + "helloPUT /upload/sneaky.txt HTTP/1.1\r\nContent-Length: 3\r\n\r\nbad");
    const auto answer = client.readResponse();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 201);
    EXPECT_EQ(answer->header("connection"), "close");
    EXPECT_TRUE(client.waitClosed());
    EXPECT_EQ(tolvane::test::readFile(folder() + "/short.txt"), "hello");
    EXPECT_EQ(uploadFolderEntries(), QStringList{"short.txt"});
}

// A body that stops coming is dropped, and so is what arrived of it.
TEST_F(UploadRouteTest, AStalledBodyTimesOutAndLeavesNoFile)
{
    RawHttpClient client;
    ASSERT_TRUE(client.connectTo(port()));
    client.send(putHead("slow.bin", 1000) + QByteArray(100, 'x'));
    // Waiting for the one hidden part file proves the body had started being written before the
    // stall timeout ends it.
    ASSERT_TRUE(waitUntil([&] { return uploadFolderEntries().size() == 1; })); // the hidden part file
    // The 5000 ms wait is far longer than the 300 ms stall timeout set in SetUp.
    const auto answer = client.readResponse(false, 5000);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 408);
    EXPECT_TRUE(answer->body.contains("stalled"));
    EXPECT_TRUE(uploadFolderEntries().isEmpty());
    EXPECT_TRUE(uploaded_.isEmpty());
    // The server waits a moment for the client to read the answer, then lets go.
    EXPECT_TRUE(client.waitClosed(tolvane::UploadReceiver::lingerMs + 2000));
    EXPECT_TRUE(waitUntil([&] { return server_->runningUploads() == 0; }));
}

TEST_F(UploadRouteTest, ACutConnectionLeavesNoFile)
{
    {
        RawHttpClient client;
        ASSERT_TRUE(client.connectTo(port()));
        client.send(putHead("cut.bin", 1000) + QByteArray(100, 'x'));
        ASSERT_TRUE(waitUntil([&] { return uploadFolderEntries().size() == 1; }));
        // abort drops the connection after 100 of the 1000 announced bytes, with no orderly close.
        client.socket().abort();
    }
    EXPECT_TRUE(waitUntil([&] { return uploadFolderEntries().isEmpty() && server_->runningUploads() == 0; }));
    EXPECT_TRUE(uploaded_.isEmpty());
}

// Two uploads of one name both arrive, neither over the other, also when they overlap.
TEST_F(UploadRouteTest, TwoUploadsOfTheSameNameBothArrive)
{
    RawHttpClient first;
    RawHttpClient second;
    ASSERT_TRUE(first.connectTo(port()) && second.connectTo(port()));
    // first sends only 3 of 6 bytes and stays open while second completes. second therefore gets
    // same.txt, and first, finishing later, gets "same (1).txt": the name goes to whoever finishes
    // first.
    first.send(putHead("same.txt", 6) + "fir");
    second.send(putHead("same.txt", 6) + "second");
    const auto secondAnswer = second.readResponse();
    first.send("st!");
    const auto firstAnswer = first.readResponse();
    ASSERT_TRUE(firstAnswer && secondAnswer);
    EXPECT_EQ(secondAnswer->status, 201);
    EXPECT_EQ(firstAnswer->status, 201);
    EXPECT_EQ(tolvane::test::readFile(folder() + "/same.txt"), "second");
    EXPECT_EQ(tolvane::test::readFile(folder() + "/same (1).txt"), "first!");

    // With same.txt and "same (1).txt" both taken, the next free counter is 2.
    const auto third = upload("same.txt", "third");
    ASSERT_TRUE(third);
    EXPECT_EQ(third->body, R"({"name":"same (2).txt","size":5})");
    EXPECT_EQ(uploadFolderEntries(), (QStringList{"same (1).txt", "same (2).txt", "same.txt"}));
}

struct RefusalCase {
    const char* head;
    int status;
    const char* code;
};

class UploadRefusals : public UploadRouteTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(UploadRefusals, AnUploadOutsideTheLimitsIsRefusedWithAReason)
{
    RawHttpClient client;
    ASSERT_TRUE(client.connectTo(port()));
    // Each head gets a Host line and a 1000-byte body; the refusal must follow from the head, and
    // nothing may reach the folder.
    client.send(QByteArray(GetParam().head) + "Host: 127.0.0.1\r\n\r\n" + QByteArray(1000, 'x'));
    const auto answer = client.readResponse();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, GetParam().status);
    EXPECT_TRUE(answer->body.contains(GetParam().code)) << answer->body.toStdString();
    EXPECT_TRUE(uploadFolderEntries().isEmpty());
}

// The cases are one byte over the 1 MiB limit, a length far above it, a chunked POST without a
// length, and a PUT without Content-Length.
INSTANTIATE_TEST_SUITE_P(
    Limits, UploadRefusals,
    ::testing::Values(
        RefusalCase{"PUT /upload/big.bin HTTP/1.1\r\nContent-Length: 1048577\r\n", 413, "tooLarge"},
        RefusalCase{"PUT /upload/huge.bin HTTP/1.1\r\nContent-Length: 99999999999999999\r\n", 413, "tooLarge"},
        RefusalCase{"POST /upload/c.bin HTTP/1.1\r\nTransfer-Encoding: chunked\r\n", 411, "lengthRequired"},
        RefusalCase{"PUT /upload/n.bin HTTP/1.1\r\n", 411, "lengthRequired"}));

TEST_F(UploadRouteTest, OneAddressRunsAtMostItsShareOfUploadsAtOnce)
{
    RawHttpClient a;
    RawHttpClient b;
    RawHttpClient c;
    ASSERT_TRUE(a.connectTo(port()) && b.connectTo(port()));
    a.send(putHead("a.bin", 10) + "a");
    b.send(putHead("b.bin", 10) + "b");
    ASSERT_TRUE(waitUntil([&] { return server_->runningUploads() == 2; }));
    ASSERT_TRUE(c.connectTo(port()));
    c.send(putHead("c.bin", 1) + "c");
    const auto refused = c.readResponse();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 429);
    // One byte sent earlier plus these nine completes a's announced 10, freeing a slot, so a fresh
    // c.bin is accepted while b still runs.
    a.send("aaaaaaaaa");
    ASSERT_TRUE(a.readResponse());
    const auto again = upload("c.bin", "c");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 201);
}

// Closing the window closes the route: what runs stops and leaves nothing, and the route
// is not found any more.
TEST_F(UploadRouteTest, ClosingTheRouteStopsRunningUploadsAndAnswers404)
{
    RawHttpClient client;
    ASSERT_TRUE(client.connectTo(port()));
    client.send(putHead("late.bin", 1000) + QByteArray(10, 'x'));
    ASSERT_TRUE(waitUntil([&] { return uploadFolderEntries().size() == 1; }));
    server_->clearUploadSink(sink_.get());
    // Checked right away, without waiting: the part file is gone by the time clearUploadSink
    // returns.
    EXPECT_TRUE(uploadFolderEntries().isEmpty());
    EXPECT_TRUE(client.waitClosed());

    const auto closed = upload("x.txt", "x");
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->status, 404);
    RawHttpClient info;
    ASSERT_TRUE(info.connectTo(port()));
    // Once the sink is cleared, even the GET that answers 200 with the limits on an open route
    // (see the last test) returns 404.
    EXPECT_EQ(info.request("GET", "/upload/")->status, 404);
    EXPECT_TRUE(uploaded_.isEmpty());
}

// Uploads are served by the shared-file server; the chat port's static folder never
// hands out the uploads folder.
TEST_F(UploadRouteTest, TheStaticFolderNeverServesUploads)
{
    // A file placed under the static folder's uploads path must still get 404 from the chat port.
    ASSERT_TRUE(tolvane::test::writeFile(tmp_.filePath("files/uploads/abcde/x.txt"), "x"));
    RawHttpClient client;
    ASSERT_TRUE(client.connectTo(port()));
    EXPECT_EQ(client.request("GET", "/uploads/abcde/x.txt")->status, 404);
    RawHttpClient info;
    ASSERT_TRUE(info.connectTo(port()));
    const auto limits = info.request("GET", "/upload/");
    ASSERT_TRUE(limits);
    EXPECT_EQ(limits->status, 200);
    EXPECT_TRUE(limits->body.contains("\"maxBytes\""));
}

} // namespace
