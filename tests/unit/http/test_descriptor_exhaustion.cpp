// Its own executable: the test lowers the process's descriptor limit and uses it up, which
// no other test should share.
#include "http/http_server.h"
#include "test_support.h"

#include <QTest>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace tolvane::http;

namespace {

class HelloHandler final : public IRequestHandler {
public:
    explicit HelloHandler(bool mayTake)
        : mayTake_(mayTake)
    {
    }
    HttpResponse handleRequest(const HttpRequest&) override { return HttpResponse::text(200, "hello"); }
    bool mayTakeConnections() const override { return mayTake_; }

private:
    bool mayTake_;
};

// CPU time of this process, user and system, in milliseconds.
qint64 cpuMs()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return (qint64(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// Holds every free descriptor until released, under a lowered soft limit.
class DescriptorHog {
public:
    DescriptorHog()
    {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit low = saved_;
        low.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, 512);
        ::setrlimit(RLIMIT_NOFILE, &low);
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            held_.push_back(fd);
        exhausted_ = errno == EMFILE;
    }
    ~DescriptorHog() { release(); }
    bool exhausted() const { return exhausted_; }
    void release()
    {
        for (int fd : held_)
            ::close(fd);
        held_.clear();
        ::setrlimit(RLIMIT_NOFILE, &saved_);
    }

private:
    rlimit saved_{};
    std::vector<int> held_;
    bool exhausted_ = false;
};

class DescriptorExhaustion : public ::testing::TestWithParam<bool> {};

} // namespace

// With no descriptor left, accepting fails at once every time it is tried. The server
// rests between tries instead of spinning (its CPU time over a second stays small, a
// behaviour check and no benchmark), and once descriptors are free again the waiting
// client is answered.
TEST_P(DescriptorExhaustion, ServerRestsAndServesAgainOnceDescriptorsAreFree)
{
    HttpServer server(std::make_shared<HelloHandler>(GetParam()));
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    // The client's socket is made while descriptors remain; connecting needs none.
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);

    // UndefinedBehaviorSanitizer checks a dynamic type the first time by probing memory
    // through a pipe, which needs descriptors: a log line written before they run out
    // leaves the logger's types checked already (the server logs when accepting fails).
    qInfo() << "using up the descriptors";
    DescriptorHog hog;
    ASSERT_TRUE(hog.exhausted());
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.serverPort());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int connected = ::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ASSERT_TRUE(connected == 0 || errno == EINPROGRESS);
    ASSERT_TRUE(tolvane::test::waitUntil([&] {
        const QByteArray request = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
        return ::send(client, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size();
    }));

    const qint64 before = cpuMs();
    QTest::qWait(1000);
    const qint64 spent = cpuMs() - before;
    EXPECT_LT(spent, 400) << "the server spun for " << spent << " ms of CPU while accepting failed";
    EXPECT_EQ(server.connectionCount(), 0);
    EXPECT_TRUE(server.isListening());

    hog.release();
    QByteArray answer;
    ASSERT_TRUE(tolvane::test::waitUntil(
        [&] {
            char buffer[4096];
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n > 0)
                answer.append(buffer, n);
            return answer.contains("hello");
        },
        5000))
        << answer.toStdString();
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.toStdString();
    ::close(client);
}

INSTANTIATE_TEST_SUITE_P(BothReadPaths, DescriptorExhaustion, ::testing::Bool());
