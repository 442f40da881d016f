#pragma once

#include "http_client.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

namespace tolvane {

class HttpDownload;

// What a file or directory entry shows while it downloads: received bytes, progress,
// the speed of the last half second. Views observe it; closing the window destroys it,
// which stops the download and removes its partial file.
class Transfer : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Transfer)

public:
    // Interrupted: the network failed; what arrived is kept and the download resumes from it,
    // by itself a few times (attempts()) or when pressed again.
    enum class State { Idle, Downloading, Done, Failed, Interrupted };
    Q_ENUM(State)

    ~Transfer() override;

    qint64 receivedCount() const { return receivedCount_; }
    double progress() const { return progress_; }
    QString speedText() const { return speedText_; }
    // The last half second's speed, in bytes per second.
    qint64 speed() const { return speed_; }
    // The whole size once the server has told it, else 0.
    qint64 totalBytes() const { return total_; }
    State state() const { return state_; }
    QString lastError() const { return lastError_; }
    // Where this entry saves (the file, or the directory's folder) once started.
    QString target() const { return target_; }
    // Body bytes taken from the network by the current download over all its attempts: the
    // file's size when no byte was fetched twice.
    qint64 bodyBytes() const { return bodyBytes_; }
    // Attempts of the current download: 1 for the first, more after interruptions.
    int attempts() const { return attempts_; }
    // Done, and every byte matched the digest the sender offered (a sender that offers
    // none leaves this false: unverified, not wrong).
    bool verified() const { return verified_; }

    // Pauses before the automatic retries of an interrupted download; then it waits for a press.
    static constexpr int retryDelaysMs[] = {1000, 2000, 4000, 8000, 16000};

    // The download button, once a folder is chosen (the window's prompts choose it:
    // a dialog on desktop systems, the fixed folder on phones). False when refused: a
    // download is running. An interrupted one resumes where it stopped; a failed or
    // finished one starts again (a finished file under a free name).
    bool download(const QString& folder);

    // Starts the 500 ms speed measurement; every tick notifies, so a stalled download
    // shows its speed falling to nothing.
    void computeNetSpeed();
    // Stops a running or interrupted download (finished(false, "cancelled") follows) and
    // removes its partial files.
    virtual void cancel();

Q_SIGNALS:
    void changed();
    // The end of a download: done, failed, or interrupted with no automatic retry left.
    void finished(bool ok, const QString& error);
    // The network cut the download short; retryInMs < 0 when no automatic retry follows.
    void interrupted(const QString& error, int attempt, int retryInMs);
    // A short notice for the person ("已经在下载中了哦").
    void toast(const QString& text);

protected:
    explicit Transfer(QObject* parent);

    virtual bool startDownload(const QString& folder) = 0;
    // Continues an interrupted download from its partial files.
    virtual void resume() = 0;
    // Removes the partial files an interrupted download keeps.
    virtual void dropPartial() = 0;
    // A download runs: refused with a toast.
    bool refuseRepeat();
    // A new download begins: counts and attempts start from nothing.
    void resetCounts();
    void addBodyBytes(qint64 bytes) { bodyBytes_ += bytes; }
    // The current attempt begins (or a retry of it).
    void beginAttempt();
    // Progress is received / total, but reaches 1.0 only through finish(true): until then
    // more may be coming (a directory's later parts, a file that grew).
    void setReceived(qint64 received, qint64 total);
    // retryable: a network failure whose partial data is kept; the entry is interrupted.
    void finish(bool ok, const QString& error, bool retryable = false);
    HttpDownload* newDownload(const QUrl& url, const QString& savePath, const QByteArray& resumeValidator = {});

    HttpClient client_; // this entry's own connection
    QString target_;
    State state_ = State::Idle;
    bool verified_ = false;

private:
    QTimer speedTimer_;
    QTimer retryTimer_;
    int attempts_ = 0;
    qint64 lastCount_ = 0;
    qint64 receivedCount_ = 0;
    qint64 bodyBytes_ = 0;
    qint64 speed_ = 0;
    qint64 total_ = 0;
    double progress_ = 0.0;
    QString speedText_ = QStringLiteral("0");
    QString lastError_;
};

} // namespace tolvane
