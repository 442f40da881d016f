#pragma once

#include <QString>
#include <optional>

namespace tolvane {

// Short readable size texts ("1.13K", "4.77MB"); none from 2^40 bytes on.
class FileSizeUtils final {
public:
    static std::optional<QString> getFileSize(qint64 n);
    // Same rule over a listing's size column with the file manager's unit words.
    // Throws std::invalid_argument when the text is not a whole decimal number.
    static std::optional<QString> getFileSizeFromStr(const QString& s);
};

} // namespace tolvane
