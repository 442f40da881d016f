#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace tolvane::http {

// Content types by file-name extension only; the bytes of a file are never looked at.
class MimeTypeResolver final {
public:
    // Nothing for an unknown or missing extension.
    static std::optional<QByteArray> lookup(const QString& fileName);
};

} // namespace tolvane::http
