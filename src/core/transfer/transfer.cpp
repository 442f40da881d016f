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
        speed_ = delta * 2;
        speedText_ = FileSizeUtils::getFileSize(speed_).value_or(QString());
        Q_EMIT changed();
    });
}

Transfer::~Transfer()
{
    cancel();
}

void Transfer::computeNetSpeed()
{
    lastCount_ = receivedCount_;
    speedTimer_.start();
}

void Transfer::cancel()
{
    client_.abort(QStringLiteral("cancelled"));
    speedTimer_.stop();
    // A directory waiting for more parts has no request on the wire to report the end.
    if (state_ == State::Downloading)
        finish(false, QStringLiteral("cancelled"));
}

bool Transfer::refuseRepeat()
{
    if (state_ == State::Downloading || progress_ != 0.0 || state_ == State::Done) {
        Q_EMIT toast(QStringLiteral("已经在下载中了哦"));
        return true;
    }
    return false;
}

void Transfer::setReceived(qint64 received, qint64 total)
{
    static const double belowOne = std::nextafter(1.0, 0.0);
    receivedCount_ = received;
    total_ = total;
    if (total > 0)
        progress_ = std::min(static_cast<double>(received) / static_cast<double>(total), belowOne);
    Q_EMIT changed();
}

void Transfer::finish(bool ok, const QString& error)
{
    speedTimer_.stop();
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

HttpDownload* Transfer::newDownload(const QUrl& url, const QString& savePath)
{
    return new HttpDownload(url, savePath, this);
}

} // namespace tolvane
