/*
 * Unpacks a zip archive held in memory into a folder using libzip. unpackArchive opens the archive
 * over the buffer, then for each entry checks the name's text (isSafeEntryName) and the folders
 * that already exist on its path (staysInside) before creating folders or reading the entry into
 * memory (readEntry) and writing it whole (writeFile). An entry that fails is counted or noted in
 * Result, and the loop goes on to the next one. unpack feeds it the embedded resource and logs the
 * outcome.
 */
#include "web_bundle.h"

#include "logging.h"
#include "runtime_envir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <memory>
#include <zip.h>

namespace tolvane {
namespace {

struct ArchiveCloser {
    // zip_discard closes without writing anything back, which fits an archive opened read-only.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

QString zipErrorText(zip_error_t* error)
{
    return QString::fromUtf8(zip_error_strerror(error));
}

Archive openArchive(const QByteArray& bytes, QString* error)
{
    zip_error_t zipError;
    zip_error_init(&zipError);
    // A freep of 0 means libzip never frees bytes, so the buffer must outlive the archive;
    // unpackArchive keeps it for the whole call.
    zip_source_t* source =
        zip_source_buffer_create(bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0, &zipError);
    if (!source) {
        *error = zipErrorText(&zipError);
        zip_error_fini(&zipError);
        return nullptr;
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &zipError);
    if (!archive) {
        *error = zipErrorText(&zipError);
        // When opening fails the source still belongs to the caller and is freed here; on success
        // the archive owns it.
        zip_source_free(source);
    }
    zip_error_fini(&zipError);
    return Archive(archive);
}

// The browser client's files are small; an entry claiming more is refused before any
// memory is set aside for it (its size is the archive's word, up to 2^64).
constexpr zip_uint64_t maxEntryBytes = zip_uint64_t(64) << 20;

bool readEntry(zip_t* archive, zip_uint64_t index, zip_uint64_t size, QByteArray* content, QString* error)
{
    // The claimed size is checked before resize, e.g. an entry claiming 100 MiB is refused against
    // the 64 MiB limit.
    if (size > maxEntryBytes) {
        *error = QStringLiteral("entry %1 claims %2 bytes, more than %3").arg(index).arg(size).arg(maxEntryBytes);
        return false;
    }
    Entry file(zip_fopen_index(archive, index, 0));
    if (!file) {
        *error = QString::fromUtf8(zip_strerror(archive));
        return false;
    }
    content->resize(static_cast<qsizetype>(size));
    zip_int64_t done = 0;
    // zip_fread may return less than asked, so reading loops; a 0 before size is reached means the
    // entry is shorter than it claimed.
    while (done < static_cast<zip_int64_t>(size)) {
        const zip_int64_t n = zip_fread(file.get(), content->data() + done, size - static_cast<zip_uint64_t>(done));
        if (n <= 0) {
            *error = n < 0 ? QString::fromUtf8(zip_file_strerror(file.get())) : QStringLiteral("entry ends early");
            return false;
        }
        done += n;
    }
    return true;
}

// The name's text stays inside; this checks that no existing folder on the way is a
// symbolic link leading out of the root. Run before creating anything for the entry.
bool staysInside(const QString& root, const QString& path)
{
    // Walks up from the entry's parent to the nearest folder that exists (or the root), e.g. for
    // root/a/b/c.js with only root/a present, root/a is checked.
    QFileInfo ancestor(QFileInfo(path).absolutePath());
    while (!ancestor.exists() && ancestor.absoluteFilePath() != root)
        ancestor = QFileInfo(ancestor.absolutePath());
    // canonicalFilePath resolves links and is empty for a path that does not exist; the result
    // must be the root or lie below it.
    const QString canonical = ancestor.canonicalFilePath();
    return !canonical.isEmpty() && (canonical == root || canonical.startsWith(root + u'/'));
}

bool writeFile(const QString& path, const QByteArray& content, QString* error)
{
    // Replace a symbolic link itself, never the file it points to.
    if (QFileInfo(path).isSymLink() && !QFile::remove(path)) {
        *error = QStringLiteral("cannot replace the link %1").arg(path);
        return false;
    }
    // Written aside and renamed, so a browser loading the old copy meanwhile never
    // gets half a file.
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and renames it over path only in commit.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace

bool WebBundle::isSafeEntryName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(u'/') || name.startsWith(u'\\'))
        return false;
    // A drive letter ("C:...") is absolute on Windows.
    if (name.size() >= 2 && name.at(1) == u':')
        return false;
    // Splitting on both separators also catches "a\..\b".
    const QStringList segments = name.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    return !segments.contains(QStringLiteral(".."));
}

WebBundle::Result WebBundle::unpackArchive(const QByteArray& bytes, const QString& folder)
{
    Result result;
    if (!QDir().mkpath(folder)) {
        result.error = QStringLiteral("cannot create %1").arg(folder);
        return result;
    }
    // The canonical root is what staysInside compares against, so a root reached through a link
    // still matches.
    const QString root = QFileInfo(folder).canonicalFilePath();
    Archive archive = openArchive(bytes, &result.error);
    if (!archive)
        return result;

    // A negative count runs no iteration.
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_init(&stat);
        // ZIP_FL_ENC_GUESS makes libzip guess the name's encoding and convert it to UTF-8. A
        // failure is recorded and the loop goes on.
        if (zip_stat_index(archive.get(), index, ZIP_FL_ENC_GUESS, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME)) {
            result.error = QString::fromUtf8(zip_strerror(archive.get()));
            continue;
        }
        const QString name = QString::fromUtf8(stat.name);
        const QString path = root + u'/' + name;
        if (!isSafeEntryName(name)) {
            qCWarning(lcStartup).noquote() << "refusing bundle entry outside the files folder:" << name;
            ++result.refused;
            continue;
        }
        // For a folder entry "img/", path + '.' makes the checked parent root/img itself.
        if (!staysInside(root, name.endsWith(u'/') ? path + u'.' : path)) {
            qCWarning(lcStartup).noquote() << "refusing bundle entry that leads outside:" << name;
            ++result.refused;
            continue;
        }
        if (name.endsWith(u'/')) {
            if (!QDir().mkpath(path))
                result.error = QStringLiteral("cannot create %1").arg(path);
            continue;
        }
        if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
            result.error = QStringLiteral("cannot create the folder of %1").arg(path);
            continue;
        }
        QByteArray content;
        QString error;
        // readEntry and writeFile share one error text, so whichever fails sets it.
        if (!readEntry(archive.get(), index, stat.size, &content, &error) || !writeFile(path, content, &error)) {
            result.error = error;
            continue;
        }
        ++result.written;
    }
    return result;
}

bool unpack()
{
    QFile resource(WebBundle::resourcePath);
    if (!resource.open(QIODevice::ReadOnly)) {
        qCCritical(lcStartup).noquote() << "browser client bundle missing:" << WebBundle::resourcePath;
        return false;
    }
    const QString folder = RuntimeEnvir::filesPath();
    const WebBundle::Result result = WebBundle::unpackArchive(resource.readAll(), folder);
    // Only the last error of the run is kept in result.error.
    if (!result.error.isEmpty())
        qCCritical(lcStartup).noquote() << "unpacking the browser client failed:" << result.error;
    qCDebug(lcStartup).noquote() << "browser client unpacked into" << folder << '(' << result.written << "files)";
    // Fails on any error or any refused entry, even when files were written.
    return result.ok();
}

} // namespace tolvane
