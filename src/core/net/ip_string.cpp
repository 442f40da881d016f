#include "ip_string.h"

#include <QStringList>

namespace tolvane::IpString {
namespace {
bool firstPartsEqual(const QString& a, const QString& b, int count)
{
    const QStringList left = a.split(u'.');
    const QStringList right = b.split(u'.');
    // A string with fewer parts than asked never matches: an empty string or a name without dots
    // gives false.
    if (left.size() < count || right.size() < count)
        return false;
    for (int i = 0; i < count; ++i) {
        if (left.at(i) != right.at(i))
            return false;
    }
    return true;
}
} // namespace

bool isSameSegment(const QString& a, const QString& b)
{
    return firstPartsEqual(a, b, 3);
}

bool hasTwoPartEqual(const QString& a, const QString& b)
{
    return firstPartsEqual(a, b, 2);
}

} // namespace tolvane::IpString
