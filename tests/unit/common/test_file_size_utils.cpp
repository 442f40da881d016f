/*
 * Checks FileSizeUtils' two size texts against one table. getFileSize takes a number and writes
 * the units Byte, K, MB and GB. getFileSizeFromStr takes the same digits as text and writes 字节 and
 * a lowercase k for the two lowest ranges. From 1099511627776 bytes (1 TiB) up, neither returns a
 * text. Separate tests cover surrounding blanks, a leading plus, and texts that are not whole
 * numbers, which throw std::invalid_argument.
 */
#include "file_size_utils.h"

#include <gtest/gtest.h>

using tolvane::FileSizeUtils;

namespace {

struct SizeCase {
    qint64 n;
    const char* number;   // getFileSize
    const char* fromText; // getFileSizeFromStr of the same digits
};

class FileSizeTable : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FileSizeTable, NumberAndListingTextsFollowTheRoundingRule)
{
    const SizeCase& c = GetParam();
    const auto number = FileSizeUtils::getFileSize(c.n);
    const auto fromText = FileSizeUtils::getFileSizeFromStr(QString::number(c.n));
    // A null expected text marks a value with no text, for which both calls must return empty.
    if (!c.number) {
        EXPECT_FALSE(number.has_value());
        EXPECT_FALSE(fromText.has_value());
        return;
    }
    ASSERT_TRUE(number.has_value());
    ASSERT_TRUE(fromText.has_value());
    EXPECT_EQ(number->toStdString(), c.number);
    EXPECT_EQ(fromText->toStdString(), c.fromText);
}

// Worked values: 1100 / 1024 = 1.074 gives 1.07, and 5000000 / 1048576 = 4.768 gives 4.77. Whole
// results keep one decimal, as 1.0K and 12.0K, and a negative count stays in bytes.
INSTANTIATE_TEST_SUITE_P(Units, FileSizeTable,
                         ::testing::Values(SizeCase{0, "0Byte", "0字节"}, SizeCase{1023, "1023Byte", "1023字节"},
                                           SizeCase{1024, "1.0K", "1.0k"}, SizeCase{1100, "1.07K", "1.07k"},
                                           // 112.5 hundredths exactly: halves go away from zero.
                                           SizeCase{1152, "1.13K", "1.13k"}, SizeCase{1536, "1.5K", "1.5k"},
                                           SizeCase{12288, "12.0K", "12.0k"},
                                           // Rounding after the range is chosen can reach 1024.0.
                                           SizeCase{1048575, "1024.0K", "1024.0k"}, SizeCase{1048576, "1.0MB", "1.0MB"},
                                           SizeCase{5000000, "4.77MB", "4.77MB"},
                                           SizeCase{1073741824, "1.0GB", "1.0GB"},
                                           SizeCase{1099511627775, "1024.0GB", "1024.0GB"},
                                           SizeCase{1099511627776, nullptr, nullptr},
                                           SizeCase{-5, "-5Byte", "-5字节"}));

TEST(FileSizeUtils, ListingTextIgnoresSurroundingBlanksAndTakesASign)
{
    // Blanks and a newline around the digits are dropped, so 2048 / 1024 gives 2.0k.
    EXPECT_EQ(FileSizeUtils::getFileSizeFromStr(QStringLiteral("  2048\n")), QStringLiteral("2.0k"));
    EXPECT_EQ(FileSizeUtils::getFileSizeFromStr(QStringLiteral("+12")), QStringLiteral("12字节"));
}

TEST(FileSizeUtils, ListingTextThatIsNoWholeNumberFails)
{
    // Letters after digits, an empty text, a decimal point, no digits at all and a hex prefix each
    // throw.
    for (const char* bad : {"12a", "", "1.5", "abc", "0x10"})
        EXPECT_THROW(FileSizeUtils::getFileSizeFromStr(QString::fromLatin1(bad)), std::invalid_argument) << bad;
}

} // namespace
