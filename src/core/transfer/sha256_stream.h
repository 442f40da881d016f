#pragma once

#include <QByteArray>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct evp_md_ctx_st;

namespace tolvane {

// SHA-256 of a byte stream. For a long stream it is computed on a thread of its own while
// the bytes keep arriving, so that hashing a download does not slow it down: update()
// copies the bytes and returns at once unless a few MiB are still waiting (then it waits
// for room); finish() waits for the rest and gives the digest. A short stream is hashed
// in place: a thread would cost more than the hashing.
class Sha256Stream final {
public:
    // Streams shorter than this are hashed in place.
    static constexpr qint64 threadedFrom = 4 * 1024 * 1024;

    explicit Sha256Stream(qint64 expectedSize);
    // The stream starts with the first prefixLength bytes of the file fd (a partial file
    // being resumed): they are read back on the hashing thread, before what update() gives,
    // so that the receiving loop does not wait for a long read.
    Sha256Stream(qint64 expectedSize, int fd, qint64 prefixLength);
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;

    void update(const char* data, qsizetype size);
    // Bytes given to update() and not hashed yet. A reader on the event loop stops taking
    // data while this is high, so that update() never has to wait for room.
    qsizetype backlog();
    // The raw 32-byte digest; empty if hashing failed. Call once.
    QByteArray finish();

private:
    void run();
    bool hashPrefix();
    bool hash(const char* data, qsizetype size);
    QByteArray final();

    void enqueue(std::unique_lock<std::mutex>& lock);

    static constexpr qsizetype maxWaiting = 8 * 1024 * 1024;
    // Bytes go to the thread in blocks of this size, in buffers that come back to be
    // filled again: a fresh allocation per received piece cost more than the hashing.
    static constexpr qsizetype blockSize = 1024 * 1024;
    QByteArray filling_; // the receiving side's block being filled
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<QByteArray> chunks_;
    std::vector<QByteArray> spare_; // hashed blocks, their memory kept
    qsizetype waiting_ = 0;
    bool closing_ = false;
    bool failed_ = false;
    QByteArray digest_;
    std::unique_ptr<evp_md_ctx_st, void (*)(evp_md_ctx_st*)> context_;
    bool threaded_ = false;
    int prefixFd_ = -1; // our own duplicate, closed once read
    qint64 prefixLength_ = 0;
    std::thread thread_;
};

} // namespace tolvane
