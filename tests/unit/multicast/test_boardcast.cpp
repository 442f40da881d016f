/*
 * Checks Boardcast's pure helpers with fixed inputs: hasMatch over a table of texts,
 * localAddressFrom over a mixed address list, and directedBroadcastAddress on three addresses.
 */
#include "boardcast.h"

#include <gtest/gtest.h>

using namespace tolvane;

namespace {

// One table row: the text, and whether hasMatch must accept it.
struct MatchCase {
    const char* text;
    bool isDottedQuad;
};

class HasMatch : public ::testing::TestWithParam<MatchCase> {};

// Only a whole dotted quad passes; this enumeration must never broadcast to an IPv6 text.
TEST_P(HasMatch, AcceptsOnlyWholeDottedQuads)
{
    const QString text = QString::fromUtf8(GetParam().text);
    EXPECT_EQ(Boardcast::hasMatch(text), GetParam().isDottedQuad);
}

// The rejected rows cover an octet above 255, too few parts, too many parts, IPv4-mapped IPv6,
// plain IPv6, a leading space and the empty text.
INSTANTIATE_TEST_SUITE_P(Texts, HasMatch,
                         ::testing::Values(MatchCase{"192.168.1.20", true}, MatchCase{"10.8.0.3", true},
                                           MatchCase{"255.255.255.255", true}, MatchCase{"0.0.0.0", true},
                                           MatchCase{"256.1.1.1", false}, MatchCase{"192.168.1", false},
                                           MatchCase{"192.168.1.20.5", false}, MatchCase{"::ffff:192.168.1.7", false},
                                           MatchCase{"2001:db8::5", false}, MatchCase{" 192.168.1.20", false},
                                           MatchCase{"", false}));

TEST(HasMatchNull, NullTextIsNoMatch)
{
    EXPECT_FALSE(Boardcast::hasMatch(QString()));
}

TEST(LocalAddressFrom, KeepsIpv4InOrderAndDropsLoopbackLinkLocalAndIpv6)
{
    const QList<QHostAddress> addresses = {
        QHostAddress("192.168.1.20"), QHostAddress("127.0.0.1"),    QHostAddress("169.254.3.4"),
        QHostAddress("fe80::1"),      QHostAddress("2001:db8::5"),  QHostAddress("::ffff:192.168.1.7"),
        QHostAddress("10.8.0.3"),     QHostAddress("192.168.1.20"),
    };
    EXPECT_EQ(Boardcast::localAddressFrom(addresses), QStringList({"192.168.1.20", "10.8.0.3", "192.168.1.20"}));
}

// The broadcast address assumes a /24 whatever the real netmask.
TEST(DirectedBroadcastAddress, ReplacesTheLastPartWith255)
{
    EXPECT_EQ(Boardcast::directedBroadcastAddress("192.168.1.20"), "192.168.1.255");
    EXPECT_EQ(Boardcast::directedBroadcastAddress("10.8.0.3"), "10.8.0.255");
    // A last part that is already 255 maps to the same address.
    EXPECT_EQ(Boardcast::directedBroadcastAddress("10.8.200.255"), "10.8.200.255");
}

} // namespace
