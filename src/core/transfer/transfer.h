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
    enum class State { Idle, Downloading, Done, Failed };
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

    // The download button, once a folder is chosen (the window's prompts choose it:
    // a dialog on desktop systems, the fixed folder on phones). False when refused.
    bool download(const QString& folder) { return startDownload(folder); }

    // Starts the 500 ms speed measurement; every tick notifies, so a stalled download
    // shows its speed falling to nothing.
    void computeNetSpeed();
    // Stops a running download (finished(false, "cancelled") follows) and removes its partial file.
    virtual void cancel();

Q_SIGNALS:
    void changed();
    void finished(bool ok, const QString& error);
    // A short notice for the person ("已经在下载中了哦").
    void toast(const QString& text);

protected:
    explicit Transfer(QObject* parent);

    virtual bool startDownload(const QString& folder) = 0;
    // At most once: refused while running or once any byte has arrived.
    bool refuseRepeat();
    // Progress is received / total, but reaches 1.0 only through finish(true): until then
    // more may be coming (a directory's later parts, a file that grew).
    void setReceived(qint64 received, qint64 total);
    void finish(bool ok, const QString& error);
    HttpDownload* newDownload(const QUrl& url, const QString& savePath);

    HttpClient client_; // this entry's own connection
    QString target_;
    State state_ = State::Idle;

private:
    QTimer speedTimer_;
    qint64 lastCount_ = 0;
    qint64 receivedCount_ = 0;
    qint64 speed_ = 0;
    qint64 total_ = 0;
    double progress_ = 0.0;
    QString speedText_ = QStringLiteral("0");
    QString lastError_;
};

} // namespace tolvane
