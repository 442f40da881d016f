#include "file_transfer.h"

#include "http_download.h"
#include "logging.h"

#include <QFileInfo>

namespace tolvane {

FileTransfer::FileTransfer(QString url, QObject* parent)
    : Transfer(parent)
    , url_(std::move(url))
{
}

FileTransfer::~FileTransfer()
{
    cancel();
}

bool FileTransfer::startDownload(const QString& folder)
{
    qCCritical(lcTransfer).noquote() << " -> " + url_;
    return downloadFile(url_, folder);
}

QUrl FileTransfer::fileUrl(const QString& base, const QString& path)
{
    QUrl url(base);
    url.setPath(url.path(QUrl::FullyDecoded) + path, QUrl::DecodedMode);
    return url;
}

bool FileTransfer::downloadFile(const QString& url, const QString& folder)
{
    if (refuseRepeat())
        return false;
    const QString name = url.mid(url.lastIndexOf(u'/') + 1);
    // The name comes from a peer: it must stay a plain name inside the folder.
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'\\')) {
        finish(false, QStringLiteral("refused file name \"%1\"").arg(name));
        return false;
    }
    QString savePath = folder + u'/' + name;
    if (HttpDownload::isTaken(savePath)) {
        savePath = getSafePath(savePath);
        qCDebug(lcTransfer).noquote() << savePath;
    }
    resetCounts();
    target_ = savePath;
    validator_.clear();

    // Split the base address from the path so that blanks, '#' and '?' in the name
    // are encoded rather than read as URL syntax.
    const int schemeEnd = url.indexOf(QStringLiteral("://"));
    const int pathStart = url.indexOf(u'/', schemeEnd < 0 ? 0 : schemeEnd + 3);
    requestUrl_ = pathStart < 0 ? QUrl(url) : fileUrl(url.left(pathStart), url.mid(pathStart));
    requestUrl_.setQuery(QStringLiteral("download=true"));
    fetch();
    return true;
}

void FileTransfer::resume()
{
    fetch();
}

void FileTransfer::dropPartial()
{
    QFile::remove(HttpDownload::partPathFor(target_));
}

void FileTransfer::fetch()
{
    beginAttempt();
    HttpDownload* download = newDownload(requestUrl_, target_, validator_);
    connect(download, &HttpDownload::progress, this, &FileTransfer::setReceived);
    connect(download, &HttpDownload::finished, this, [this, download](bool ok, const QString& error) {
        download->deleteLater();
        if (!download->validator().isEmpty())
            validator_ = download->validator();
        if (ok) {
            target_ = download->savePath();
            verified_ = download->verified();
        }
        finish(ok, error, download->retryable());
    });
    download->start(&client_);
}

QString FileTransfer::getSafePath(const QString& path)
{
    const int slash = path.lastIndexOf(u'/');
    const QString folder = path.left(slash);
    const QString name = path.mid(slash + 1);
    const int dot = name.lastIndexOf(u'.');
    // A name whose only dot leads it (".bashrc") has no extension.
    const bool hasExtension = dot > 0;
    const QString base = hasExtension ? name.left(dot) : name;
    const QString extension = hasExtension ? name.mid(dot) : QString();
    for (int n = 1;; ++n) {
        const QString candidate = folder + u'/' + base + QString::number(n) + extension;
        if (!HttpDownload::isTaken(candidate))
            return candidate;
    }
}

} // namespace tolvane
