#pragma once

#include <QByteArray>
#include <QString>

namespace tolvane::http {

// Percent-encoding of URL paths, as the two file servers and their links use it.
class UrlPath final {
public:
    // One path segment: keeps what RFC 3986 allows in a segment (unreserved characters,
    // sub-delimiters, ':' and '@') and encodes every other UTF-8 byte with upper-case hex.
    static QByteArray encodeSegment(const QString& segment);
    // Keeps only unreserved characters: safe inside HTML attributes and script strings.
    static QByteArray encodeStrict(const QString& text);
    // Decodes %XX escapes and reads the bytes as UTF-8.
    static QString decode(QByteArrayView encoded);
    // Upper-case hex digits, escapes of unreserved characters decoded, so that two spellings
    // of one path compare equal.
    static QByteArray normalize(QByteArrayView encoded);
    // The route of a shared file: backslashes become slashes, a leading drive letter and one
    // leading "/" go, and each segment is encoded ("C:\\Users\\me\\a b.png" gives
    // "Users/me/a%20b.png").
    static QString sharedFileRoute(const QString& localPath);
};

} // namespace tolvane::http
