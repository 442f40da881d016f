#pragma once

#include "transfer.h"

namespace tolvane {

// The download of one shared file into a folder, under a free name.
class FileTransfer final : public Transfer {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileTransfer)

public:
    // url: the file's address without the download query, such as
    // http://192.168.1.20:8001/home/me/a b.txt (not percent-encoded).
    explicit FileTransfer(QString url, QObject* parent = nullptr);
    ~FileTransfer() override;

    QString url() const { return url_; }
    // The size text the sender announced ("1.13K"): the download may not grow beyond it.
    void setAnnouncedSize(const QString& sizeText) { maxSize_ = maxSizeOf(sizeText); }

    // The largest byte count a size text can stand for, its rounding included ("1.0K":
    // 1031); -1 for a text that names no size.
    static qint64 maxSizeOf(const QString& sizeText);

    // Downloads url into folder; false when refused (already started, or a name that
    // would leave the folder) with a toast or a failure saying why.
    bool downloadFile(const QString& url, const QString& folder);

    // The first free numbered variant of path: a.txt -> a1.txt, a2.txt, ... (a name whose
    // partial file exists is taken too).
    static QString getSafePath(const QString& path);
    // The address of a file path on a base address, each path segment percent-encoded.
    static QUrl fileUrl(const QString& base, const QString& path);

private:
    bool startDownload(const QString& folder) override;
    void resume() override;
    void dropPartial() override;
    void fetch();

    QString url_;
    QUrl requestUrl_;
    QByteArray validator_; // the server's last-modified, to resume with
    qint64 maxSize_ = -1;
};

} // namespace tolvane
