#include "static_handler.h"

#include "directory_listing.h"
#include "file_handler.h"
#include "mime_type_resolver.h"

#include <QDir>
#include <QFileInfo>
#include <stdexcept>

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
        if (!isInsideRoot(info.canonicalFilePath(), false))
            return notFound();
        return handleFile(request, path, [path] { return MimeTypeResolver::lookup(path); });
    }
    return notFound();
}

std::shared_ptr<IRequestHandler> createStaticHandler(const QString& fileSystemPath) {
    return std::make_shared<StaticHandler>(fileSystemPath);
}

} // namespace tolvane::http
