/*
 * Builds an HTML directory listing whose body ListingSource produces lazily. Its first read
 * returns the page head, the first row read lists and sorts the folder, later reads return rows in
 * chunks of about maxSize, then the foot, then empty. On Unix the folder is opened by descriptor
 * and its real location checked against the served root before any name is read. Hidden names, and
 * links into hidden entries, are dropped unless asked for; names, links, dates and sizes are
 * HTML-escaped, links also percent-encoded.
 */
#include "directory_listing.h"

#include "file_size_utils.h"
#include "url_path.h"

#include <QDateTime>
#include <QDir>
#include <algorithm>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tolvane::http {
namespace {
QByteArray pageHead(const QString& title)
{
    // The title comes in already escaped and appears twice, in the window title and in the
    // heading.
    return (QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n  <title>Directory listing for ") + title +
            QStringLiteral("</title>\n      <script>\n        function onClick(data) {\n            "
                           "window.open(data)\n        }\n    </script>\n    <style>\n        button{\n"
                           "            margin: 0 0 0 60px;\n        }\n    </style>\n</head>\n<body>\n"
                           "<h1>Index of ") +
            title +
            QStringLiteral("</h1>\n<table>\n  <tr>\n    <td>Name</td>\n    <td>Last modified</td>\n"
                           "    <td>Size</td>\n  </tr>\n"))
        .toUtf8();
}

// Closes the table and document that pageHead opens.
const QByteArray pageFoot = "</table>\n</body>\n</html>\n";

// One row. `name` is shown, `href` opens the entry (both already escaped); a file row also
// gets the button that opens it as a download.
QByteArray row(const QString& name, const QString& href, const QString& modified, const QString& size, bool directory)
{
    // The button opens the same href with "?download=true" appended; folder rows get none.
    const QString button = directory ? QString()
                                     : QStringLiteral("<button onclick=\"onClick('") + href +
                                           QStringLiteral("?download=true')\">直接下载</button>");
    return (QStringLiteral("  <tr>\n    <td><a href=\"") + href + QStringLiteral("\">") + name +
            QStringLiteral("</a>") + button + QStringLiteral("</td>\n    <td>") + modified +
            QStringLiteral("</td>\n    <td style=\"text-align: right\">") + size + QStringLiteral("</td>\n  </tr>"))
        .toUtf8();
}

struct EntryStatus {
    bool ok = false;
    qint64 size = -1;
    qint64 seconds = 0;
    qint64 nanoseconds = 0;
};

// Follows links, as the listing reports what a link leads to.
EntryStatus statusOf(const QFileInfo& entry)
{
    // ok stays false and size -1 for an entry that cannot be examined, such as a link with a
    // missing target.
    EntryStatus status;
#ifdef Q_OS_UNIX
    struct stat st {};
    // stat rather than lstat, so size and time are the target's, not the link's.
    if (::stat(QFile::encodeName(entry.filePath()).constData(), &st) == 0) {
        status = {true, qint64(st.st_size), qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec)};
    }
#else
    if (entry.exists()) {
        const qint64 ms = entry.lastModified().toMSecsSinceEpoch();
        // Example: 1500 ms gives 1 second and 500000000 nanoseconds; here time has only
        // millisecond precision.
        status = {true, entry.size(), ms / 1000, (ms % 1000) * 1000000};
    }
#endif
    return status;
}

QString titleFor(const QString& root, const QString& directoryPath)
{
    // The root itself gives an empty or "." relative path; root /srv with folder /srv/a/b gives
    // "/a/b/".
    QString relative = QDir(root).relativeFilePath(directoryPath);
    if (relative.isEmpty() || relative == u".")
        return QStringLiteral("/");
    return u'/' + relative + u'/';
}

// The page, produced in pieces: the head, then (once the client has room) the rows, then
// the foot.
class ListingSource final : public BodySource {
public:
    ListingSource(const QString& root, const QString& directoryPath, bool showHidden)
        : root_(root)
        , directoryPath_(directoryPath)
        , showHidden_(showHidden)
    {
        // The head is built at construction so the first read only hands it over.
        pending_ = pageHead(DirectoryListing::htmlEscape(titleFor(root, directoryPath)));
    }

