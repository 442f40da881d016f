/*
 * Checks how Global handles announcement datagrams on its UDP port. Each announcement is a window
 * id followed by whitespace-separated addresses. Every fixture test starts a Global whose
 * local-address enumerator returns the fixture's `locals`, sends it real datagrams over loopback,
 * and records the joinPromptRequested and announcementHandled signals. The cases treat an
 * announced dotted quad as sharing a network with a local address when their first three parts
 * match. hear() waits for each datagram's announcementHandled signal before the test continues, so
 * prompts and recorded ids can be checked in order.
 */
#include "discovery/global.h"
#include "netns_support.h"

#include <QTest>
#include <QUdpSocket>
#include <gtest/gtest.h>
#include <memory>

using namespace tolvane;

namespace {

// One captured joinPromptRequested emission. The defaulted equality lets EXPECT_EQ compare whole
// QLists of prompts element by element.
struct Prompt {
    QString address;
    QString windowId;
    bool operator==(const Prompt&) const = default;
};

// gtest finds this by argument-dependent lookup and uses it to print a failing Prompt as "id
// address".
void PrintTo(const Prompt& prompt, std::ostream* os)
{
    *os << prompt.windowId.toStdString() << " " << prompt.address.toStdString();
}

// A Global on a port of its own whose local addresses the test sets, fed by real
// datagrams on loopback.
class GlobalTest : public ::testing::Test {
protected:
    // The test stops at once unless it runs in a private network namespace. The enumerator counts
    // its calls and returns `locals` as it is at that call, so a test can change the local
    // addresses between datagrams. Both signals are connected before initGlobal starts listening.
    void SetUp() override
    {
        ASSERT_TRUE(test::inPrivateNetworkNamespace());
        port = test::freeUdpPort();
        global = std::make_unique<Global>(port, [this] {
            ++enumerations;
            return locals;
        });
        QObject::connect(global.get(), &Global::joinPromptRequested, global.get(),
                         [this](const QString& address, const QString& windowId) {
                             prompts.append({address, windowId});
                         });
        QObject::connect(global.get(), &Global::announcementHandled, global.get(),
                         [this](const QString& windowId) { handled << windowId; });
        global->initGlobal();
        ASSERT_TRUE(global->multicast().isListening());
    }

    // Sends and returns at once. Use hear() when the test must wait for handling to finish.
    void send(const QByteArray& text) { sender.writeDatagram(text, QHostAddress::LocalHost, port); }

    // Sends one announcement and waits until its handling is complete.
    void hear(const QByteArray& text)
    {
        // Remembers the count of handled announcements first, so the wait ends only when this
        // datagram's announcementHandled arrives (up to 5 s). On failure the datagram text is
        // printed.
        const qsizetype before = handled.size();
        send(text);
        ASSERT_TRUE(QTest::qWaitFor([&] { return handled.size() > before; }, 5000)) << text.data();
    }

