#include "dir_transfer.h"

#include "file_transfer.h"
#include "http_download.h"
#include "logging.h"
#include "model/message_dir_info.h"
#include "safe_folder.h"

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
        Q_EMIT toast(tr("发生异常：%1").arg(tr("不接受的文件夹名“%1”").arg(name)));
        return false;
    }
    // Never into a folder that is already there: the person's own files in it stay theirs.
    // A dangling link takes a name too.
    QString error;
    const std::shared_ptr<SafeFolder> parent = SafeFolder::open(folder, &error);
    if (!parent) {
        Q_EMIT toast(tr("发生异常：%1").arg(error));
        return false;
    }
    QString folderName = name;
    for (int n = 1; SafeFolder::existsAt(parent->fd(), QFile::encodeName(folderName)); ++n)
        folderName = name + QString::number(n);
    std::shared_ptr<SafeFolder> root = SafeFolder::makeNew(*parent, folderName, &error);
    if (!root) {
        Q_EMIT toast(tr("发生异常：%1").arg(error));
        return false;
    }
    root_ = std::move(root);
    targetFolder_ = root_->path();
    resetCounts();
    target_ = targetFolder_;
    targetPrefix_ = QDir::cleanPath(targetFolder_) + u'/';
    prefix_ = prefixPattern(name);
    runBase_ = baseUrl;
    resumeAt_ = -1;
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
    savedFiles_ = verifiedFiles_ = 0;
    currentReceived_ = 0;
    beginAttempt();
    requestMore();
}

// Goes on at the file where the run stopped; the files before it are saved already.
void DirTransfer::resume()
{
    // Without a validator the server cannot be asked for the rest: that file starts over.
    if (resumeValidator_.isEmpty())
        dropPartial();
    next_ = resumeAt_ < 0 ? 0 : resumeAt_;
    currentReceived_ = 0;
    beginAttempt();
    requestMore();
}

void DirTransfer::dropPartial()
{
    if (!resumePath_.isEmpty() && root_ && resumePath_.startsWith(targetPrefix_))
        root_->removeFile(HttpDownload::partPathFor(resumePath_).mid(targetPrefix_.size()));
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
        const qsizetype index = next_++;
        const QString path = record_->paths.at(index);
        qCDebug(lcTransfer).noquote() << path;
        const std::optional<QString> relative = relativePath(path, prefix_);
        const QString savePath = relative ? QDir::cleanPath(targetFolder_ + u'/' + *relative) : QString();
        const bool folderPart = path.endsWith(u'/');
        if (!relative || !QString(savePath + u'/').startsWith(targetPrefix_) ||
            (!folderPart && !savePath.startsWith(targetPrefix_))) {
            qCWarning(lcTransfer).noquote() << "skipping a part outside the directory:" << path;
            Q_EMIT partSkipped(path);
            continue;
        }
        const QString below = savePath.mid(targetPrefix_.size());
        if (folderPart) {
            // A folder: made here, so empty ones arrive too.
            QString error;
            if (!root_->openFolder(below, true, &error).valid())
                qCWarning(lcTransfer).noquote() << error;
            continue;
        }
        QUrl url = FileTransfer::fileUrl(runBase_, path);
        url.setQuery(QStringLiteral("download=true"));
        const bool resuming = index == resumeAt_;
        HttpDownload* download = newDownload(url, savePath, resuming ? resumeValidator_ : QByteArray());
        download->setRoot(root_, below);
        download->setMaxSize(index < record_->sizes.size() ? record_->sizes.at(index) : -1);
        download->setProperty("partIndex", index);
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
    if (state_ == State::Downloading && pending_.isEmpty() && next_ == record_->paths.size() && record_->canDownload) {
        verified_ = savedFiles_ > 0 && verifiedFiles_ == savedFiles_;
        finish(true, {});
    }
}

void DirTransfer::fileFinished(HttpDownload* download, bool ok, const QString& error)
{
    pending_.removeOne(download);
    download->deleteLater();
    addBodyBytes(download->bodyBytes());
    if (state_ != State::Downloading)
        return;
    if (!ok) {
        // The walk stops at the first file that fails; the files already saved stay, and
        // after a network failure so does what arrived of this one, to resume from.
        const qsizetype at = download->property("partIndex").toLongLong();
        // An attempt that failed before its answer keeps the validator of the one before.
        if (at != resumeAt_ || !download->validator().isEmpty())
            resumeValidator_ = download->validator();
        resumeAt_ = at;
        resumePath_ = download->savePath();
        if (!download->retryable())
            resumeAt_ = -1;
        dropPending();
        currentReceived_ = 0;
        updateProgress(completedBytes_);
        finish(false, error, download->retryable());
        return;
    }
    completedBytes_ += currentReceived_;
    currentReceived_ = 0;
    ++savedFiles_;
    if (download->verified())
        ++verifiedFiles_;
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