    QByteArray read(qint64 maxSize) override
    {
        if (stage_ == Stage::Head) {
            stage_ = Stage::Rows;
            // Exchanged so the head buffer is released once sent.
            return std::exchange(pending_, {});
        }
        if (stage_ == Stage::Rows) {
            // Listing waits for the first row read, after the head is already out.
            if (!listed_)
                list();
            QByteArray out;
            // Rows are added whole until the chunk reaches maxSize, so a chunk can pass maxSize by
            // up to one row.
            while (next_ < entries_.size() && out.size() < maxSize)
                out += entryRow(entries_.at(next_++));
            // Empty output means every row has gone, so this same call returns the foot and moves
            // to Done.
            if (!out.isEmpty())
                return out;
            stage_ = Stage::Done;
            return pageFoot;
        }
        // After the foot every read returns empty, which ends the body.
        return {};
    }

private:
    enum class Stage { Head, Rows, Done };

    void list()
    {
        listed_ = true;
#ifdef Q_OS_UNIX
        // A folder that cannot be opened, or lies outside the root, yields no entries here, so the
        // page holds at most the "../" row.
        entries_ = listThroughDescriptor();
#else
        QDir dir(directoryPath_);
        // Hidden and system entries are taken here and filtered below, so showHidden_ alone
        // decides.
        entries_ =
            dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
#endif
        if (!showHidden_)
            entries_.removeIf([this](const QFileInfo& entry) { return isHidden(entry); });
        // Folders first, then case-insensitively by path; all entries share one folder, so this
        // orders them by name.
        std::sort(entries_.begin(), entries_.end(),
                  [](const QFileInfo& a, const QFileInfo& b) { return DirectoryListing::fileNodeCompare(a, b) < 0; });
        // The served root has no parent to offer: "../" there leads nowhere.
        if (directoryPath_ != u"/" && QDir::cleanPath(directoryPath_) != QDir::cleanPath(root_))
            entries_.prepend(QFileInfo()); // stands for "../"
    }

#ifdef Q_OS_UNIX
    // The folder is opened once and checked where it really is, then its names are read
    // from that same descriptor: a folder swapped for a link after the handler looked at
    // it cannot make the page list what lies outside the root.
    QFileInfoList listThroughDescriptor() const
    {
        QFileInfoList entries;
        // O_DIRECTORY makes the open fail unless the path is a folder; O_CLOEXEC keeps the
        // descriptor out of child processes.
        const int fd = ::open(QFile::encodeName(directoryPath_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return entries;
        // The /proc/self/fd link names where the opened descriptor really lies, with every link
        // resolved.
        const QString real =
            QFile::decodeName(QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget().toLocal8Bit());
        const QString root = QDir::cleanPath(root_);
        // Example: root /srv/share admits /srv/share and /srv/share/a but not /srv/shared, since a
        // slash must follow the root; root "/" admits everything.
        const bool inside = real == root || root == u"/" || real.startsWith(root + u'/');
        // fdopendir takes over fd on success; when it is not called or fails, fd is closed by hand
        // below.
        DIR* dir = inside ? ::fdopendir(fd) : nullptr;
        if (!dir) {
            ::close(fd);
            return entries;
        }
        // Entries are named from the real path, not the requested one, so later looks at them stay
        // inside the checked folder.
        const QString prefix = real.endsWith(u'/') ? real : real + u'/';
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            entries.append(QFileInfo(prefix + QFile::decodeName(name)));
        }
        ::closedir(dir); // closes fd too
        return entries;
    }
#endif

    // Hidden by its name, or a link that leads to a hidden entry (the server would not
    // answer it). Only links cost a look at the file system.
    bool isHidden(const QFileInfo& entry) const
    {
        // A leading dot hides an entry without any file system access.
        if (entry.fileName().startsWith(u'.'))
            return true;
        if (!entry.isSymLink())
            return false;
        // canonicalFilePath resolves every link; a missing target gives an empty path, which fails
        // the prefix test and stays listed.
        const QString target = entry.canonicalFilePath();
        const QString prefix = root_.endsWith(u'/') ? root_ : root_ + u'/';
        // Only targets inside the root are tested: root /srv with target /srv/a/.git/x checks
        // "a/.git/x", which holds "/." and is hidden.
        return target.startsWith(prefix) && DirectoryListing::hasHiddenName(QStringView(target).sliced(prefix.size()));
    }

    static QByteArray entryRow(const QFileInfo& entry)
    {
        // The empty entry prepended in list() is the parent row.
        if (entry.filePath().isEmpty())
            return row(QStringLiteral("../"), QStringLiteral("../"), QString(), QStringLiteral("-"), true);
        const EntryStatus status = statusOf(entry);
        const bool directory = entry.isDir();
        // An entry that could not be examined shows the epoch text instead of a time.
        const QString modified = status.ok ? DirectoryListing::modifiedText(status.seconds, status.nanoseconds)
                                           : QStringLiteral("1970-01-01 00:00:00.000Z");
        // The size column shows "-" whenever getFileSize returns no value.
        const std::optional<QString> size = FileSizeUtils::getFileSize(status.size);
        QString name = entry.fileName();
        // The link is percent-encoded so that '#', '?', '%' and the like open the entry they
        // name; only unreserved characters stay, which is also safe in the button's script.
        QString href = QString::fromLatin1(UrlPath::encodeStrict(name));
        // The slash is added after encoding so it stays a path separator in the link; htmlEscape's
        // "&#47;" decodes back to it in the attribute.
        if (directory) {
            name += u'/';
            href += u'/';
        }
        return row(DirectoryListing::htmlEscape(name), DirectoryListing::htmlEscape(href),
                   DirectoryListing::htmlEscape(modified),
                   size ? DirectoryListing::htmlEscape(*size) : QStringLiteral("-"), directory);
    }

    QString root_;
    QString directoryPath_;
    bool showHidden_;
    QByteArray pending_;
    Stage stage_ = Stage::Head;
    bool listed_ = false;
    QFileInfoList entries_;
    qsizetype next_ = 0;
};
} // namespace

