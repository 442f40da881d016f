/*
 * Parses and formats Repr-Digest and Want-Repr-Digest values, and computes SHA-256 digests of
 * whole files on the global thread pool, keeping one digest per path. compute() files its callback
 * under the file's key (path, size, millisecond time), and only the first waiter for a key starts
 * a worker. The worker hashes the file by positioned reads, then posts the result to the
 * application object's thread, where the digest is stored and every waiter for that key is called
 * and dropped. cached() answers only while the stored key still matches the open file.
 */
#include "repr_digest.h"

#include "logging.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QThreadPool>
#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace tolvane::http {
namespace {
// One version of a file: a different size or millisecond time makes a different key, so a changed
// file never reuses an old digest nor joins an old computation.
struct Key {
    QString path;
    qint64 size = 0;
    qint64 modifiedMs = 0;
    bool operator==(const Key&) const = default;
};

// Hashes all three fields, so keys that compare equal under the defaulted == always hash alike.
size_t qHash(const Key& key, size_t seed = 0)
{
    return qHashMulti(seed, key.path, key.size, key.modifiedMs);
}

Key keyOf(const QString& path, const ReadableFile& file)
{
    return {path, file.size(), file.lastModified().toMSecsSinceEpoch()};
}

// Only touched on the main thread. One entry per path: a changed file replaces its own.
QHash<QString, std::pair<Key, QByteArray>>& digests()
{
    static QHash<QString, std::pair<Key, QByteArray>> table;
    return table;
}

// Callbacks per key while its digest is being computed; an entry lives from the first compute()
// for that key until the result is delivered and taken out.
QHash<Key, QList<std::function<void(QByteArray)>>>& waiting()
{
    static QHash<Key, QList<std::function<void(QByteArray)>>> table;
    return table;
}

QByteArray sha256Of(ReadableFile& file)
{
    // The file is read in 1 MiB pieces into one reused buffer.
    constexpr qint64 chunk = 1 << 20;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return {};
    QByteArray buffer(chunk, Qt::Uninitialized);
    qint64 offset = 0;
    // Reads exactly the size seen at open; a read that returns 0 or -1 before then (the file
    // shrank, an I/O error) yields an empty result, which compute() treats as failure.
    while (offset < file.size()) {
        const qint64 n = file.readAt(buffer.data(), std::min(chunk, file.size() - offset), offset);
        if (n <= 0)
            return {};
        EVP_DigestUpdate(context.get(), buffer.constData(), size_t(n));
        offset += n;
    }
    // Sized for the largest digest OpenSSL knows, then cut to the length it reports (32 for
    // sha-256).
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), reinterpret_cast<unsigned char*>(digest.data()), &length) != 1)
        return {};
    digest.truncate(int(length));
    return digest;
}
} // namespace

// Names are compared lower-cased and an entry without "=" counts as weight 1: "SHA-256" is true,
// "sha-256=0, sha-512=3" is false.
bool ReprDigest::wantsSha256(QByteArrayView wantReprDigest)
{
    for (const QByteArray& item : wantReprDigest.toByteArray().split(',')) {
        const QByteArray entry = item.trimmed();
        const qsizetype equals = entry.indexOf('=');
        const QByteArray name = (equals < 0 ? entry : entry.left(equals)).trimmed().toLower();
        const QByteArray weight = equals < 0 ? QByteArray("1") : entry.mid(equals + 1).trimmed();
        if (name == "sha-256" && weight != "0")
            return true;
    }
    return false;
}

QByteArray ReprDigest::headerValue(const QByteArray& sha256)
{
    return "sha-256=:" + sha256.toBase64() + ':';
}

std::optional<QByteArray> ReprDigest::parseSha256(QByteArrayView reprDigest)
{
    for (const QByteArray& item : reprDigest.toByteArray().split(',')) {
        const QByteArray entry = item.trimmed();
        // An entry must read "sha-256=:" (any case), at least one character, then ":"; 11 is the
        // shortest such entry. mid(9, size - 10) takes what lies between the colons.
        if (!entry.toLower().startsWith("sha-256=:") || !entry.endsWith(':') || entry.size() < 11)
            continue;
        const auto decoded =
            QByteArray::fromBase64Encoding(entry.mid(9, entry.size() - 10), QByteArray::AbortOnBase64DecodingErrors);
        // A value that is not valid base64 or not 32 bytes long is skipped, and the next entry is
        // tried.
        if (decoded && decoded.decoded.size() == 32)
            return decoded.decoded;
    }
    return std::nullopt;
}

std::optional<QByteArray> ReprDigest::cached(const QString& path, const ReadableFile& file)
{
    const auto it = digests().constFind(path);
    if (it == digests().constEnd() || it->first != keyOf(path, file))
        return std::nullopt;
    return it->second;
}

void ReprDigest::compute(const QString& path, std::shared_ptr<ReadableFile> file, std::function<void(QByteArray)> done)
{
    const Key key = keyOf(path, *file);
    // operator[] creates the list on the first request for this key.
    QList<std::function<void(QByteArray)>>& waiters = waiting()[key];
    waiters.append(std::move(done));
    // More than one waiter means a worker was already started for this key; this callback gets
    // that worker's result.
    if (waiters.size() > 1)
        return; // already on a worker
    // Held through a QPointer: if the application object is gone when hashing ends, nothing is
    // posted.
    QObject* home = QCoreApplication::instance();
    QThreadPool::globalInstance()->start([key, file = std::move(file), home = QPointer<QObject>(home)] {
        const QByteArray digest = sha256Of(*file);
        // Pool threads outlive the task (and may outlive the program's last check for
        // leaks); OpenSSL's per-thread state is made again when next needed.
        OPENSSL_thread_stop();
        if (!home)
            return;
        // Queued to the application object's thread, the only one that touches both tables.
        QMetaObject::invokeMethod(home, [key, digest] {
            // A failed digest is not stored, so a later compute() tries again.
            if (!digest.isEmpty())
                digests().insert(key.path, {key, digest});
            else
                qCWarning(lcHttp).noquote() << "cannot compute the digest of" << key.path;
            // Taken out before the callbacks run, so a callback that calls compute() for the same
            // key starts a new entry instead of being appended to the list being walked.
            const QList<std::function<void(QByteArray)>> callbacks = waiting().take(key);
            for (const auto& callback : callbacks)
                callback(digest);
        });
    });
}

} // namespace tolvane::http
