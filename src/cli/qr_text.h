#pragma once

#include <QString>

namespace tolvane::cli {

// A QR code drawn with block characters, two modules per character row, with the quiet
// zone scanners need; empty if the text cannot be encoded.
QString qrText(const QString& content);

} // namespace tolvane::cli
