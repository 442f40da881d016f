#pragma once

#include <QString>

namespace tolvane::IpString {

// Same /24 network: the first three dot-separated parts are equal as text.
bool isSameSegment(const QString& a, const QString& b);
// Same first two dot-separated parts; the fallback when no address shares a /24.
bool hasTwoPartEqual(const QString& a, const QString& b);

} // namespace tolvane::IpString
