#include "multicast.h"
#include "netns_support.h"
#include "test_support.h"

#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>
#include <gtest/gtest.h>
#include <optional>

using namespace tolvane;
using tolvane::test::Capture;

namespace {

const QString group = QStringLiteral("224.0.0.251");

// The announcer's tests see their own datagrams: the namespace of this binary has
// loopback with multicast, plus a veth pair carrying 192.168.1.20 and 10.8.0.3.
class MulticastTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(test::inPrivateNetworkNamespace());
        ASSERT_TRUE(test::addVethPair("tva", "192.168.1.20/24", "tvb", "10.8.0.3/24"));
    }
    static void TearDownTestSuite() { test::ip({"link", "delete", "tva"}); }

    void SetUp() override
    {
        port = test::freeUdpPort();
        capture.emplace(port);
        ASSERT_TRUE(capture->isBound());
    }

    quint16 port = 0;
    std::optional<Capture> capture;
};

TEST_F(MulticastTest, CycleSendsTheGroupThenTheDirectedBroadcastOfEveryAddress)
{
    Multicast multicast(port);
    const QString message = QStringLiteral("[#0a3f9] 192.168.1.20 10.8.0.3");
    multicast.startSendBoardcast(message);
    ASSERT_TRUE(capture->waitFor("192.168.1.255", 1));
    ASSERT_TRUE(capture->waitFor("10.8.0.255", 1));

    const auto toGroup = capture->to(group);
    ASSERT_EQ(toGroup.size(), 1);
    for (const char* destination : {"192.168.1.255", "10.8.0.255"}) {
        const Capture::Datagram broadcast = capture->to(destination).first();
        EXPECT_EQ(broadcast.data, message.toUtf8());
        // The broadcasts wait 10 ms behind the group datagram.
        EXPECT_GE(broadcast.atMs - toGroup.first().atMs, 8) << destination;
    }
    EXPECT_EQ(toGroup.first().data, message.toUtf8());
    EXPECT_EQ(capture->datagrams().size(), 3);
}

TEST_F(MulticastTest, BroadcastsFollowTheAddressOrderOfTheSource)
{
    Multicast multicast(port, [] { return QStringList{"10.8.0.3", "192.168.1.20"}; });
    multicast.startSendBoardcast("[#00001] x");
    ASSERT_TRUE(capture->waitFor("192.168.1.255", 1));
    ASSERT_TRUE(capture->waitFor("10.8.0.255", 1));
    const auto& all = capture->datagrams();
    ASSERT_GE(all.size(), 3);
    EXPECT_EQ(all.at(0).destination, group);
    EXPECT_EQ(all.at(1).destination, "10.8.0.255");
    EXPECT_EQ(all.at(2).destination, "192.168.1.255");
}

TEST_F(MulticastTest, RepeatsEverySecondAndFallsSilentAfterStop)
{
    Multicast multicast(port, [] { return QStringList{"10.8.0.3"}; });
    multicast.startSendBoardcast("[#00002] 10.8.0.3");
    ASSERT_TRUE(capture->waitFor(group, 3));
    ASSERT_TRUE(capture->waitFor("10.8.0.255", 3));
    multicast.stopSendBoardcast();
    EXPECT_FALSE(multicast.isStartSend());

    const auto cycles = capture->to(group);
    for (qsizetype i = 1; i < cycles.size(); ++i) {
        const qint64 gap = cycles.at(i).atMs - cycles.at(i - 1).atMs;
        EXPECT_GT(gap, 800);
        EXPECT_LT(gap, 1500);
    }
    // A whole cycle's length with nothing arriving.
    const qsizetype before = capture->datagrams().size();
    QTest::qWait(1300);
    EXPECT_EQ(capture->datagrams().size(), before);
}

TEST_F(MulticastTest, WithoutAddressesOnlyTheGroupIsSent)
{
    Multicast multicast(port, [] { return QStringList(); });
    multicast.startSendBoardcast("[#00003] ");
    // Any broadcast of the first cycle would arrive long before the second cycle.
    ASSERT_TRUE(capture->waitFor(group, 2));
    EXPECT_EQ(capture->datagrams().size(), 2);
    EXPECT_EQ(capture->datagrams().first().data, "[#00003] ");
}

