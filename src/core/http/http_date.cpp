/*
 * Formats and parses the date strings HTTP uses. format turns seconds since the epoch into a civil
 * date with integer arithmetic and writes the fixed 29-byte IMF-fixdate byte by byte. now reuses
 * format's output within the same second through function-local statics. parse splits the text on
 * spaces and picks one of three grammars by token count and punctuation. The anonymous-namespace
 * helpers check fixed-width digits, names and times, and let QDate reject impossible calendar
 * dates.
 */
#include "http_date.h"

#include <QTimeZone>
#include <array>
#include <cstdio>
#include <cstring>

namespace tolvane::http {
namespace {
constexpr std::array<const char*, 7> dayNames = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<const char*, 7> longDayNames = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                     "Friday", "Saturday", "Sunday"};
constexpr std::array<const char*, 12> monthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Returns the month as 1 to 12, e.g. "Nov" gives 11, and 0 for an unknown or wrongly cased name,
// so callers can test the result as a boolean.
int monthIndex(QByteArrayView name)
{
    for (int i = 0; i < 12; ++i) {
        if (name == QByteArrayView(monthNames[i]))
            return i + 1;
    }
    return 0;
}

// Same scheme as monthIndex: 1 for Mon up to 7 for Sun, and 0 when the name is not in the given
// list.
int dayIndex(QByteArrayView name, const std::array<const char*, 7>& names)
{
    for (int i = 0; i < 7; ++i) {
        if (name == QByteArrayView(names[i]))
            return i + 1;
    }
    return 0;
}

// Digits only, exactly `width` of them.
std::optional<int> number(QByteArrayView text, qsizetype width)
{
    if (text.size() != width)
        return std::nullopt;
    // At most four digits are ever asked for, so the value stays within 9999 and cannot overflow
    // int.
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<QTime> timeOfDay(QByteArrayView text)
{
    // Expects exactly "HH:MM:SS", with the colons at offsets 2 and 5.
    if (text.size() != 8 || text[2] != ':' || text[5] != ':')
        return std::nullopt;
    const auto h = number(text.first(2), 2);
    const auto m = number(text.sliced(3, 2), 2);
    const auto s = number(text.sliced(6, 2), 2);
    if (!h || !m || !s)
        return std::nullopt;
    // QTime rejects out-of-range fields, so "24:00:00" or a leap second ":60" yields nullopt.
    const QTime time(*h, *m, *s);
    return time.isValid() ? std::optional(time) : std::nullopt;
}

// The weekday name must be one, but a wrong one is not held against the client.
std::optional<QDateTime> build(int year, int month, int day, const QTime& time)
{
    // QDate rejects days the month lacks, such as 31 Feb. The weekday that was parsed is never
    // compared with this date.
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return QDateTime(date, time, QTimeZone::utc());
}
} // namespace

QByteArray HttpDate::format(const QDateTime& time)
{
    // Calendar arithmetic on the seconds (days to a civil date after H. Hinnant): this runs
    // for every file answered, and QDate/QTime or snprintf cost more than the rest of the head.
    const qint64 seconds = time.toSecsSinceEpoch();
    // Division truncates toward zero, so negative times need this correction: seconds -1 gives
    // secondOfDay 86399 and days -1, the last second of 1969-12-31.
    qint64 days = seconds / 86400;
    qint64 secondOfDay = seconds % 86400;
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    // days 0 gives (0+7+3)%7 = 3, "Thu"; days -1 gives 2, "Wed".
    const int weekday = int(((days % 7) + 7 + 3) % 7); // 1970-01-01 was a Thursday; 0 is Monday
    // Shifts the day count so years start on 1 March, putting the leap day last. An era is 400
    // years, or 146097 days.
    const qint64 z = days + 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 dayOfEra = z - era * 146097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // mp counts months from March = 0. Traced for days 0: z 719468, era 4, dayOfEra 135080,
    // yearOfEra 369, dayOfYear 306, mp 10, so day 1, month 1, year 369+1600+1 = 1970.
    const qint64 mp = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    const qint64 year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    // Years outside four digits do not fit the fixed layout, so snprintf prints them with their
    // own width and sign.
    if (year < 0 || year > 9999) {
        char buffer[64];
        const int n = std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04lld %02d:%02d:%02d GMT", dayNames[weekday],
                                    day, monthNames[month - 1], static_cast<long long>(year), int(secondOfDay / 3600),
                                    int(secondOfDay / 60 % 60), int(secondOfDay % 60));
        return QByteArray(buffer, n);
    }
    // "Sun, 06 Nov 1994 08:49:37 GMT" is exactly 29 bytes, and every byte is written below.
    QByteArray out(29, Qt::Uninitialized);
    char* p = out.data();
    const auto two = [&p](int value) {
        *p++ = char('0' + value / 10);
        *p++ = char('0' + value % 10);
    };
    std::memcpy(p, dayNames[weekday], 3);
    p += 3;
    *p++ = ',';
    *p++ = ' ';
    two(day);
    *p++ = ' ';
    std::memcpy(p, monthNames[month - 1], 3);
    p += 3;
    *p++ = ' ';
    two(int(year / 100));
    two(int(year % 100));
    *p++ = ' ';
    two(int(secondOfDay / 3600));
    *p++ = ':';
    two(int(secondOfDay / 60 % 60));
    *p++ = ':';
    two(int(secondOfDay % 60));
    std::memcpy(p, " GMT", 4);
    return out;
}