    // Stays 0 until SetUp picks a free port for Global to listen on.
    quint16 port = 0;
    // Read afresh on every enumeration, not copied into Global at construction.
    QStringList locals;
    int enumerations = 0;
    std::unique_ptr<Global> global;
    QList<Prompt> prompts;
    // Window ids in the order their announcementHandled signals arrived, ignored announcements
    // included.
    QStringList handled;
    QUdpSocket sender;
};

// One announcement: the local addresses, the datagram, the addresses expected to be prompted (in
// order), and the id expected to be the only one recorded.
struct DecisionCase {
    const char* name;
    QStringList locals;
    QByteArray text;
    QStringList promptedAddresses;
    QString recordedId;
};

void PrintTo(const DecisionCase& decision, std::ostream* os)
{
    *os << decision.name;
}

class Decision : public GlobalTest, public ::testing::WithParamInterface<DecisionCase> {};

// Every expected prompt carries recordedId. The id is recorded even when nothing is prompted, and
// an empty datagram records the empty id.
TEST_P(Decision, PromptsOncePerAnnouncedAndLocalAddressOnOneSegment)
{
    locals = GetParam().locals;
    hear(GetParam().text);

    QList<Prompt> expected;
    for (const QString& address : GetParam().promptedAddresses)
        expected.append({address, GetParam().recordedId});
    EXPECT_EQ(prompts, expected);
    EXPECT_EQ(global->seenWindowIds(), QStringList{GetParam().recordedId});
}

INSTANTIATE_TEST_SUITE_P(
    Announcements, Decision,
    ::testing::Values(
        DecisionCase{"OneNetwork", {"192.168.1.7"}, "[#0a3f9] 192.168.1.20", {"192.168.1.20"}, "[#0a3f9]"},
        DecisionCase{
            "OnlyTheAddressOnOurNetwork", {"10.0.0.5"}, "[#0a3f9] 192.168.1.20 10.0.0.9", {"10.0.0.9"}, "[#0a3f9]"},
        DecisionCase{"TwoLocalAddressesOnOneNetworkGiveTwoPrompts",
                     {"192.168.1.7", "192.168.1.8"},
                     "[#0a3f9] 192.168.1.20",
                     {"192.168.1.20", "192.168.1.20"},
                     "[#0a3f9]"},
        DecisionCase{"PromptsFollowTheAnnouncedOrder",
                     {"192.168.1.7", "10.0.0.5"},
                     "[#0a3f9] 10.0.0.9 172.16.0.1 192.168.1.20",
                     {"10.0.0.9", "192.168.1.20"},
                     "[#0a3f9]"},
        DecisionCase{"NoNetworkInCommon", {"172.16.0.1"}, "[#0a3f9] 192.168.1.20", {}, "[#0a3f9]"},
        DecisionCase{"NoLocalAddress", {}, "[#0a3f9] 192.168.1.20", {}, "[#0a3f9]"},
        DecisionCase{"NoAnnouncedAddress", {"192.168.1.7"}, "[#0a3f9] ", {}, "[#0a3f9]"},
        DecisionCase{"EmptyDatagramRecordsTheEmptyId", {"192.168.1.7"}, "", {}, ""},
        // Tokens sharing the first three parts of a local address that are not addresses.
        DecisionCase{"OnlyDottedQuadsAreOffered",
                     {"192.168.1.7"},
                     "[#0a3f9] 192.168.1.evil.com 192.168.1 192.168.1.7.5 192.168.1.256 192.168.1.020 192.168.1.20",
                     {"192.168.1.20"},
                     "[#0a3f9]"},
        DecisionCase{
            "SurroundingWhiteSpaceIgnored", {"192.168.1.7"}, "[#0a3f9] 192.168.1.20 \n", {"192.168.1.20"}, "[#0a3f9]"}),
    [](const auto& info) { return std::string(info.param.name); });

// An address text and whether Global::isDottedQuad should accept it.
struct QuadCase {
    const char* address;
    bool valid;
};

void PrintTo(const QuadCase& c, std::ostream* os)
{
    *os << '"' << c.address << '"';
}

class DottedQuad : public ::testing::TestWithParam<QuadCase> {};

// isDottedQuad is static and opens no socket, so this suite does not derive from GlobalTest.
TEST_P(DottedQuad, OnlyFourDecimalNumbersUpTo255)
{
    EXPECT_EQ(Global::isDottedQuad(QString::fromUtf8(GetParam().address)), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, DottedQuad,
    ::testing::Values(QuadCase{"192.168.1.20", true}, QuadCase{"0.0.0.0", true}, QuadCase{"255.255.255.255", true},
                      QuadCase{"10.0.0.9", true}, QuadCase{"192.168.1.evil.com", false}, QuadCase{"192.168.1", false},
                      QuadCase{"1.2.3.4.5", false}, QuadCase{"256.1.1.1", false}, QuadCase{"1.2.3.256", false},
                      QuadCase{"", false}, QuadCase{"1.2.3.", false}, QuadCase{"1..2.3", false},
                      QuadCase{"01.2.3.4", false}, QuadCase{"1.2.3.4 ", false}, QuadCase{"+1.2.3.4", false},
                      QuadCase{"1.2.3.-4", false}, QuadCase{"0x1.2.3.4", false}, QuadCase{"1.2.3.1000", false},
                      QuadCase{"１.2.3.4", false}, QuadCase{"[::1]", false}));

// Only the newest window ids are remembered, by count and by length: a forgotten window
// that still announces prompts again.
TEST_F(GlobalTest, SeenWindowIdsAreBounded)
{
    // The first bound caps the count: four ids leave the newest three. Each hear() below produces
    // one prompt per new announcement.
    locals = {"192.168.1.7"};
    global->setSeenWindowIdsBound(3, 1000);
    for (const char* id : {"[#00001]", "[#00002]", "[#00003]", "[#00004]"})
        hear(QByteArray(id) + " 192.168.1.20");
    EXPECT_EQ(global->seenWindowIds(), QStringList({"[#00002]", "[#00003]", "[#00004]"}));
    EXPECT_EQ(prompts.size(), 4);

    // [#00004] is still remembered and prompts nothing. [#00001] was forgotten, so it prompts
    // again and moves to the newest end.
    hear("[#00004] 192.168.1.20");
    EXPECT_EQ(prompts.size(), 4);
    hear("[#00001] 192.168.1.20");
    EXPECT_EQ(prompts.size(), 5);
    EXPECT_EQ(global->seenWindowIds(), QStringList({"[#00003]", "[#00004]", "[#00001]"}));

    // Lowering the second bound to 40 makes the 30-character id push older ids out. After one more
    // id only [#00005] is left.
    global->setSeenWindowIdsBound(3, 40);
    hear(QByteArray(30, 'x') + " 192.168.1.20");
    hear("[#00005] 192.168.1.20");
    EXPECT_EQ(global->seenWindowIds(), QStringList({"[#00005]"}));
}

// Ids are short enough to guess: one announced first by another device with other
// addresses does not hide the real window.
TEST_F(GlobalTest, AnIdAnnouncedFirstElsewhereDoesNotHideTheWindow)
{
    // The same id with a different address list counts as a new announcement, so both addresses
    // prompt.
    locals = {"192.168.1.7"};
    hear("[#0a3f9] 192.168.1.66");
    hear("[#0a3f9] 192.168.1.20");
    EXPECT_EQ(prompts, QList<Prompt>({{"192.168.1.66", "[#0a3f9]"}, {"192.168.1.20", "[#0a3f9]"}}));
}

// One datagram of thousands of addresses costs no more than a device's handful.
TEST_F(GlobalTest, OnlyTheFirstAddressesOfAnAnnouncementAreLookedAt)
{
    locals = {"192.168.1.7"};
    QByteArray datagram = "[#0b001]";
    for (int i = 0; i < 3000; ++i)
        datagram += " 192.168.1." + QByteArray::number(i % 250 + 1);
    hear(datagram);
    EXPECT_EQ(prompts.size(), Global::maxAddressesPerAnnouncement);
}

TEST_F(GlobalTest, RepetitionsOfAnAnnouncementPromptNothing)
{
    locals = {"192.168.1.7"};
    for (int i = 0; i < 3; ++i)
        hear("[#0a3f9] 192.168.1.20");
    EXPECT_EQ(prompts, QList<Prompt>({{"192.168.1.20", "[#0a3f9]"}}));
    EXPECT_EQ(global->seenWindowIds(), QStringList{"[#0a3f9]"});
}

// The id is recorded before the addresses are looked at, so a repetition arriving while
// the first is still being handled is ignored too.
TEST_F(GlobalTest, RepetitionDuringHandlingIsIgnored)
{
    // Both datagrams are sent without waiting, so the second arrives during the first's handling.
    // The wait is for two announcementHandled signals because the ignored repetition still
    // signals.
    locals = {"192.168.1.7", "10.0.0.5"};
    send("[#0a3f9] 192.168.1.20 10.0.0.9 192.168.1.21");
    send("[#0a3f9] 192.168.1.20 10.0.0.9 192.168.1.21");
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled.size() == 2; }, 5000));
    EXPECT_EQ(prompts,
              QList<Prompt>({{"192.168.1.20", "[#0a3f9]"}, {"10.0.0.9", "[#0a3f9]"}, {"192.168.1.21", "[#0a3f9]"}}));
    // One fresh enumeration per announced address of the first datagram only.
    EXPECT_EQ(enumerations, 3);
}