// 172.31.9.255 has no route here, so the system refuses that send; the cycle goes on.
TEST_F(MulticastTest, RefusedSendDoesNotEndTheAnnouncement)
{
    Multicast multicast(port, [] { return QStringList{"172.31.9.9", "10.8.0.3"}; });
    multicast.startSendBoardcast("[#00004] 10.8.0.3");
    ASSERT_TRUE(capture->waitFor("10.8.0.255", 2));
    EXPECT_TRUE(multicast.isStartSend());
    EXPECT_TRUE(capture->to("172.31.9.255").isEmpty());
}

TEST_F(MulticastTest, SecondStartKeepsTheFirstMessage)
{
    Multicast multicast(port, [] { return QStringList{"10.8.0.3"}; });
    multicast.startSendBoardcast("[#aaaaa] first");
    multicast.startSendBoardcast("[#bbbbb] second");
    ASSERT_TRUE(capture->waitFor(group, 2));
    ASSERT_TRUE(capture->waitFor("10.8.0.255", 2));
    for (const Capture::Datagram& datagram : capture->datagrams())
        EXPECT_EQ(datagram.data, "[#aaaaa] first");
}

// The old loop's one-second pause and its pending 10 ms step must not send anything
// once it is stopped, even though a new start follows at once.
TEST_F(MulticastTest, StopThenRestartWithinTheSecondAnnouncesOnlyTheNewMessage)
{
    Multicast multicast(port, [] { return QStringList{"10.8.0.3"}; });
    multicast.startSendBoardcast("[#aaaaa] old");
    ASSERT_TRUE(capture->waitFor(group, 1));
    const qint64 oldCycleAt = capture->to(group).first().atMs;
    multicast.stopSendBoardcast();
    multicast.startSendBoardcast("[#bbbbb] new");
    EXPECT_TRUE(multicast.isStartSend());

    // Two cycles of the new start: the old loop's second cycle would fall in between.
    const auto newBroadcasts = [&] {
        qsizetype count = 0;
        for (const Capture::Datagram& datagram : capture->to("10.8.0.255"))
            count += datagram.data == "[#bbbbb] new";
        return count;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return newBroadcasts() >= 2; }, 5000));
    // The old start's pending broadcast may have left before the stop; anything of it
    // later than that is a loop that kept running.
    for (const Capture::Datagram& datagram : capture->datagrams()) {
        if (datagram.data == "[#aaaaa] old") {
            EXPECT_LT(datagram.atMs - oldCycleAt, 500) << datagram.destination.toStdString();
        }
    }
    EXPECT_EQ(capture->to(group).last().data, "[#bbbbb] new");
}

TEST_F(MulticastTest, StopWhileIdleDoesNothing)
{
    Multicast multicast(port);
    multicast.stopSendBoardcast();
    EXPECT_FALSE(multicast.isStartSend());
    multicast.startSendBoardcast("[#00005] ");
    EXPECT_TRUE(multicast.isStartSend());
    ASSERT_TRUE(capture->waitFor(group, 1));
}

// Both instances share the port (address reuse) and both hear the group.
TEST_F(MulticastTest, TwoListenersOnOneHostBothHearTheGroup)
{
    Multicast first(port);
    Multicast second(port);
    QStringList heardByFirst;
    QStringList heardBySecond;
    first.addListener([&](const QString& text, const QString&) { heardByFirst << text; });
    second.addListener([&](const QString& text, const QString&) { heardBySecond << text; });
    ASSERT_TRUE(first.isListening());
    ASSERT_TRUE(second.isListening());

    QUdpSocket sender;
    sender.writeDatagram("[#0a3f9] 10.8.0.3", QHostAddress(group), port);
    ASSERT_TRUE(test::waitUntil([&] { return heardByFirst.size() + heardBySecond.size() == 2; }, 5000));
    EXPECT_EQ(heardByFirst, QStringList{"[#0a3f9] 10.8.0.3"});
    EXPECT_EQ(heardBySecond, QStringList{"[#0a3f9] 10.8.0.3"});
}

