#pragma once

#include "request_handler.h"

#include <QString>
#include <memory>

namespace tolvane::http {

// The file-system server's handler: maps request paths onto a root directory, answers
// files, lists directories and redirects directory paths that lack their "/". Nothing
// outside the root is ever read: "..", encoded slashes, NUL bytes and links that lead out
// answer 404 "Not Found".
// Hidden entries (a name beginning with ".", anywhere on the path, or on where a link leads)
// are neither listed nor served unless `showHidden`: they answer 404 like missing ones.
class StaticHandler final : public IRequestHandler {
public:
    // Throws std::invalid_argument when `fileSystemPath` is not a directory.
    explicit StaticHandler(const QString& fileSystemPath, bool showHidden = false);

    HttpResponse handleRequest(const HttpRequest& request) override;
    bool mayTakeConnections() const override { return false; }
    const QString& root() const { return root_; }

private:
    // `resolved` (all links resolved) lies inside the root and, unless hidden entries are
    // shown, has no hidden name below it.
    bool isServable(const QString& resolved, bool allowRoot) const;

    bool showHidden_;
    QString root_;                // links resolved
    QByteArray nativeRootPrefix_; // root_ with a trailing "/", in the file system's encoding
};

std::shared_ptr<IRequestHandler> createStaticHandler(const QString& fileSystemPath, bool showHidden = false);

} // namespace tolvane::http
