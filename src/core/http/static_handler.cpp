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
bool isUnsafeSegment(const QString& segment)
{
    return segment == u".." || segment.contains(u'/') || segment.contains(u'\\') || segment.contains(QChar(0));
}

} // namespace

StaticHandler::StaticHandler(const QString& fileSystemPath)
{
    const QFileInfo info(fileSystemPath);
    if (!info.isDir())
        throw std::invalid_argument("A directory corresponding to fileSystemPath \"" + fileSystemPath.toStdString() +
                                    "\" could not be found");
    root_ = info.canonicalFilePath();
    nativeRootPrefix_ = QFile::encodeName(root_.endsWith(u'/') ? root_ : root_ + u'/');
}

bool StaticHandler::isInsideRoot(const QString& resolved, bool allowRoot) const
{
    if (resolved.isEmpty())
        return false;
    if (resolved == root_)
        return allowRoot;
    const QString prefix = root_.endsWith(u'/') ? root_ : root_ + u'/';
    return resolved.startsWith(prefix);
}

HttpResponse StaticHandler::handleRequest(const HttpRequest& request)
{
    QString path = root_;
    for (const QString& segment : request.pathSegments()) {
        if (isUnsafeSegment(segment))
            return notFound();
        if (segment == u".")
            continue;
        if (!path.endsWith(u'/'))
            path += u'/';
        path += segment;
    }

#ifdef Q_OS_UNIX
    // One stat decides between file and directory, and keeps devices and FIFOs from ever
    // being opened (opening some devices does something).
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return notFound();
    const bool isDir = S_ISDIR(st.st_mode);
    const bool isFile = S_ISREG(st.st_mode);
#else
    const QFileInfo info(path);
    const bool isDir = info.isDir();
    const bool isFile = info.isFile();
#endif
    if (isDir) {
        if (!isInsideRoot(QFileInfo(path).canonicalFilePath(), true))
            return notFound();
        if (request.encodedPath().endsWith('/'))
            return DirectoryListing::listDirectory(root_, path);
        return redirectToAddTrailingSlash(request.requestedUri());
    }
    if (isFile) {
        // Open first, then ask where the open file really is: a link swapped in between a
        // check and the open cannot lead out of the root. What is answered (size, time,
        // bytes) all comes from that one open file.
        QString error;
        std::shared_ptr<ReadableFile> file = ReadableFile::open(path, &error);
        if (!file)
            throw std::runtime_error("cannot open " + path.toStdString() + ": " + error.toStdString());
        if (!file->resolvedNativePath().startsWith(nativeRootPrefix_))
            return notFound();
        return handleFile(request, std::move(file), path, [&path] { return MimeTypeResolver::lookup(path); });
    }
    return notFound();
}

std::shared_ptr<IRequestHandler> createStaticHandler(const QString& fileSystemPath)
{
    return std::make_shared<StaticHandler>(fileSystemPath);
}

} // namespace tolvane::http