// The body is shared and read piece by piece; the folder is not listed until its rows are read.
HttpResponse DirectoryListing::listDirectory(const QString& root, const QString& directoryPath, bool showHidden)
{
    HttpResponse response(200);
    response.setHeader("content-type", "text/html; charset=utf-8");
    response.body = std::shared_ptr<BodySource>(new ListingSource(root, directoryPath, showHidden));
    return response;
}

int DirectoryListing::fileNodeCompare(const QFileInfo& a, const QFileInfo& b)
{
    // Folders sort before files; an empty QFileInfo counts as a file.
    const bool aDir = a.isDir();
    const bool bDir = b.isDir();
    if (aDir != bDir)
        return aDir ? -1 : 1;
    // Negative, zero or positive, comparing whole paths in lower case.
    return a.filePath().toLower().compare(b.filePath().toLower());
}

bool DirectoryListing::hasHiddenName(QStringView relativePath)
{
    // Example: ".x" and "a/.b" are hidden, "a.b/c" is not.
    return relativePath.startsWith(u'.') || relativePath.contains(u"/.");
}

QString DirectoryListing::htmlEscape(const QString& text)
{
    QString out;
    // Reserved with some room for the longer entities that replace special characters.
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QStringLiteral("&amp;");
            break;
        case '<':
            out += QStringLiteral("&lt;");
            break;
        case '>':
            out += QStringLiteral("&gt;");
            break;
        case '"':
            out += QStringLiteral("&quot;");
            break;
        case '\'':
            out += QStringLiteral("&#39;");
            break;
        // The slash is escaped as well, as "&#47;".
        case '/':
            out += QStringLiteral("&#47;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString DirectoryListing::modifiedText(qint64 seconds, qint64 nanoseconds)
{
    // Whole milliseconds go to QDateTime, which formats them in local time.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(seconds * 1000 + nanoseconds / 1000000);
    QString text = local.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    // Example: 123456789 nanoseconds gives ".123" plus micros 456, so ".123456"; 5000 nanoseconds
    // gives ".000005"; whole milliseconds keep three digits.
    const qint64 micros = (nanoseconds / 1000) % 1000;
    if (micros != 0)
        text += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    return text;
}

} // namespace tolvane::http
