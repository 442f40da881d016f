#pragma once

#include <QFile>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUrl>

namespace tolvane {

// One GET streamed into a file: parent folders made first, progress after every chunk,
// only 2xx accepted, and on any failure or cancellation the partial file is removed.
class HttpDownload final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpDownload)

public:
    HttpDownload(QNetworkAccessManager* network, QUrl url, QString savePath, QObject* parent = nullptr);
    ~HttpDownload() override;

    void start();
    // Stops the transfer; finished(false, ...) follows and the partial file is gone.
    void cancel();
    QString savePath() const { return savePath_; }

Q_SIGNALS:
    // total is -1 when the server sent no length.
    void progress(qint64 received, qint64 total);
    void finished(bool ok, const QString& error);

private:
    void onReadyRead();
    void onFinished();
    void fail(const QString& error);

    QNetworkAccessManager* network_;
    QUrl url_;
    QString savePath_;
    QFile file_;
    QPointer<QNetworkReply> reply_;
    qint64 received_ = 0;
    qint64 total_ = -1;
    bool opened_ = false;
    bool done_ = false;
};

} // namespace tolvane
