/*
 * Fetches one picture over HTTP or HTTPS at a time and decodes it off the GUI thread; each load
 * ends with loaded or failed. A new load or a fail aborts the reply in flight and bumps
 * generation_, so a decode still running for an older load is discarded when it finishes. The body
 * is capped at maxBytes_, checked against the announced length and again as bytes arrive.
 */
#include "image_loader.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QtConcurrent>
#include <cmath>

namespace tolvane::gui {

ImageLoader::ImageLoader(QObject* parent)
    : QObject(parent)
    , manager_(new QNetworkAccessManager(this))
{
    // Pictures come from devices of the local network, never through a proxy.
    manager_->setProxy(QNetworkProxy::NoProxy);
}

ImageLoader::~ImageLoader()
{
    // Aborting finishes the reply at once; its owner, being destroyed too, hears nothing.
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
    }
}

void ImageLoader::load(const QUrl& url)
{
    // Bumped first, so any decode of the previous load no longer matches.
    ++generation_;
    if (reply_) {
        // Disconnected before abort, because abort emits finished at once and would otherwise
        // reach finished().
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
    body_.clear();
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) ||
        url.host().isEmpty()) {
        // Reported after the caller has connected to the signals.
        QMetaObject::invokeMethod(
            this, [this, url] { fail(tr("无法打开这个地址：%1").arg(url.toDisplayString())); }, Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(url);
    // A transfer that receives no data for 30 seconds is aborted and reported through finished.
    request.setTransferTimeout(30'000);
    QNetworkReply* reply = manager_->get(request);
    reply_ = reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // A length over the cap fails before any body is read; when the header is missing,
        // readyRead does the check.
        if (length.isValid() && length.toLongLong() > maxBytes_)
            fail(tr("图片太大，无法显示"));
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        body_ += reply->readAll();
        if (body_.size() > maxBytes_)
            fail(tr("图片太大，无法显示"));
    });
    connect(reply, &QNetworkReply::finished, this, &ImageLoader::finished);
}

void ImageLoader::fail(const QString& error)
{
    ++generation_;
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
    body_.clear();
    Q_EMIT failed(error);
}

void ImageLoader::finished()
{
    QNetworkReply* reply = reply_;
    if (!reply)
        return;
    reply->deleteLater();
    // reply_ is cleared before anything can call fail, so fail does not abort a reply that has
    // already finished.
    reply_ = nullptr;
    body_ += reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A status of 0 with an error means no HTTP answer arrived at all. An error that comes with a
    // status, such as 404, falls through to the status check.
    if (reply->error() != QNetworkReply::NoError && status == 0) {
        fail(tr("图片加载失败：%1").arg(reply->errorString()));
        return;
    }
    if (status < 200 || status > 299) {
        fail(tr("图片加载失败：服务器回答 %1").arg(status));
        return;
    }
    // The body is moved out so the worker owns it, and the generation is captured to compare when
    // the decode returns.
    QByteArray body = std::exchange(body_, {});
    const quint64 generation = generation_;
    auto* watcher = new QFutureWatcher<Decoded>(this);
    connect(watcher, &QFutureWatcher<Decoded>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        // A newer load or fail started meanwhile, so this result is stale and dropped.
        if (generation != generation_)
            return;
        const Decoded decoded = watcher->result();
        if (decoded.image.isNull())
            Q_EMIT failed(decoded.error);
        else
            Q_EMIT loaded(decoded.image);
    });
    // Decoding runs on the global thread pool with decode's default pixel limit.
    watcher->setFuture(QtConcurrent::run([body = std::move(body)] { return decode(body); }));
}

ImageLoader::Decoded ImageLoader::decode(const QByteArray& bytes, qint64 maxPixels)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // An over-limit picture is read scaled so its area falls just under maxPixels, keeping its
    // aspect ratio. When the size is unknown, it is read unscaled.
    if (size.isValid() && qint64(size.width()) * size.height() > maxPixels) {
        const double scale = std::sqrt(double(maxPixels) / (double(size.width()) * size.height()));
        reader.setScaledSize(QSize(std::max(1, int(size.width() * scale)), std::max(1, int(size.height() * scale))));
    }
    QImage image = reader.read();
    if (image.isNull())
        return {{}, tr("无法显示这张图片：%1").arg(reader.errorString())};
    return {std::move(image), {}};
}

} // namespace tolvane::gui
