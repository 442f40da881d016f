/*
 * Percent-encodes text as UTF-8 either for a path segment (sub-delimiters, ':' and '@' kept) or
 * strictly (unreserved characters only). It also decodes, and normalises encoded paths so that
 * different spellings of one path compare equal byte for byte. normalize() decodes escapes of
 * unreserved characters, writes every other escape in upper-case hex and escapes any byte a path
 * may not hold raw. sharedFileRoute() turns a local file path into an encoded relative route.
 */
#include "url_path.h"

#include <QRegularExpression>

namespace tolvane::http {
namespace {
bool isUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

bool isSegmentChar(char c)
{
    static constexpr QByteArrayView extra = "!$&'()*+,;=:@";
    return isUnreserved(c) || extra.contains(c);
}

template <typename Keep> QByteArray encode(const QString& text, Keep keep)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    // At worst every byte becomes three.
    out.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        if (keep(c)) {
            out += c;
        } else {
            // Unsigned, so bytes above 0x7F give two hex digits: "é" (UTF-8 C3 A9) becomes
            // "%C3%A9".
            const auto b = static_cast<unsigned char>(c);
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 0xF];
        }
    }
    return out;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

QByteArray UrlPath::encodeSegment(const QString& segment)
{
    return encode(segment, isSegmentChar);
}

QByteArray UrlPath::encodeStrict(const QString& text)
{
    return encode(text, isUnreserved);
}

QString UrlPath::decode(QByteArrayView encoded)
{
    // Byte sequences that are not valid UTF-8 become U+FFFD.
    return QString::fromUtf8(QByteArray::fromPercentEncoding(encoded.toByteArray()));
}

QByteArray UrlPath::normalize(QByteArrayView encoded)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        // An escape needs two hex digits after '%': "%7e" becomes "~", "%2f" becomes "%2F", and
        // "%zz" falls through to be written "%25zz".
        if (c == '%' && i + 2 < encoded.size() && hexValue(encoded[i + 1]) >= 0 && hexValue(encoded[i + 2]) >= 0) {
            const char decoded = static_cast<char>(hexValue(encoded[i + 1]) * 16 + hexValue(encoded[i + 2]));
            // Written raw, so "%41" and "A" normalise to the same byte.
            if (isUnreserved(decoded)) {
                out += decoded;
            } else {
                const auto b = static_cast<unsigned char>(decoded);
                out += '%';
                out += hex[b >> 4];
                out += hex[b & 0xF];
            }
            // Steps over the two hex digits just read.
            i += 2;
        } else if (c == '/' || isSegmentChar(c)) {
            out += c;
        } else {
            // What a path may not hold raw (a blank, non-ASCII, a stray '%') is encoded, so
            // an unencoded route still meets its encoded request.
            const auto b = static_cast<unsigned char>(c);
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 0xF];
        }
    }
    return out;
}

QString UrlPath::sharedFileRoute(const QString& localPath)
{
    // Only upper-case drive letters are removed: "C:\a\b c.txt" becomes "a/b%20c.txt".
    static const QRegularExpression driveLetter(QStringLiteral("^[A-Z]:"));
    QString path = localPath;
    path.replace(u'\\', u'/');
    path.remove(driveLetter);
    if (path.startsWith(u'/'))
        path.remove(0, 1);
    // Empty segments are kept, so "a//b" stays "a//b".
    const QStringList segments = path.split(u'/');
    QByteArray route;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (i > 0)
            route += '/';
        route += encodeSegment(segments.at(i));
    }
    // The route holds only ASCII, so Latin-1 reads it exactly.
    return QString::fromLatin1(route);
}

} // namespace tolvane::http
