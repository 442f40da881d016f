#include "dir_transfer.h"

#include "file_transfer.h"
#include "http_download.h"
#include "logging.h"
#include "model/message_dir_info.h"

#include <QDir>

namespace tolvane {
namespace {
QRegularExpression prefixPattern(const QString& dirName)
{
    return QRegularExpression(QStringLiteral(".*?") + QRegularExpression::escape(dirName) + QStringLiteral("/"));
}
} // namespace

DirTransfer::DirTransfer(std::shared_ptr<MessageDirInfo> record, QString baseUrl, QObject* parent)
    : Transfer(parent)
    , record_(std::move(record))
    , baseUrl_(std::move(baseUrl))
{
}

DirTransfer::~DirTransfer()
{
    cancel();
}

bool DirTransfer::startDownload(const QString& folder)
{
    return downloadFile(baseUrl_, folder);
}

std::optional<QString> DirTransfer::relativePath(const QString& path, const QString& dirName)
{
    return relativePath(path, prefixPattern(dirName));
}

std::optional<QString> DirTransfer::relativePath(const QString& path, const QRegularExpression& prefix)
{
    QString relative = path;
    relative.replace(prefix, QStringLiteral("/"));
    if (relative.contains(u'\\'))
        return std::nullopt;
    const QStringList segments = relative.split(u'/');
    if (segments.contains(QStringLiteral("..")))
        return std::nullopt;
    return relative;
}

bool DirTransfer::downloadFile(const QString& baseUrl, const QString& folder)
{
    if (refuseRepeat())
        return false;
    const QString name = record_->dirName.value_or(QString());
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') || name.contains(u'\\')) {
        Q_EMIT toast(QStringLiteral("发生异常：") + QStringLiteral("refused directory name \"%1\"").arg(name));
        return false;
    }
    targetFolder_ = folder + u'/' + name;
    QDir parent(folder);
    if (!QFileInfo(targetFolder_).isDir() && !parent.mkdir(name)) {
        Q_EMIT toast(QStringLiteral("发生异常：") + QStringLiteral("cannot create the folder %1").arg(targetFolder_));
        return false;
    }
    target_ = targetFolder_;
    targetPrefix_ = QDir::cleanPath(targetFolder_) + u'/';
    prefix_ = prefixPattern(name);
    runBase_ = baseUrl;
    armed_ = record_->paths.isEmpty() && !record_->canDownload;
    if (!armed_)
        begin();
    return true;
}

void DirTransfer::begin()
{
    armed_ = false;
    next_ = 0;
    completedBytes_ = 0;
    currentReceived_ = 0;
    state_ = State::Downloading;
    computeNetSpeed();
    requestMore();
}

void DirTransfer::partsChanged()
{
    if (armed_) {
        if (!record_->paths.isEmpty() || record_->canDownload)
            begin();
        return;
    }
    if (state_ != State::Downloading)
        return;
    // fullSize grew with the part.
    updateProgress(completedBytes_ + currentReceived_);
    requestMore();
}

void DirTransfer::cancel()
{
    armed_ = false;
    Transfer::cancel();
}

// Keeps requests for the next known files on the wire while the first one arrives. The
// list may grow meanwhile, so its length is read afresh every time.
void DirTransfer::requestMore()
{
    while (state_ == State::Downloading && pending_.size() < client_.maxInFlight() && next_ < record_->paths.size()) {
        const QString path = record_->paths.at(next_++);
        qCDebug(lcTransfer).noquote() << path;
        if (path.endsWith(u'/'))
            continue;
        const std::optional<QString> relative = relativePath(path, prefix_);
        const QString savePath = relative ? QDir::cleanPath(targetFolder_ + u'/' + *relative) : QString();
        if (!relative || !savePath.startsWith(targetPrefix_)) {
            qCWarning(lcTransfer).noquote() << "skipping a part outside the directory:" << path;
            Q_EMIT partSkipped(path);
            continue;
        }
        QUrl url = FileTransfer::fileUrl(runBase_, path);
        url.setQuery(QStringLiteral("download=true"));
        HttpDownload* download = newDownload(url, savePath);
        pending_.append(download);
        connect(download, &HttpDownload::progress, this, [this](qint64 received, qint64) {
            currentReceived_ = received;
            updateProgress(completedBytes_ + received);
        });
        connect(download, &HttpDownload::finished, this,
                [this, download](bool ok, const QString& error) { fileFinished(download, ok, error); });
        download->start(&client_);
    }
    // Done once the sender has said that no part follows and every known file is saved.
    if (state_ == State::Downloading && pending_.isEmpty() && next_ == record_->paths.size() && record_->canDownload)
        finish(true, {});
}

void DirTransfer::fileFinished(HttpDownload* download, bool ok, const QString& error)
{
    pending_.removeOne(download);
    download->deleteLater();
    if (state_ != State::Downloading)
        return;
    if (!ok) {
        // The walk stops at the first file that fails; the files already saved stay.
        dropPending();
        finish(false, error);
        return;
    }
    completedBytes_ += currentReceived_;
    currentReceived_ = 0;
    requestMore();
}

void DirTransfer::dropPending()
{
    const QList<HttpDownload*> pending = std::exchange(pending_, {});
    for (HttpDownload* download : pending) {
        download->disconnect(this);
        download->cancel();
        download->deleteLater();
    }
}

void DirTransfer::updateProgress(qint64 received)
{
    setReceived(received, record_->fullSize.value_or(0));
}

} // namespace tolvane
