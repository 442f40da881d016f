/*
 * Formats a byte count as text with a unit. Below 1024 it gives the bare count with a bytes unit.
 * Otherwise it gives the count in KiB, MiB or GiB, rounded to hundredths and printed as the
 * shortest decimal with at least one fraction digit. Both public functions share one formatter and
 * differ only in their byte and kilo unit texts. The string form first parses a trimmed base-10
 * whole number, and throws std::invalid_argument when it can't. A count of 1 TiB or more gives no
 * text.
 */
#include "file_size_utils.h"

#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace tolvane {
namespace {
struct Units {
    const char16_t* bytes;
    const char16_t* kilo;
};

constexpr qint64 kib = 1024;
constexpr qint64 mib = kib * 1024;
constexpr qint64 gib = mib * 1024;
constexpr qint64 tib = gib * 1024;

// Shortest decimal that reads back as the same double, with at least one fraction digit.
QString shortestDecimal(double value)
{
    std::array<char, 64> buffer{};
    // Fixed format without a precision gives the shortest digits that read back exactly, so a
    // whole value such as 2.0 prints as "2" and needs the ".0" added below.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

std::optional<QString> format(qint64 n, const Units& units)
{
    if (n < kib)
        return QString::number(n) + QString::fromUtf16(units.bytes);
    double divisor = 0;
    QString unit;
    if (n < mib) {
        // The divisor is 1024 / 100, so the rounded quotient counts hundredths of a KiB: for 1536,
        // 1536 / 10.24 = 150, which prints as "1.5" plus the unit.
        divisor = 10.24;
        unit = QString::fromUtf16(units.kilo);
    } else if (n < gib) {
        divisor = 10485.76;
        unit = QStringLiteral("MB");
    } else if (n < tib) {
        divisor = 10737418.24;
        unit = QStringLiteral("GB");
    } else {
        return std::nullopt;
    }
    const double hundredths = std::round(static_cast<double>(n) / divisor); // halves away from zero
    return shortestDecimal(hundredths / 100.0) + unit;
}
} // namespace

std::optional<QString> FileSizeUtils::getFileSize(qint64 n)
{
    return format(n, {u"Byte", u"K"});
}

std::optional<QString> FileSizeUtils::getFileSizeFromStr(const QString& s)
{
    bool ok = false;
    const qint64 n = s.trimmed().toLongLong(&ok, 10);
    if (!ok)
        throw std::invalid_argument("not a whole number: " + s.toStdString());
    return format(n, {u"字节", u"k"});
}

} // namespace tolvane