TEST_F(MulticastTest, CallbacksRunInRegistrationOrderWithTextAndSender)
{
    Multicast multicast(port);
    QStringList calls;
    multicast.addListener([&](const QString& text, const QString& address) { calls << "1 " + text + " " + address; });
    multicast.addListener([&](const QString& text, const QString& address) { calls << "2 " + text + " " + address; });
    EXPECT_TRUE(multicast.isStartReceive());

    QUdpSocket sender;
    sender.writeDatagram("hello", QHostAddress::LocalHost, port);
    ASSERT_TRUE(test::waitUntil([&] { return calls.size() == 2; }, 5000));
    EXPECT_EQ(calls, QStringList({"1 hello 127.0.0.1", "2 hello 127.0.0.1"}));
}

struct TextCase {
    const char* name;
    QByteArray bytes;
    std::optional<QString> delivered; // nullopt: dropped
};

void PrintTo(const TextCase& textCase, std::ostream* os)
{
    *os << textCase.name;
}

class DatagramText : public MulticastTest, public ::testing::WithParamInterface<TextCase> {};

// Each case is followed by a marker datagram; once the marker is in, the case's own
// datagram has been handled one way or the other.
TEST_P(DatagramText, IsDecodedAsStrictUtf8)
{
    Multicast multicast(port);
    QStringList heard;
    multicast.addListener([&](const QString& text, const QString&) { heard << text; });

    QUdpSocket sender;
    sender.writeDatagram(GetParam().bytes, QHostAddress::LocalHost, port);
    sender.writeDatagram("marker", QHostAddress::LocalHost, port);
    ASSERT_TRUE(test::waitUntil([&] { return heard.contains("marker"); }, 5000));

    QStringList expected;
    if (GetParam().delivered)
        expected << *GetParam().delivered;
    expected << "marker";
    EXPECT_EQ(heard, expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, DatagramText,
                         ::testing::Values(TextCase{"Empty", QByteArray(), QString()},
                                           TextCase{"Chinese", QStringLiteral("[#0a3f9] 发现设备").toUtf8(),
                                                    QStringLiteral("[#0a3f9] 发现设备")},
                                           TextCase{"LeadingBomKept",
                                                    QByteArray("\xEF\xBB\xBF"
                                                               "a"),
                                                    QStringLiteral("\uFEFFa")},
                                           TextCase{"InvalidByte", QByteArray("[#0a3f9] \xFF"), std::nullopt},
                                           TextCase{"TruncatedSequence", QByteArray("\xE4\xB8"), std::nullopt},
                                           TextCase{"OverlongEncoding", QByteArray("\xC0\xAF"), std::nullopt},
                                           TextCase{"EncodedSurrogate", QByteArray("\xED\xA0\x80"), std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MulticastTest, AnnouncerHearsItsOwnDatagrams)
{
    Multicast multicast(port, [] { return QStringList{"10.8.0.3"}; });
    QStringList heard;
    multicast.addListener([&](const QString& text, const QString&) { heard << text; });
    multicast.startSendBoardcast("[#0a3f9] 10.8.0.3");
    // One cycle: the group datagram and one directed broadcast.
    ASSERT_TRUE(test::waitUntil([&] { return heard.size() == 2; }, 5000));
    EXPECT_EQ(heard, QStringList({"[#0a3f9] 10.8.0.3", "[#0a3f9] 10.8.0.3"}));
}

// Another program holding the port without sharing it leaves discovery silent, not
// broken: the listener counts as started and nothing crashes.
TEST_F(MulticastTest, PortHeldWithoutSharingLeavesTheListenerSilent)
{
    capture.reset();
    QUdpSocket holder;
    ASSERT_TRUE(holder.bind(QHostAddress::AnyIPv4, port, QUdpSocket::DontShareAddress));
    Multicast multicast(port);
    multicast.addListener([](const QString&, const QString&) {});
    EXPECT_TRUE(multicast.isStartReceive());
    EXPECT_FALSE(multicast.isListening());
    EXPECT_FALSE(multicast.lastError().isEmpty());
}

} // namespace
