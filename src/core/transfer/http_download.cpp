#include "http_download.h"

#include "logging.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>

namespace tolvane {

HttpDownload::HttpDownload(QNetworkAccessManager* network, QUrl url, QString savePath, QObject* parent)
    : QObject(parent)
    , network_(network)
    , url_(std::move(url))
    , savePath_(std::move(savePath))
{
}

HttpDownload::~HttpDownload()
{
    if (!done_)
        cancel();
}

void HttpDownload::start()
{
    const QFileInfo target(savePath_);
    if (!QDir().mkpath(target.absolutePath())) {
        fail(QStringLiteral("cannot create the folder ") + target.absolutePath());
        return;
    }
    file_.setFileName(savePath_);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fail(file_.errorString());
        return;
    }
    opened_ = true;
    QNetworkRequest request(url_);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    reply_ = network_->get(request);
    // Back-pressure: the network side waits while this much is unread.
    reply_->setReadBufferSize(1 << 20);
    connect(reply_, &QNetworkReply::readyRead, this, &HttpDownload::onReadyRead);
    connect(reply_, &QNetworkReply::finished, this, &HttpDownload::onFinished);
}

void HttpDownload::onReadyRead()
{
    if (done_ || !reply_)
        return;
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299)
        return; // the body of an error answer is never written; finished() reports it
    if (total_ < 0) {
        const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
        total_ = length.isValid() ? length.toLongLong() : -1;
    }
    const QByteArray chunk = reply_->readAll();
    if (chunk.isEmpty())
        return;
    if (file_.write(chunk) != chunk.size()) {
        const QString error = file_.errorString();
        reply_->abort();
        fail(error);
        return;
    }
    received_ += chunk.size();
    Q_EMIT progress(received_, total_);
}

void HttpDownload::onFinished()
{
    if (done_ || !reply_)
        return;
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply_->error() != QNetworkReply::NoError) {
        fail(reply_->errorString());
        return;
    }
    if (status < 200 || status > 299) {
        fail(QStringLiteral("HTTP status %1").arg(status));
        return;
    }
    onReadyRead();
    if (done_)
        return;
    if (total_ >= 0 && received_ != total_) {
        fail(QStringLiteral("connection closed after %1 of %2 bytes").arg(received_).arg(total_));
        return;
    }
    if (!file_.flush()) {
        fail(file_.errorString());
        return;
    }
    file_.close();
    done_ = true;
    reply_->deleteLater();
    if (received_ == 0)
        Q_EMIT progress(0, total_ < 0 ? 0 : total_);
    Q_EMIT finished(true, {});
}

void HttpDownload::cancel()
{
    if (done_)
        return;
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
    }
    fail(QStringLiteral("cancelled"));
}

void HttpDownload::fail(const QString& error)
{
    if (done_)
        return;
    done_ = true;
    if (reply_) {
        reply_->disconnect(this);
        reply_->deleteLater();
    }
    if (file_.isOpen())
        file_.close();
    // Only a file this download opened is removed: a failure before that touched nothing.
    if (opened_ && QFileInfo::exists(savePath_) && !QFile::remove(savePath_))
        qCWarning(lcTransfer).noquote() << "cannot remove the partial file" << savePath_;
    qCDebug(lcTransfer).noquote() << "download of" << url_.toString() << "failed:" << error;
    Q_EMIT finished(false, error);
}

} // namespace tolvane
