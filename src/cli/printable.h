#pragma once

#include <QString>

namespace tolvane::cli {

// Text from the network as it may reach a terminal: control and format characters
// (escape sequences that could set the window title or the clipboard) become visible
// "\xNN" escapes. Line breaks and tabs stay when `keepLines`.
QString printable(const QString& text, bool keepLines = false);

} // namespace tolvane::cli
