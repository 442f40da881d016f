#pragma once

#include "http_request.h"
#include "http_response.h"
#include "readable_file.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace tolvane::http {

// Yields the content type of the file being answered, or nothing.
using ContentTypeFunction = std::function<std::optional<QByteArray>()>;

// Answers a request with one file from disk: If-Modified-Since (304), one byte range (206,
// 416) guarded by If-Range, the "download=true" query (attachment), and the body streamed from the file, never
// read whole. HEAD gets the same status and headers (the server sends no body).
// `mountPath` is where the calling handler is mounted, for the log; none answers without
// logging (the chat port logs nothing per request).
// Throws when the file cannot be opened as a regular file; the server answers 500.
HttpResponse handleFile(const HttpRequest& request, const QString& filePath, const ContentTypeFunction& contentType,
                        const std::optional<QString>& mountPath = QStringLiteral("/"));
// The same for a file already open; `filePath` names it (download name, log).
HttpResponse handleFile(const HttpRequest& request, std::shared_ptr<ReadableFile> file, const QString& filePath,
                        const ContentTypeFunction& contentType,
                        const std::optional<QString>& mountPath = QStringLiteral("/"));

// For a request that waits behind others: starts computing the file's digest on a worker
// when the request will want it and it is not known yet, so that its answer need not wait.
void prepareFile(const HttpRequest& request, const QString& filePath);

// 301 to the requested URI with "/" added to its path; the query stays.
HttpResponse redirectToAddTrailingSlash(const QUrl& requestedUri);

} // namespace tolvane::http
