/*
 * Keeps a small cache of decoded previews keyed by address. image() starts a fetch on a miss, the
 * reply's finished handler hands the body to decode on a worker thread, and decoded() stores the
 * picture as Ready or Failed and emits changed. recent_ holds addresses with the most recent
 * first, and each entry keeps an iterator into it, so touch moves an entry to the front in
 * constant time and trim drops the oldest once more than keep are held. finished and decoded both
 * check that the entry still exists, so a reply or decode that completes after its entry was
 * trimmed is ignored.
 */
#include "image_previews.h"

#include "logging.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QtConcurrent>

namespace tolvane::gui {
namespace {

// Full-size decodes (PNG cannot decode scaled) stop at this many megabytes of pixels.
constexpr int allocationLimitMb = 128;

// Runs on a worker thread. Returns a null QImage when the size cannot be read, when the full-size
// pixels would pass the limit, or when reading fails.
QImage decode(const QByteArray& bytes, QSize box)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(allocationLimitMb);
    const QSize full = reader.size();
    if (!full.isValid() || full.isEmpty())
        return {};
    // At 4 bytes per pixel, an 8000×5000 picture needs 160,000,000 bytes. That is above
    // 128×1024×1024 = 134,217,728, so it is refused before any pixels are read.
    if (qint64(full.width()) * full.height() * 4 > qint64(allocationLimitMb) * 1024 * 1024)
        return {};
    // Pictures larger than the box are read at a size that fits it, keeping their shape: 4000×3000
    // in an 800×800 box reads as 800×600. Smaller pictures are read at their own size.
    if (full.width() > box.width() || full.height() > box.height())
        reader.setScaledSize(full.scaled(box, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        qCDebug(lcGui).noquote() << "preview not decoded:" << reader.errorString();
    return image;
}

} // namespace

ImagePreviews::ImagePreviews(QSize box, QObject* parent)
    : QObject(parent)
    , box_(box)
    , network_(new QNetworkAccessManager(this))
{
    // Redirects are followed except from HTTPS to plain HTTP.
    network_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

ImagePreviews::~ImagePreviews() = default;

std::optional<qint64> ImagePreviews::announcedBytes(const QString& sizeText)
{
    // A number with an optional decimal part, then an optional unit made of letters or 字节, with
    // spaces allowed around both.
    static const QRegularExpression pattern(QStringLiteral(R"(^\s*(\d+(?:\.\d+)?)\s*([A-Za-z字节]*)\s*$)"));
    const QRegularExpressionMatch match = pattern.match(sizeText);
    if (!match.hasMatch())
        return std::nullopt;
    const double number = match.captured(1).toDouble();
    const QString unit = match.captured(2).toLower();
    double factor = 0;
    // The unit is compared lower-cased and counts in powers of 1024: "1.5MB" gives 1.5×1048576 =
    // 1572864 and "320K" gives 327680. Any other unit gives none.
    if (unit.isEmpty() || unit == u"byte" || unit == u"b" || unit == u"字节")
        factor = 1;
    else if (unit == u"k" || unit == u"kb")
        factor = 1024;
    else if (unit == u"m" || unit == u"mb")
        factor = 1024.0 * 1024;
    else if (unit == u"g" || unit == u"gb")
        factor = 1024.0 * 1024 * 1024;
    else
        return std::nullopt;
    // The fractional part of the product is truncated toward zero.
    return qint64(number * factor);
}

bool ImagePreviews::previewable(const QString& sizeText)
{
    const std::optional<qint64> bytes = announcedBytes(sizeText);
    // A size text that cannot be read is never previewable, and a readable one passes only up to
    // maxBytes (20 MiB).
    return bytes && *bytes <= maxBytes;
}

std::optional<QImage> ImagePreviews::image(const QUrl& url)
{
    auto found = entries_.find(url);
    if (found == entries_.end()) {
        // A miss inserts a Loading entry, so later calls for the same address wait for that fetch
        // instead of starting another.
        fetch(url);
        return std::nullopt;
    }
    // Any hit counts as a use, including a loading or failed entry.
    touch(*found);
    if (found->state != State::Ready)
        return std::nullopt;
    return found->image;
}

ImagePreviews::State ImagePreviews::state(const QUrl& url) const
{
    const auto found = entries_.constFind(url);
    return found == entries_.cend() ? State::Loading : found->state;
}

QSize ImagePreviews::readySize(const QUrl& url) const
{
    const auto found = entries_.constFind(url);
    return found == entries_.cend() || found->state != State::Ready ? QSize() : found->image.size();
}

void ImagePreviews::fetch(const QUrl& url)
{
    recent_.push_front(url);
    // The entry stores the iterator to its own node in recent_, which touch relies on.
    entries_.insert(url, Entry{State::Loading, {}, recent_.begin()});
    QNetworkRequest request(url);
    // The transfer is abandoned after 30 seconds without progress.
    request.setTransferTimeout(30'000);
    QNetworkReply* reply = network_->get(request);
    // A body larger than announced is never kept whole.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        // total is -1 when the length is unknown, so then only the received count can trigger the
        // abort. An aborted reply finishes with an error, and the entry becomes Failed.
        if (received > maxBytes || total > maxBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, url, reply] { finished(url, reply); });
    // The new address is at the front, so trimming after the push only evicts older entries.
    trim();
}

void ImagePreviews::finished(const QUrl& url, QNetworkReply* reply)
{
    // deleteLater, because this runs inside the reply's own finished signal.
    reply->deleteLater();
    // An entry trimmed while its request ran is neither refetched nor stored.
    if (!entries_.contains(url))
        return;
    if (reply->error() != QNetworkReply::NoError) {
        qCDebug(lcGui).noquote() << "preview not fetched:" << url.toDisplayString() << reply->errorString();
        decoded(url, {});
        return;
    }
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, url, watcher] {
        watcher->deleteLater();
        decoded(url, watcher->result());
    });
    // The body and the box are handed to the worker. The watcher lives on this object's thread, so
    // decoded runs back there.
    watcher->setFuture(QtConcurrent::run(decode, reply->readAll(), box_));
}

void ImagePreviews::decoded(const QUrl& url, const QImage& image)
{
    auto found = entries_.find(url);
    if (found == entries_.end())
        return;
    // A null image, from a failed fetch or a failed decode, marks the entry Failed, and layout
    // then falls back to the icon row.
    found->state = image.isNull() ? State::Failed : State::Ready;
    found->image = image;
    Q_EMIT changed(url);
}

void ImagePreviews::touch(Entry& entry)
{
    // splice moves the list node without invalidating the iterator held in the entry.
    recent_.splice(recent_.begin(), recent_, entry.used);
}

void ImagePreviews::trim()
{
    // Drops addresses from the least recently used end until keep remain: with keep 64, the 65th
    // distinct address evicts the oldest.
    while (recent_.size() > size_t(keep)) {
        entries_.remove(recent_.back());
        recent_.pop_back();
    }
}

} // namespace tolvane::gui