TEST_F(GlobalTest, WindowNotOnOurNetworkStaysIgnoredAfterJoiningThatNetwork)
{
    locals = {"172.16.0.1"};
    hear("[#0a3f9] 192.168.1.20");
    locals = {"172.16.0.1", "192.168.1.7"};
    hear("[#0a3f9] 192.168.1.20");
    EXPECT_TRUE(prompts.isEmpty());
    // Another window on the new network does prompt.
    hear("[#11111] 192.168.1.30");
    EXPECT_EQ(prompts, QList<Prompt>({{"192.168.1.30", "[#11111]"}}));
}

TEST_F(GlobalTest, WhileAWindowIsOpenAnnouncementsAreIgnoredAndNotRecorded)
{
    locals = {"192.168.1.7"};
    // With dialogs disabled, hear() still returns because announcementHandled fires. Nothing is
    // recorded, so re-enabling lets the same announcement prompt.
    global->disableShowDialog();
    hear("[#0a3f9] 192.168.1.20");
    EXPECT_TRUE(prompts.isEmpty());
    EXPECT_TRUE(global->seenWindowIds().isEmpty());

    global->enableShowDialog();
    hear("[#0a3f9] 192.168.1.20");
    EXPECT_EQ(prompts, QList<Prompt>({{"192.168.1.20", "[#0a3f9]"}}));
}

