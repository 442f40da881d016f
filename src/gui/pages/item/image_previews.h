#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QUrl>
#include <list>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace tolvane::gui {

// The pictures of image items, fetched over HTTP and decoded off the event loop at the
// size they are shown. A peer can name any file, so only files announced as small are
// fetched, a body that grows past the limit is dropped, and decoding never allocates
// more than the shown size needs. Kept for the most recently used few.
class ImagePreviews final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImagePreviews)

public:
    static constexpr qint64 maxBytes = 20 * 1024 * 1024;
    static constexpr int keep = 64;

    enum class State { Loading, Ready, Failed };

    // Pictures are decoded to at most `box` device pixels.
    explicit ImagePreviews(QSize box, QObject* parent = nullptr);
    ~ImagePreviews() override;

    // The picture for url, starting its fetch on first request; none while loading or
    // after a failure.
    std::optional<QImage> image(const QUrl& url);
    // Loading also for an address never asked for.
    State state(const QUrl& url) const;
    // The decoded picture's size, without starting a fetch; invalid unless ready.
    QSize readySize(const QUrl& url) const;

    // Bytes announced by a size text such as "1.5MB", "320K" or "12Byte"; none when
    // the text says nothing readable.
    static std::optional<qint64> announcedBytes(const QString& sizeText);
    // Whether a file of that announced size may be previewed.
    static bool previewable(const QString& sizeText);

Q_SIGNALS:
    void changed(const QUrl& url);

private:
    struct Entry {
        State state = State::Loading;
        QImage image;
        std::list<QUrl>::iterator used;
    };

    void fetch(const QUrl& url);
    void finished(const QUrl& url, QNetworkReply* reply);
    void decoded(const QUrl& url, const QImage& image);
    void touch(Entry& entry);
    void trim();

    QSize box_;
    QNetworkAccessManager* network_;
    QHash<QUrl, Entry> entries_;
    std::list<QUrl> recent_; // front: most recently used
    std::shared_ptr<bool> alive_;
};

} // namespace tolvane::gui
