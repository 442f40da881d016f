#include "sha256_stream.h"

#include <memory>
#include <openssl/evp.h>

namespace tolvane {

Sha256Stream::Sha256Stream(qint64 expectedSize)
    : context_(EVP_MD_CTX_new(), &EVP_MD_CTX_free)
    , threaded_(expectedSize < 0 || expectedSize >= threadedFrom)
{
    failed_ = !context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1;
    if (threaded_)
        thread_ = std::thread([this] { run(); });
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
    if (size <= 0 || (!threaded_ && failed_))
        return;
    if (!threaded_) {
        failed_ = !hash(data, size);
        return;
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiting_ < maxWaiting || failed_; });
    chunks_.emplace_back(data, size);
    waiting_ += size;
    lock.unlock();
    changed_.notify_all();
}

QByteArray Sha256Stream::finish()
{
    if (!threaded_)
        return failed_ ? QByteArray() : final();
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
    for (;;) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !chunks_.empty() || closing_; });
        if (chunks_.empty())
            break;
        const QByteArray chunk = std::move(chunks_.front());
        chunks_.pop_front();
        const bool skip = failed_;
        lock.unlock();
        const bool ok = skip || hash(chunk.constData(), chunk.size());
        lock.lock();
        waiting_ -= chunk.size();
        failed_ = failed_ || !ok;
        lock.unlock();
        changed_.notify_all();
    }
    const std::lock_guard lock(mutex_);
    if (!failed_)
        digest_ = final();
    failed_ = failed_ || digest_.isEmpty();
}

} // namespace tolvane
