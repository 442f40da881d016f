#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace tolvane::cli {

// Splits a typed command's arguments as a POSIX shell does (quotes, backslashes, "~",
// variables), without ever running a command: "$(...)" and backquotes are refused.
// Nothing, with `error` set, when the text cannot be split.
std::optional<QStringList> shellWords(const QString& text, QString* error);

} // namespace tolvane::cli
