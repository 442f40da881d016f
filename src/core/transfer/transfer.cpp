/*
 * Implements the shared part of a download entry: subclasses supply startDownload, resume and
 * dropPartial, while this base keeps the counts, progress, state and two timers. download() sends
 * a press either to a resume of an interrupted download or to a fresh start. A subclass calls
 * resetCounts and beginAttempt as it starts, setReceived as bytes arrive, and finish at the end.
 * finish with retryable set moves to Interrupted and arms the single-shot retry timer from
 * retryDelaysMs; its timeout calls resume only while the state is still Interrupted.
 */
#include "transfer.h"

#include "file_size_utils.h"
#include "http_download.h"

#include <QDir>
#include <algorithm>
#include <cmath>

namespace tolvane {

Transfer::Transfer(QObject* parent)
    : QObject(parent)
{
    speedTimer_.setInterval(500);
    connect(&speedTimer_, &QTimer::timeout, this, [this] {
        const qint64 delta = receivedCount_ - lastCount_;
        lastCount_ = receivedCount_;
        // The timer ticks every 500 ms, so bytes per tick times two gives bytes per second: 300000
        // bytes in one tick shows as 600000.
        speed_ = delta * 2;
        speedText_ = FileSizeUtils::getFileSize(speed_).value_or(QString());
        Q_EMIT changed();
    });
    retryTimer_.setSingleShot(true);
    connect(&retryTimer_, &QTimer::timeout, this, [this] {
        // A cancel or a manual press may have left Interrupted before this single shot fires; then
        // nothing resumes.
        if (state_ == State::Interrupted)
            resume();
    });
}

bool Transfer::download(const QString& folder)
{
    if (refuseRepeat())
        return false;
    if (state_ == State::Interrupted) {
        // Stopped first so that a pending automatic retry cannot start a second resume after this
        // one.
        retryTimer_.stop();
        resume();
        return true;
    }
    return startDownload(folder);
}

void Transfer::resetCounts()
{
    retryTimer_.stop();
    attempts_ = 0;
    verified_ = false;
    receivedCount_ = lastCount_ = speed_ = total_ = bodyBytes_ = 0;
    progress_ = 0.0;
    speedText_ = QStringLiteral("0");
    lastError_.clear();
}

void Transfer::beginAttempt()
{
    ++attempts_;
    state_ = State::Downloading;
    computeNetSpeed();
    Q_EMIT changed();
}

Transfer::~Transfer()
{
    cancel();
}

void Transfer::computeNetSpeed()
{
    // The baseline is the current count, so the first tick measures only bytes received from now
    // on, not those kept from an earlier attempt.
    lastCount_ = receivedCount_;
    speedTimer_.start();
}

void Transfer::cancel()
{
    // Read before finish() below, which changes the state to Failed.
    const bool interrupted = state_ == State::Interrupted;
    retryTimer_.stop();
    client_.abort(QStringLiteral("cancelled"));
    speedTimer_.stop();
    // A directory waiting for more parts has no request on the wire to report the end.
    if (state_ == State::Downloading || interrupted)
        finish(false, QStringLiteral("cancelled"));
    // Only an interrupted download's kept partial files are removed here.
    if (interrupted)
        dropPartial();
}

bool Transfer::refuseRepeat()
{
    if (state_ == State::Downloading) {
        Q_EMIT toast(tr("已经在下载中了哦"));
        return true;
    }
    return false;
}

void Transfer::setReceived(qint64 received, qint64 total)
{
    // The largest double below 1.0, so a full count (100 of 100) still shows just under complete
    // until finish(true) sets 1.0.
    static const double belowOne = std::nextafter(1.0, 0.0);
    receivedCount_ = received;
    total_ = total;
    if (total > 0)
        progress_ = std::min(static_cast<double>(received) / static_cast<double>(total), belowOne);
    Q_EMIT changed();
}

void Transfer::finish(bool ok, const QString& error, bool retryable)
{
    speedTimer_.stop();
    speed_ = 0;
    if (!ok && retryable) {
        state_ = State::Interrupted;
        lastError_ = error;
        // attempts_ counts from 1, so beginAttempt must have run first: the first failure waits
        // retryDelaysMs[0] = 1000 ms. A sixth failure finds 6 > 5 entries, so retry is -1, no
        // timer starts, and finished(false) ends the download.
        const int retry = attempts_ <= int(std::size(retryDelaysMs)) ? retryDelaysMs[attempts_ - 1] : -1;
        if (retry >= 0)
            retryTimer_.start(retry);
        Q_EMIT changed();
        Q_EMIT interrupted(error, attempts_, retry);
        if (retry < 0)
            Q_EMIT finished(false, error);
        return;
    }
    if (ok) {
        state_ = State::Done;
        // An empty file or directory has nothing to count, yet it is complete.
        progress_ = 1.0;
    } else {
        state_ = State::Failed;
        lastError_ = error;
    }
    Q_EMIT changed();
    Q_EMIT finished(ok, error);
}

HttpDownload* Transfer::newDownload(const QUrl& url, const QString& savePath, const QByteArray& resumeValidator)
{
    // The entry is the parent, so the download object is deleted with it at the latest.
    return new HttpDownload(url, savePath, this, resumeValidator);
}

} // namespace tolvane
