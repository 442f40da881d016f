#include "static_handler.h"

#include "directory_listing.h"
#include "file_handler.h"
#include "mime_type_resolver.h"

#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace tolvane::http {
namespace {
HttpResponse notFound()
{
    return HttpResponse::text(404, "Not Found");
}

// A decoded segment that could step out of the directory it names, or smuggle a separator
// or a NUL into the file-system path.
bool isUnsafeSegment(const QByteArray& segment)
{
    return segment == ".." || segment.contains('/') || segment.contains('\\') || segment.contains('\0');
}

} // namespace

StaticHandler::StaticHandler(const QString& fileSystemPath, bool showHidden)
    : showHidden_(showHidden)
{
    const QFileInfo info(fileSystemPath);
    if (!info.isDir())
        throw std::invalid_argument("A directory corresponding to fileSystemPath \"" + fileSystemPath.toStdString() +
                                    "\" could not be found");
    root_ = info.canonicalFilePath();
    nativeRootPrefix_ = QFile::encodeName(root_.endsWith(u'/') ? root_ : root_ + u'/');
}

bool StaticHandler::isServable(const QString& resolved, bool allowRoot) const
{
    if (resolved.isEmpty())
        return false;
    if (resolved == root_)
        return allowRoot;
    const QString prefix = root_.endsWith(u'/') ? root_ : root_ + u'/';
    if (!resolved.startsWith(prefix))
        return false;
    return showHidden_ || !DirectoryListing::hasHiddenName(QStringView(resolved).sliced(prefix.size()));
}

HttpResponse StaticHandler::handleRequest(const HttpRequest& request)
{
    // The path in the file system's encoding, built straight from the encoded request path:
    // each segment percent-decoded and read as UTF-8 (what is not valid UTF-8 is replaced as
    // QString would), so no string is converted twice on the way to the file system.
    QByteArray native = nativeRootPrefix_;
    const QByteArray encodedPath = request.encodedPath();
    const QByteArrayView pathView(encodedPath);
    qsizetype start = 0;
    while (start < pathView.size()) {
        qsizetype end = pathView.indexOf('/', start);
        if (end < 0)
            end = pathView.size();
        const QByteArrayView encoded = pathView.sliced(start, end - start);
        start = end + 1;
        if (encoded.isEmpty())
            continue;
        QByteArray segment =
            encoded.contains('%') ? QByteArray::fromPercentEncoding(encoded.toByteArray()) : encoded.toByteArray();
        if (!QByteArrayView(segment).isValidUtf8())
            segment = QString::fromUtf8(segment).toUtf8();
        if (isUnsafeSegment(segment))
            return notFound();
        if (segment == ".")
            continue;
        if (!showHidden_ && segment.startsWith('.'))
            return notFound(); // as if it were not there
        if (!native.endsWith('/'))
            native += '/';
        native += segment;
    }
    if (native.size() > 1 && native.endsWith('/'))
        native.chop(1); // the root itself
#ifdef Q_OS_UNIX
    const QString path = QString::fromUtf8(native); // what QFile::decodeName() does on Unix, minus its detours
#else
    const QString path = QFile::decodeName(native);
#endif

#ifdef Q_OS_UNIX
    // One stat decides between file and directory, and keeps devices and FIFOs from ever
    // being opened (opening some devices does something).
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        return notFound();
    const bool isDir = S_ISDIR(st.st_mode);
    const bool isFile = S_ISREG(st.st_mode);
#else
    const QFileInfo info(path);
    const bool isDir = info.isDir();
    const bool isFile = info.isFile();
#endif
    if (isDir) {
        if (!isServable(QFileInfo(path).canonicalFilePath(), true))
            return notFound();
        if (encodedPath.endsWith('/'))
            return DirectoryListing::listDirectory(root_, path, showHidden_);
        return redirectToAddTrailingSlash(request.requestedUri());
    }
    if (isFile) {
        // Open first, then ask where the open file really is: a link swapped in between a
        // check and the open cannot lead out of the root, nor to a hidden entry. A path
        // opened without following any link needs no asking: it is the canonical root plus
        // names that hold no ".." (nor hidden ones), so it cannot lead there. What is answered
        // (size, time, bytes) all comes from that one open file.
        QString error;
        bool linkFree = false;
        std::shared_ptr<ReadableFile> file = ReadableFile::openNative(native, &error, &linkFree);
        if (!file)
            throw std::runtime_error("cannot open " + path.toStdString() + ": " + error.toStdString());
        if (!linkFree) {
            const QByteArray resolved = file->resolvedNativePath();
            if (!resolved.startsWith(nativeRootPrefix_) ||
                (!showHidden_ &&
                 DirectoryListing::hasHiddenName(QFile::decodeName(resolved.sliced(nativeRootPrefix_.size())))))
                return notFound();
        }
        return handleFile(request, std::move(file), path, [&path] { return MimeTypeResolver::lookup(path); });
    }
    return notFound();
}

std::shared_ptr<IRequestHandler> createStaticHandler(const QString& fileSystemPath, bool showHidden)
{
    return std::make_shared<StaticHandler>(fileSystemPath, showHidden);
}

} // namespace tolvane::http
