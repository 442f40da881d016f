#include "test_support.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace tolvane::test;

namespace {

const QString group = QStringLiteral("224.0.0.251");

// A program running inside one of the test's namespaces, its output read line by line.
class HostProcess {
public:
    HostProcess(const QString& netns, const QString& program, const QStringList& arguments)
    {
        process_.start(QStringLiteral("ip"), QStringList{"netns", "exec", netns, program} + arguments);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, &process_, [this] {
            while (process_.canReadLine())
                lines_ << QString::fromUtf8(process_.readLine()).chopped(1);
        });
    }
    ~HostProcess()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    const QStringList& lines() const { return lines_; }
    bool waitForLine(const QString& line, int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&] { return lines_.contains(line); }, timeoutMs);
    }
    void write(const QByteArray& line) { process_.write(line + '\n'); }
    // Ends the program as Ctrl+C would; its exit code, or -1 if it had to be killed.
    int interrupt()
    {
        process_.terminate();
        if (!process_.waitForFinished(5000))
            return -1;
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }
    QByteArray errors() { return process_.readAllStandardError(); }

private:
    QProcess process_;
    QStringList lines_;
};

struct Datagram {
    qint64 atMs;
    QString destination;
    QString sender;
    QByteArray data;
};

QList<Datagram> parseCapture(const QStringList& lines)
{
    QList<Datagram> result;
    for (const QString& line : lines) {
        const QStringList parts = line.split(u' ');
        if (parts.size() == 4)
            result.append({parts[0].toLongLong(), parts[1], parts[2], QByteArray::fromHex(parts[3].toLatin1())});
    }
    return result;
}

QList<Datagram> to(const QList<Datagram>& datagrams, const QString& destination)
{
    QList<Datagram> result;
    for (const Datagram& datagram : datagrams) {
        if (datagram.destination == destination)
            result.append(datagram);
    }
    return result;
}

// Host A (10.77.0.1) and host B (10.77.0.2) on one veth link, in namespaces named after
// this process so that parallel runs never meet.
class TwoHosts : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString id = QString::number(QCoreApplication::applicationPid());
        hostA = "tvdisc" + id + "a";
        hostB = "tvdisc" + id + "b";
        const ProcessResult created =
            runProcess(TOLVANE_NETNS_PAIR, {"create", hostA, "10.77.0.1/24", hostB, "10.77.0.2/24"});
        ASSERT_EQ(created.exitCode, 0) << created.err.toStdString();
    }
    void TearDown() override
    {
        processes.clear();
        runProcess(TOLVANE_NETNS_PAIR, {"delete", hostA, hostB});
    }

    HostProcess& run(const QString& host, const QString& program, const QStringList& arguments)
    {
        processes.push_back(std::make_unique<HostProcess>(host, program, arguments));
        return *processes.back();
    }

    QString hostA;
    QString hostB;
    std::vector<std::unique_ptr<HostProcess>> processes;
};

