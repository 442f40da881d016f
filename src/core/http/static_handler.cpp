#include "static_handler.h"

#include "directory_listing.h"
#include "file_handler.h"
#include "mime_type_resolver.h"

#include <QDir>
#include <QFileInfo>
#include <stdexcept>

#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

namespace tolvane::http {
namespace {
HttpResponse notFound() {
    return HttpResponse::text(404, "Not Found");
}

// A decoded segment that could step out of the directory it names, or smuggle a separator
// or a NUL into the file-system path.
bool isUnsafeSegment(const QString& segment) {
    return segment == u".." || segment.contains(u'/') || segment.contains(u'\\') ||
           segment.contains(QChar(0));
}

QString resolvedPathOf(const QFile& file) {
#ifdef Q_OS_LINUX
    // One readlink instead of resolving every component of the path again.
    char buffer[4096];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(file.handle());
    const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer);
    if (n > 0 && size_t(n) < sizeof buffer)
        return QFile::decodeName(QByteArray(buffer, n));
#endif
    return QFileInfo(file.fileName()).canonicalFilePath();
}
} // namespace

StaticHandler::StaticHandler(const QString& fileSystemPath) {
    const QFileInfo info(fileSystemPath);
    if (!info.isDir())
        throw std::invalid_argument("A directory corresponding to fileSystemPath \"" +
                                    fileSystemPath.toStdString() + "\" could not be found");
    root_ = info.canonicalFilePath();
}

bool StaticHandler::isInsideRoot(const QString& resolved, bool allowRoot) const {
    if (resolved.isEmpty())
        return false;
    if (resolved == root_)
        return allowRoot;
    const QString prefix = root_.endsWith(u'/') ? root_ : root_ + u'/';
    return resolved.startsWith(prefix);
}

HttpResponse StaticHandler::handleRequest(const HttpRequest& request) {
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

    const QFileInfo info(path);
    if (info.isDir()) {
        if (!isInsideRoot(info.canonicalFilePath(), true))
            return notFound();
        if (request.encodedPath().endsWith('/'))
            return DirectoryListing::listDirectory(root_, path);
        return redirectToAddTrailingSlash(request.requestedUri());
    }
    if (info.isFile()) {
        // Open first, then ask where the open file really is: a link swapped in between a
        // check and the open cannot lead out of the root.
        auto file = std::make_shared<QFile>(path);
        if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            throw std::runtime_error("cannot open " + path.toStdString() + ": " +
                                     file->errorString().toStdString());
        if (!isInsideRoot(resolvedPathOf(*file), false))
            return notFound();
        return handleFile(request, std::move(file), path,
                          [path] { return MimeTypeResolver::lookup(path); });
    }
    return notFound();
}

std::shared_ptr<IRequestHandler> createStaticHandler(const QString& fileSystemPath) {
    return std::make_shared<StaticHandler>(fileSystemPath);
}

} // namespace tolvane::http
