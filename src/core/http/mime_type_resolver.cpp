/*
 * Maps a file name to a content type by its last extension through one fixed table; the file's
 * bytes play no part. lookup finds the last path separator of either kind and takes the text after
 * the last dot in the final component. It lowercases that text and looks it up, so only the final
 * extension counts: "a.tar.gz" resolves through "gz".
 */
#include "mime_type_resolver.h"

#include <QHash>

namespace tolvane::http {
namespace {
// The table is built once, on the first lookup, as a function-local static. Its keys are lowercase
// because lookup lowercases the extension, so an uppercase key would never match.
const QHash<QString, QByteArray>& table()
{
    // Several extensions share one type (htm and html, jpg and jpeg, and c, cpp and h), and no
    // value carries a charset or other parameter.
    static const QHash<QString, QByteArray> types = {
        {QStringLiteral("aac"), "audio/aac"},
        {QStringLiteral("apk"), "application/vnd.android.package-archive"},
        {QStringLiteral("avi"), "video/x-msvideo"},
        {QStringLiteral("avif"), "image/avif"},
        {QStringLiteral("bmp"), "image/bmp"},
        {QStringLiteral("bz2"), "application/x-bzip2"},
        {QStringLiteral("c"), "text/x-c"},
        {QStringLiteral("cpp"), "text/x-c"},
        {QStringLiteral("css"), "text/css"},
        {QStringLiteral("csv"), "text/csv"},
        {QStringLiteral("deb"), "application/x-debian-package"},
        {QStringLiteral("doc"), "application/msword"},
        {QStringLiteral("docx"), "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {QStringLiteral("epub"), "application/epub+zip"},
        {QStringLiteral("flac"), "audio/x-flac"},
        {QStringLiteral("gif"), "image/gif"},
        {QStringLiteral("gz"), "application/gzip"},
        {QStringLiteral("h"), "text/x-c"},
        {QStringLiteral("htm"), "text/html"},
        {QStringLiteral("html"), "text/html"},
        {QStringLiteral("ico"), "image/x-icon"},
        {QStringLiteral("ics"), "text/calendar"},
        {QStringLiteral("iso"), "application/x-iso9660-image"},
        {QStringLiteral("jar"), "application/java-archive"},
        {QStringLiteral("java"), "text/x-java-source"},
        {QStringLiteral("jpeg"), "image/jpeg"},
        {QStringLiteral("jpg"), "image/jpeg"},
        {QStringLiteral("js"), "text/javascript"},
        {QStringLiteral("json"), "application/json"},
        {QStringLiteral("m4a"), "audio/mp4"},
        {QStringLiteral("m4v"), "video/x-m4v"},
        {QStringLiteral("md"), "text/markdown"},
        {QStringLiteral("mid"), "audio/midi"},
        {QStringLiteral("mjs"), "text/javascript"},
        {QStringLiteral("mkv"), "video/x-matroska"},
        {QStringLiteral("mov"), "video/quicktime"},
        {QStringLiteral("mp3"), "audio/mpeg"},
        {QStringLiteral("mp4"), "video/mp4"},
        {QStringLiteral("mpeg"), "video/mpeg"},
        {QStringLiteral("mpg"), "video/mpeg"},
        {QStringLiteral("odp"), "application/vnd.oasis.opendocument.presentation"},
        {QStringLiteral("ods"), "application/vnd.oasis.opendocument.spreadsheet"},
        {QStringLiteral("odt"), "application/vnd.oasis.opendocument.text"},
        {QStringLiteral("oga"), "audio/ogg"},
        {QStringLiteral("ogg"), "audio/ogg"},
        {QStringLiteral("ogv"), "video/ogg"},
        {QStringLiteral("otf"), "font/otf"},
        {QStringLiteral("pdf"), "application/pdf"},
        {QStringLiteral("png"), "image/png"},
        {QStringLiteral("ppt"), "application/vnd.ms-powerpoint"},
        {QStringLiteral("pptx"), "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {QStringLiteral("py"), "text/x-python"},
        {QStringLiteral("rar"), "application/vnd.rar"},
        {QStringLiteral("rtf"), "application/rtf"},
        {QStringLiteral("sh"), "application/x-sh"},
        {QStringLiteral("svg"), "image/svg+xml"},
        {QStringLiteral("tar"), "application/x-tar"},
        {QStringLiteral("tif"), "image/tiff"},
        {QStringLiteral("tiff"), "image/tiff"},
        {QStringLiteral("ttf"), "font/ttf"},
        {QStringLiteral("txt"), "text/plain"},
        {QStringLiteral("wasm"), "application/wasm"},
        {QStringLiteral("wav"), "audio/x-wav"},
        {QStringLiteral("weba"), "audio/webm"},
        {QStringLiteral("webm"), "video/webm"},
        {QStringLiteral("webp"), "image/webp"},
        {QStringLiteral("woff"), "font/woff"},
        {QStringLiteral("woff2"), "font/woff2"},
        {QStringLiteral("xhtml"), "application/xhtml+xml"},
        {QStringLiteral("xls"), "application/vnd.ms-excel"},
        {QStringLiteral("xlsx"), "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {QStringLiteral("xml"), "application/xml"},
        {QStringLiteral("xz"), "application/x-xz"},
        {QStringLiteral("yaml"), "text/yaml"},
        {QStringLiteral("yml"), "text/yaml"},
        {QStringLiteral("zip"), "application/zip"},
        {QStringLiteral("7z"), "application/x-7z-compressed"},
    };
    return types;
}
} // namespace

std::optional<QByteArray> MimeTypeResolver::lookup(const QString& fileName)
{
    // This is -1 when the name has neither '/' nor '\\'. Either separator counts, so backslash
    // paths split as well.
    const qsizetype slash = std::max(fileName.lastIndexOf(u'/'), fileName.lastIndexOf(u'\\'));
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // There are three ways to have no extension: "README" has no dot, "v1.2/notes" has its dot
    // before the last slash, and "name." ends in one. A leading dot still counts, so ".png" gets
    // image/png and ".bashrc" is simply unknown.
    if (dot < 0 || dot < slash || dot == fileName.size() - 1)
        return std::nullopt;
    // Matching ignores case: "Photo.JPG" looks up "jpg" and gets image/jpeg.
    const auto it = table().constFind(fileName.mid(dot + 1).toLower());
    // An extension missing from the table, such as "exe", gives nullopt, the same as having no
    // extension at all.
    if (it == table().cend())
        return std::nullopt;
    return *it;
}

} // namespace tolvane::http
