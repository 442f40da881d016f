#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace tolvane::gui {

// Fetches one picture over HTTP and decodes it off the event loop. The URL comes from a
// peer, so both steps are bounded: a body over maxBytes is refused (by its announced
// length, or as soon as that many bytes have arrived) and a picture larger than
// maxPixels is decoded scaled down, keeping its shape.
class ImageLoader final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImageLoader)

public:
    static constexpr qint64 defaultMaxBytes = 64LL * 1024 * 1024;
    static constexpr qint64 defaultMaxPixels = 40LL * 1000 * 1000;

    explicit ImageLoader(QObject* parent = nullptr);
    ~ImageLoader() override;

    void setMaxBytes(qint64 bytes) { maxBytes_ = bytes; }
    // Starts loading; a load still running is dropped. Only http and https are fetched.
    void load(const QUrl& url);

    // Decodes picture bytes within the pixel bound; an error text when it cannot.
    struct Decoded {
        QImage image;
        QString error;
    };
    static Decoded decode(const QByteArray& bytes, qint64 maxPixels = defaultMaxPixels);

Q_SIGNALS:
    void loaded(const QImage& image);
    // error is a sentence for a person.
    void failed(const QString& error);

private:
    void fail(const QString& error);
    void finished();

    QNetworkAccessManager* manager_;
    QPointer<QNetworkReply> reply_;
    QByteArray body_;
    qint64 maxBytes_ = defaultMaxBytes;
    quint64 generation_ = 0; // tells a decode that finishes after a newer load to keep quiet
};

} // namespace tolvane::gui
