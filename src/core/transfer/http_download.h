#pragma once

#include "safe_folder.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <memory>
#include <optional>

namespace tolvane {

class HttpClient;
class Sha256Stream;

// One GET streamed into a file on an HttpClient. The bytes go to a hidden partial file next
// to the target (".name.part", made with its folders when the download's turn comes), which
// takes the final name only once complete. Folders and files are made from the descriptor
// of the folder the download writes into, never through a symbolic link; the partial file
// is always a new one (O_EXCL) unless it is the one an earlier attempt left, and the final
// name never replaces anything, so nothing that was there before is written or removed.
// A body longer than its Content-Length or than the size the sender announced fails. Progress follows every chunk; only
// 2xx is accepted. Given the validator of an earlier attempt, it asks for the rest of the partial file (Range, guarded
// by If-Range), and starts over when the server sends the whole file. A network failure keeps what arrived
// (retryable()); any other failure or cancellation removes it. finished() comes exactly once.
class HttpDownload final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpDownload)

public:
    // resumeValidator: the last-modified value an earlier attempt was answered with; with
    // it, an existing partial file is continued rather than started afresh.
    HttpDownload(QUrl url, QString savePath, QObject* parent = nullptr, QByteArray resumeValidator = {});
    ~HttpDownload() override;

    // Writes below root, at relative ("sub/name"), rather than into savePath's folder as
    // the person's choice. Call before start().
    void setRoot(std::shared_ptr<const SafeFolder> root, QString relative);
    // The most the file may hold, as its sender announced it; -1 when it said nothing.
    void setMaxSize(qint64 bytes) { maxSize_ = bytes; }

    // Queues the request on client; downloads on one client are answered in queue order.
    void start(HttpClient* client);
    // Stops the transfer; finished(false, "cancelled") follows at once and the partial file is gone.
    void cancel();

    QUrl url() const { return url_; }
    // Where the file ends up; after a completion whose name was taken meanwhile, the free
    // numbered variant that it took instead.
    QString savePath() const { return savePath_; }
    QString partPath() const { return partPath_; }
    bool isDone() const { return done_; }
    // The bytes this attempt continued from.
    qint64 resumedFrom() const { return resumeFrom_; }
    // The server's last-modified, to resume with; empty when it sent none.
    QByteArray validator() const { return validator_; }
    // The failure came from the network (refused, reset, stalled, cut short): what arrived
    // is kept in partPath() for another attempt.
    bool retryable() const { return retryable_; }
    // Body bytes of 2xx answers this download took from the connection, kept or not.
    qint64 bodyBytes() const { return bodyBytes_; }
    // Complete, and its bytes matched the digest the server offered.
    bool verified() const { return verified_; }

    // The request's own header lines (Range and If-Range when resuming).
    QByteArray requestHeaders() const;
    // The hidden partial file of a target: dir/.name.part.
    static QString partPathFor(const QString& savePath);
    // Whether a target's name is taken, by a file or by another download's partial file.
    static bool isTaken(const QString& savePath);

Q_SIGNALS:
    // total is -1 when the server sent no length.
    void progress(qint64 received, qint64 total);
    void finished(bool ok, const QString& error);

private:
    friend class HttpClient;
    friend class HttpResponseParser;

    // Its turn has come: the file is created, empty, before its answer is read.
    bool open(QString* error);
    // A 2xx head arrived.
    bool accept(int status, std::optional<qint64> length, const QByteArray& contentRange,
                const QByteArray& lastModified, const QByteArray& reprDigest, QString* error);
    bool write(const char* data, qsizetype size, QString* error);
    // The hashing thread is well behind what was written: reading more now would make the
    // next write wait for it, on the event loop.
    bool hashBehind() const;
    void reportProgress();
    bool rename(QString* error);
    void complete();
    void fail(const QString& error, bool retryable = false);

    QPointer<HttpClient> client_;
    QUrl url_;
    QString savePath_;
    QString partPath_;
    QByteArray resumeValidator_;
    QByteArray validator_;
    std::shared_ptr<const SafeFolder> root_;
    QString relative_; // below root_
    UniqueFd folder_;  // the folder the file is in
    UniqueFd file_;    // the partial file
    QByteArray partName_;
    qint64 maxSize_ = -1;
    qint64 bodyEnd_ = -1; // where this answer's bytes must end in the file
    qint64 resumeFrom_ = 0;
    qint64 received_ = 0;
    qint64 bodyBytes_ = 0;
    qint64 reported_ = -1;
    qint64 total_ = -1;
    bool opened_ = false;
    bool done_ = false;
    bool retryable_ = false;
    bool verified_ = false;
    // SHA-256 of the bytes written, to check against the one the server offered.
    std::unique_ptr<Sha256Stream> hash_;
    std::optional<QByteArray> expectedDigest_;
};

} // namespace tolvane