QByteArray HttpDate::now()
{
    // The cache is keyed on the whole second, so all calls within one second return the same
    // bytes.
    static qint64 cachedSecond = -1;
    static QByteArray cached;
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    if (second != cachedSecond) {
        cached = format(QDateTime::fromSecsSinceEpoch(second, QTimeZone::utc()));
        cachedSecond = second;
    }
    return cached;
}

std::optional<QDateTime> HttpDate::parse(QByteArrayView text)
{
    text = text.trimmed();
    // The views in parts point into this copy, which lives until the function returns.
    const QByteArray owned = text.toByteArray();
    const QList<QByteArrayView> parts = [&] {
        QList<QByteArrayView> out;
        qsizetype start = 0;
        // Empty tokens are skipped, so asctime's padded "Nov  6" yields the single-digit day token
        // "6".
        while (start < owned.size()) {
            qsizetype end = owned.indexOf(' ', start);
            if (end < 0)
                end = owned.size();
            if (end > start)
                out += QByteArrayView(owned).sliced(start, end - start);
            start = end + 1;
        }
        return out;
    }();

    // IMF-fixdate: Sun, 06 Nov 1994 08:49:37 GMT
    if (parts.size() == 6 && parts[0].endsWith(',') && parts[5] == "GMT") {
        // The weekday name must be a known one, but it is not checked against the date.
        const int weekday = dayIndex(parts[0].chopped(1), dayNames);
        const auto day = number(parts[1], 2);
        const int month = monthIndex(parts[2]);
        const auto year = number(parts[3], 4);
        const auto time = timeOfDay(parts[4]);
        if (weekday && day && month && year && time)
            return build(*year, month, *day, *time);
        return std::nullopt;
    }
    // RFC 850: Sunday, 06-Nov-94 08:49:37 GMT
    if (parts.size() == 4 && parts[0].endsWith(',') && parts[3] == "GMT") {
        const int weekday = dayIndex(parts[0].chopped(1), longDayNames);
        const QByteArrayView date = parts[1];
        if (!weekday || date.size() != 9 || date[2] != '-' || date[6] != '-')
            return std::nullopt;
        const auto day = number(date.first(2), 2);
        const int month = monthIndex(date.sliced(3, 3));
        const auto shortYear = number(date.sliced(7, 2), 2);
        const auto time = timeOfDay(parts[2]);
        if (!day || !month || !shortYear || !time)
            return std::nullopt;
        // Two-digit years: the century that puts the date closest to now, as RFC 7231 asks
        // (no more than 50 years ahead).
        const int thisYear = QDate::currentDate().year();
        // For a current year ending in 30, "94" first becomes century+94. That is 64 years ahead,
        // more than 50, so the year falls back one century.
        int year = thisYear / 100 * 100 + *shortYear;
        if (year > thisYear + 50)
            year -= 100;
        return build(year, month, *day, *time);
    }
    // asctime: Sun Nov  6 08:49:37 1994
    if (parts.size() == 5) {
        const int weekday = dayIndex(parts[0], dayNames);
        const int month = monthIndex(parts[1]);
        // asctime pads the day with a space rather than a zero, so a one-digit day is also
        // accepted.
        const auto day = parts[2].size() == 1 ? number(parts[2], 1) : number(parts[2], 2);
        const auto time = timeOfDay(parts[3]);
        const auto year = number(parts[4], 4);
        if (weekday && month && day && time && year)
            return build(*year, month, *day, *time);
    }
    return std::nullopt;
}

} // namespace tolvane::http
