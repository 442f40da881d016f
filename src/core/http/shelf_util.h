#pragma once

#include <QDateTime>

namespace tolvane::http {

// Drops the milliseconds, so that a file time compares with the whole seconds of an
// HTTP date.
QDateTime toSecondResolution(const QDateTime& time);

} // namespace tolvane::http
