/*
 * Tests that HttpDate::format writes IMF-fixdate in GMT for times given in any zone, and that
 * HttpDate::parse reads each string back as the same instant in UTC.
 */
#include "http/http_date.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace tolvane::http;

namespace {
struct FormatCase {
    QDateTime time;
    const char* text;
};

class HttpDateFormatTest : public ::testing::TestWithParam<FormatCase> {};
} // namespace

// IMF-fixdate in GMT, whatever zone the time is given in; it reads back as the same second.
TEST_P(HttpDateFormatTest, WritesIMFFixdate)
{
    const FormatCase& c = GetParam();
    EXPECT_EQ(HttpDate::format(c.time), QByteArray(c.text));
    // parse returns UTC, so its result is compared with the input converted to UTC.
    EXPECT_EQ(HttpDate::parse(c.text), c.time.toUTC());
}

// QTimeZone(7200) is 2 hours ahead of UTC, so 09:08:09 there is written as 07:08:09 GMT; dates
// before 1970, a leap day and year 812 padded to "0812" check the edge cases.
INSTANTIATE_TEST_SUITE_P(
    Dates, HttpDateFormatTest,
    ::testing::Values(
        FormatCase{QDateTime(QDate(1994, 11, 6), QTime(8, 49, 37), QTimeZone::utc()), "Sun, 06 Nov 1994 08:49:37 GMT"},
        FormatCase{QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc()), "Thu, 01 Jan 1970 00:00:00 GMT"},
        FormatCase{QDateTime(QDate(2023, 5, 6), QTime(9, 8, 9), QTimeZone(7200)), "Sat, 06 May 2023 07:08:09 GMT"},
        FormatCase{QDateTime(QDate(2038, 12, 31), QTime(23, 59, 59), QTimeZone::utc()),
                   "Fri, 31 Dec 2038 23:59:59 GMT"},
        FormatCase{QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59), QTimeZone::utc()),
                   "Wed, 31 Dec 1969 23:59:59 GMT"},
        FormatCase{QDateTime(QDate(1900, 3, 1), QTime(12, 0, 0), QTimeZone::utc()), "Thu, 01 Mar 1900 12:00:00 GMT"},
        FormatCase{QDateTime(QDate(2024, 2, 29), QTime(6, 7, 8), QTimeZone::utc()), "Thu, 29 Feb 2024 06:07:08 GMT"},
        FormatCase{QDateTime(QDate(812, 7, 2), QTime(0, 0, 1), QTimeZone::utc()), "Mon, 02 Jul 0812 00:00:01 GMT"}));