TEST_F(GlobalTest, SecondInitGlobalRegistersNothing)
{
    // The second initGlobal must not connect the socket a second time.
    global->initGlobal();
    EXPECT_TRUE(global->isInit());
    locals = {"192.168.1.7"};
    send("[#0a3f9] 192.168.1.20");
    // Waits on the prompt rather than on handled, then sends an id with no addresses as a marker.
    // `handled` must then hold each id exactly once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompts.isEmpty(); }, 5000));
    hear("[#11111] ");
    // A second registration would have handled each datagram twice.
    EXPECT_EQ(handled, QStringList({"[#0a3f9]", "[#11111]"}));
    EXPECT_EQ(prompts.size(), 1);
}

TEST_F(GlobalTest, NewWindowIsReportedWithItsAnnouncedAddresses)
{
    // `locals` is empty here, so windowAnnounced fires without any prompt. It carries every
    // announced address, and fires once for the repeated datagram and also for an id with no
    // addresses.
    QList<QStringList> windows;
    QObject::connect(global.get(), &Global::windowAnnounced, global.get(),
                     [&](const QString& windowId, const QStringList& addresses) {
                         windows.append(QStringList{windowId} + addresses);
                     });
    hear("[#0a3f9] 192.168.1.20 10.8.0.3");
    hear("[#0a3f9] 192.168.1.20 10.8.0.3");
    hear("[#22222] ");
    EXPECT_EQ(windows, QList<QStringList>({{"[#0a3f9]", "192.168.1.20", "10.8.0.3"}, {"[#22222]"}}));
}

TEST_F(GlobalTest, PromptJoinsTheChatServerOfTheAnnouncedAddress)
{
    // The URL is built from the announced address, with http scheme and port 7000.
    EXPECT_EQ(Global::chatServerAddress("192.168.1.20"), "http://192.168.1.20:7000");
}

// This device's own window: it hears its own announcement but, with prompts switched
// off while the window is open, neither prompts nor records it. After leaving, a window
// still announcing prompts within about a cycle.
TEST_F(GlobalTest, OwnAnnouncementIsHeardButNeverPromptedWhileTheWindowIsOpen)
{
    // Global both sends its own announcement and receives it. With dialogs disabled the wait is on
    // `handled`, since no prompt will come.
    locals = {"192.168.1.7"};
    global->disableShowDialog();
    global->startSendBoardcast("[#0a3f9] 192.168.1.7");
    EXPECT_TRUE(global->multicast().isStartSend());
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled.contains("[#0a3f9]"); }, 5000));
    EXPECT_TRUE(prompts.isEmpty());
    EXPECT_TRUE(global->seenWindowIds().isEmpty());

    // Re-enabling lets a later repeat of the broadcast prompt. The 3 s wait allows for the next
    // send, and the first prompt is this device's own address.
    global->enableShowDialog();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompts.isEmpty(); }, 3000));
    EXPECT_EQ(prompts.first(), (Prompt{"192.168.1.7", "[#0a3f9]"}));

    // Stopping is checked through the multicast's isStartSend flag.
    global->stopSendBoradcast();
    EXPECT_FALSE(global->multicast().isStartSend());
}

} // namespace
