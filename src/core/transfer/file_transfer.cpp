#include "file_transfer.h"

#include "http_download.h"
#include "logging.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>
#include <sys/stat.h>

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

qint64 FileTransfer::maxSizeOf(const QString& sizeText)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d{1,15}(?:\\.\\d{1,6})?)\\s*(Byte|K|MB|GB)\\s*$"));
    const QRegularExpressionMatch match = pattern.match(sizeText);
    if (!match.hasMatch())
        return -1;
    const QString unit = match.captured(2);
    if (unit == u"Byte")
        return match.captured(1).contains(u'.') ? -1 : match.captured(1).toLongLong();
    const double scale = unit == u"K" ? 1024.0 : unit == u"MB" ? 1024.0 * 1024 : 1024.0 * 1024 * 1024;
    // Shown to the hundredth, rounded half away from zero: up to half a hundredth more.
    return qint64(std::ceil((match.captured(1).toDouble() + 0.005) * scale)) + 1;
}

void FileTransfer::resume()
{
    // Without a validator the server cannot be asked for the rest: start over.
    if (validator_.isEmpty())
        dropPartial();
    fetch();
}

void FileTransfer::dropPartial()
{
    // Only a regular file: whatever else has that name now is not ours.
    const QByteArray part = QFile::encodeName(HttpDownload::partPathFor(target_));
    struct stat info {};
    if (::lstat(part.constData(), &info) == 0 && S_ISREG(info.st_mode))
        QFile::remove(QString::fromLocal8Bit(part));
}

void FileTransfer::fetch()
{
    beginAttempt();
    HttpDownload* download = newDownload(requestUrl_, target_, validator_);
    download->setMaxSize(maxSize_);
    connect(download, &HttpDownload::progress, this, &FileTransfer::setReceived);
    connect(download, &HttpDownload::finished, this, [this, download](bool ok, const QString& error) {
        download->deleteLater();
        addBodyBytes(download->bodyBytes());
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