// A window announced on host A reaches host B through the group and the directed
// broadcast of A's address, once a second, byte for byte, and nothing after the stop.
// Two `tolvane discover` on B both hear it and each report it once.
TEST_F(TwoHosts, AnnouncementsReachTheOtherHostUntilStopped)
{
    HostProcess& capture = run(hostB, TOLVANE_DISCOVERY_PEER, {"capture", "4545"});
    ASSERT_TRUE(capture.waitForLine("ready")) << capture.errors().toStdString();
    HostProcess& first = run(hostB, tolvaneBinary(), {"discover"});
    HostProcess& second = run(hostB, tolvaneBinary(), {"discover"});
    for (HostProcess* discover : {&first, &second})
        ASSERT_TRUE(discover->waitForLine("listening for windows on UDP port 4545"))
            << discover->errors().toStdString();

    const QByteArray message = "[#0a3f9] 10.77.0.1";
    HostProcess& announcer = run(hostA, TOLVANE_DISCOVERY_PEER, {"announce", "4545", message});
    ASSERT_TRUE(announcer.waitForLine("started")) << announcer.errors().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return to(parseCapture(capture.lines()), "10.77.0.255").size() >= 3; }, 8000));

    announcer.write("stop");
    ASSERT_TRUE(announcer.waitForLine("stopped"));
    const qint64 stoppedAt = QDateTime::currentMSecsSinceEpoch();
    // More than a cycle with the announcer still running but stopped.
    QTest::qWait(1500);

    const QList<Datagram> all = parseCapture(capture.lines());
    const QList<Datagram> toGroup = to(all, group);
    const QList<Datagram> broadcasts = to(all, "10.77.0.255");
    ASSERT_GE(toGroup.size(), 3);
    EXPECT_EQ(toGroup.size() + broadcasts.size(), all.size()) << "datagrams to other addresses";
    for (const Datagram& datagram : all) {
        EXPECT_EQ(datagram.data, message);
        EXPECT_EQ(datagram.sender, "10.77.0.1");
        EXPECT_LT(datagram.atMs, stoppedAt + 200) << "a datagram after the stop";
    }
    for (qsizetype i = 1; i < toGroup.size(); ++i) {
        const qint64 gap = toGroup[i].atMs - toGroup[i - 1].atMs;
        EXPECT_GT(gap, 700);
        EXPECT_LT(gap, 1500);
    }
    // Each cycle: the group first, its broadcast a little later.
    for (const Datagram& broadcast : broadcasts) {
        qint64 lastGroup = -1;
        for (const Datagram& datagram : toGroup) {
            if (datagram.atMs <= broadcast.atMs)
                lastGroup = datagram.atMs;
        }
        ASSERT_GE(lastGroup, 0) << "a broadcast before any group datagram";
        EXPECT_LT(broadcast.atMs - lastGroup, 500);
    }

    for (HostProcess* discover : {&first, &second}) {
        EXPECT_EQ(discover->lines(),
                  QStringList({"listening for windows on UDP port 4545", "[#0a3f9] announced 10.77.0.1",
                               "[#0a3f9] join http://10.77.0.1:7000"}));
        EXPECT_EQ(discover->interrupt(), 0);
    }
}

// Whatever a datagram carries, control characters never reach the terminal raw; an
// announced token that is not an address is shown but never offered.
TEST_F(TwoHosts, DiscoverShowsControlCharactersAsEscapes)
{
    HostProcess& discover = run(hostB, tolvaneBinary(), {"discover"});
    ASSERT_TRUE(discover.waitForLine("listening for windows on UDP port 4545"));
    HostProcess& announcer =
        run(hostA, TOLVANE_DISCOVERY_PEER, {"announce", "4545", "[#\x1b[2J] 10.77.0.1\a 10.77.0.1"});
    ASSERT_TRUE(announcer.waitForLine("started"));
    ASSERT_TRUE(discover.waitForLine("[#\\x1b[2J] join http://10.77.0.1:7000"))
        << discover.lines().join(u'\n').toStdString();
    EXPECT_EQ(discover.lines().mid(1), QStringList({"[#\\x1b[2J] announced 10.77.0.1\\x07 10.77.0.1",
                                                    "[#\\x1b[2J] join http://10.77.0.1:7000"}));
}

TEST(DiscoverCommand, BadArgumentsFailClearly)
{
    const ProcessResult port = runProcess(tolvaneBinary(), {"discover", "--port", "70000"});
    EXPECT_EQ(port.exitCode, 2);
    EXPECT_TRUE(port.err.contains("invalid port '70000' (1-65535)")) << port.err.toStdString();

    const ProcessResult extra = runProcess(tolvaneBinary(), {"discover", "now"});
    EXPECT_EQ(extra.exitCode, 2);
    EXPECT_TRUE(extra.err.contains("unexpected argument 'now'")) << extra.err.toStdString();

    const ProcessResult help = runProcess(tolvaneBinary(), {"discover", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("Usage: tolvane discover")) << help.out.toStdString();
}

} // namespace
