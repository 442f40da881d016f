/*
 * Tests IpString's prefix checks on dotted addresses, which compare the dot-separated parts as
 * plain text, never as numbers. The table shows that isSameSegment needs the first three parts to
 * match and hasTwoPartEqual the first two.
 */
#include "net/ip_string.h"

#include <gtest/gtest.h>

using namespace tolvane;

namespace {

struct PairCase {
    const char* a;
    const char* b;
    bool sameSegment;
    // Expected results of isSameSegment and hasTwoPartEqual for the pair.
    bool twoParts;
};

class IpStringTable : public ::testing::TestWithParam<PairCase> {};

TEST_P(IpStringTable, ComparesLeadingPartsAsText)
{
    const PairCase& c = GetParam();
    EXPECT_EQ(IpString::isSameSegment(c.a, c.b), c.sameSegment);
    EXPECT_EQ(IpString::hasTwoPartEqual(c.a, c.b), c.twoParts);
}

INSTANTIATE_TEST_SUITE_P(Cases, IpStringTable,
                         ::testing::Values(PairCase{"192.168.1.5", "192.168.1.200", true, true},
                                           PairCase{"192.168.1.5", "192.168.2.5", false, true},
                                           PairCase{"10.0.0.1", "10.0.0", true, true},
                                           PairCase{"", "192.168.1.5", false, false},
                                           // Textual: a leading zero is another segment.
                                           PairCase{"192.168.1.5", "192.168.01.5", false, true},
                                           PairCase{"10.1", "10.1.2.3", false, true},
                                           PairCase{"172.16.0.1", "10.16.0.1", false, false}));

} // namespace
