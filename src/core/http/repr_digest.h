#pragma once

#include "readable_file.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace tolvane::http {

// SHA-256 digests of whole files for Repr-Digest (RFC 9530). A file's digest is computed on
// a worker thread, never on the event loop, and kept while the file's size and modification
// time stay the same, so later receivers of the same file pay nothing.
class ReprDigest final {
public:
    // Whether a Want-Repr-Digest value asks for sha-256 (any weight above 0).
    static bool wantsSha256(QByteArrayView wantReprDigest);
    // The header value: "sha-256=:BASE64:".
    static QByteArray headerValue(const QByteArray& sha256);
    // The raw sha-256 of a Repr-Digest value, or none when it offers no sha-256.
    static std::optional<QByteArray> parseSha256(QByteArrayView reprDigest);

    // The digest of the open file named `path`, if known for its size and time.
    static std::optional<QByteArray> cached(const QString& path, const ReadableFile& file);
    // Computes it on a worker; `done` runs on the calling thread's event loop with the
    // digest, or an empty array when the file could not be read whole. Requests for the
    // same file while one runs share it.
    static void compute(const QString& path, std::shared_ptr<ReadableFile> file, std::function<void(QByteArray)> done);
};

} // namespace tolvane::http
