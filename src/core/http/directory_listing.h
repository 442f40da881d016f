#pragma once

#include "http_response.h"

#include <QFileInfo>
#include <QString>

namespace tolvane::http {

// The HTML page of a directory on the file-system server: one row per entry with its time
// and size, a link that opens it and, for files, a "直接下载" button.
class DirectoryListing final {
public:
    // Answers at once with status 200; the body is produced as the client reads it.
    // `root` is the resolved root of the server, `directoryPath` the root joined with the
    // request's path segments. Unless `showHidden`, hidden entries (see hasHiddenName())
    // and links that lead to one are left out.
    static HttpResponse listDirectory(const QString& root, const QString& directoryPath, bool showHidden = false);
    // Directories first, then full paths lower-cased, by character code.
    static int fileNodeCompare(const QFileInfo& a, const QFileInfo& b);
    // A path relative to the server's root ("a/b/c") holds a hidden name: one that begins
    // with "." (settings, keys and the like, which their owners do not mean to share).
    static bool hasHiddenName(QStringView relativePath);
    // Replaces & < > " ' and / by their character references.
    static QString htmlEscape(const QString& text);
    // "2023-05-06 07:08:09.456" in local time, plus three digits of microseconds when not zero.
    static QString modifiedText(qint64 seconds, qint64 nanoseconds);
};

} // namespace tolvane::http
