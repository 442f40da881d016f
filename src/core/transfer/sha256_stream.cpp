/*
 * Computes SHA-256 over bytes as they are written. It hashes inline when the expected size is
 * known and small, and otherwise on a worker thread fed fixed-size blocks through a bounded queue.
 * The constructor that takes a descriptor first hashes the file's existing prefix on that thread,
 * before any queued block. update() fills filling_ without the lock, so update() and finish()
 * belong to one thread. finish() returns the digest, or an empty array after any failure.
 */
#include "sha256_stream.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <unistd.h>

namespace tolvane {

Sha256Stream::Sha256Stream(qint64 expectedSize)
    : context_(EVP_MD_CTX_new(), &EVP_MD_CTX_free)
    , threaded_(expectedSize < 0 || expectedSize >= threadedFrom)
{
    failed_ = !context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1;
    if (threaded_)
        thread_ = std::thread([this] { run(); });
}

Sha256Stream::Sha256Stream(qint64 expectedSize, int fd, qint64 prefixLength)
    : context_(EVP_MD_CTX_new(), &EVP_MD_CTX_free)
    , threaded_(true)
    , prefixFd_(prefixLength > 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1)
    , prefixLength_(prefixLength)
{
    Q_UNUSED(expectedSize);
    failed_ = !context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1 ||
              (prefixLength > 0 && prefixFd_ < 0);
    thread_ = std::thread([this] { run(); });
}

bool Sha256Stream::hashPrefix()
{
    constexpr qsizetype block = 1 << 20;
    const std::unique_ptr<char[]> buffer(new char[block]);
    for (qint64 at = 0; at < prefixLength_;) {
        // pread reads at an explicit offset, so the file offset that the writer's descriptor
        // shares is left untouched.
        const ssize_t n =
            ::pread(prefixFd_, buffer.get(), std::size_t(std::min<qint64>(block, prefixLength_ - at)), at);
        if (n < 0 && errno == EINTR)
            continue;
        // A zero read means the file is shorter than prefixLength_, and that fails the digest
        // rather than hashing too little.
        if (n <= 0 || !hash(buffer.get(), n))
            return false;
        at += n;
    }
    return true;
}

bool Sha256Stream::hash(const char* data, qsizetype size)
{
    return EVP_DigestUpdate(context_.get(), data, size_t(size)) == 1;
}

QByteArray Sha256Stream::final()
{
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_.get(), reinterpret_cast<unsigned char*>(digest.data()), &length) != 1)
        return {};
    digest.truncate(int(length));
    return digest;
}

Sha256Stream::~Sha256Stream()
{
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void Sha256Stream::update(const char* data, qsizetype size)
{
    // Once inline hashing has failed, further bytes are ignored; a threaded stream still queues
    // them, and the thread skips them.
    if (size <= 0 || (!threaded_ && failed_))
        return;
    if (!threaded_) {
        failed_ = !hash(data, size);
        return;
    }
    while (size > 0) {
        if (filling_.capacity() < blockSize)
            filling_.reserve(blockSize);
        const qsizetype n = std::min(size, blockSize - filling_.size());
        filling_.append(data, n);
        data += n;
        size -= n;
        // Only a full block is handed over; the remainder waits in filling_ until finish().
        if (filling_.size() == blockSize) {
            std::unique_lock lock(mutex_);
            enqueue(lock);
        }
    }
}

// Hands the filled block to the thread, waiting while too much is queued, and takes a
// spare buffer to fill next.
void Sha256Stream::enqueue(std::unique_lock<std::mutex>& lock)
{
    // Blocks the writer while maxWaiting bytes or more are queued, unless hashing has already
    // failed, so memory stays bounded. backlog() lets the caller see this wait coming.
    changed_.wait(lock, [this] { return waiting_ < maxWaiting || failed_; });
    waiting_ += filling_.size();
    chunks_.push_back(std::move(filling_));
    filling_ = QByteArray();
    if (!spare_.empty()) {
        filling_ = std::move(spare_.back());
        spare_.pop_back();
    }
    lock.unlock();
    changed_.notify_all();
}

qsizetype Sha256Stream::backlog()
{
    if (!threaded_)
        return 0;
    const std::lock_guard lock(mutex_);
    return waiting_;
}

QByteArray Sha256Stream::finish()
{
    if (!threaded_)
        return failed_ ? QByteArray() : final();
    // Without this flush, the last partial block would be missing from the digest.
    if (!filling_.isEmpty()) {
        std::unique_lock lock(mutex_);
        enqueue(lock);
    }
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
    return failed_ ? QByteArray() : digest_;
}

void Sha256Stream::run()
{
    if (prefixFd_ >= 0) {
        const bool ok = failed_ || hashPrefix();
        ::close(prefixFd_);
        const std::lock_guard lock(mutex_);
        failed_ = failed_ || !ok;
    }
    for (;;) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !chunks_.empty() || closing_; });
        // Closing ends the loop only once the queue is empty, so every queued block is hashed
        // before the digest is taken.
        if (chunks_.empty())
            break;
        QByteArray chunk = std::move(chunks_.front());
        chunks_.pop_front();
        const bool skip = failed_;
        lock.unlock();
        const bool ok = skip || hash(chunk.constData(), chunk.size());
        lock.lock();
        waiting_ -= chunk.size();
        failed_ = failed_ || !ok;
        chunk.resize(0); // keeps its memory for the next block
        // At most maxWaiting/blockSize + 1 buffers are kept for reuse; the rest are freed.
        if (spare_.size() < std::size_t(maxWaiting / blockSize) + 1)
            spare_.push_back(std::move(chunk));
        lock.unlock();
        changed_.notify_all();
    }
    const std::lock_guard lock(mutex_);
    if (!failed_)
        digest_ = final();
    // An empty digest from final() also counts as a failure, so finish() then returns an empty
    // array.
    failed_ = failed_ || digest_.isEmpty();
}

} // namespace tolvane
