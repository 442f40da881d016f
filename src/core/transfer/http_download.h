#pragma once

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QUrl>

namespace tolvane {

class HttpClient;

// One GET streamed into a file on an HttpClient: the file (and its folders) is made when
// the download's turn comes, progress follows every chunk, only 2xx is accepted, and on
// any failure or cancellation the partial file is removed. finished() comes exactly once.
class HttpDownload final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpDownload)

public:
    HttpDownload(QUrl url, QString savePath, QObject* parent = nullptr);
    ~HttpDownload() override;

    // Queues the request on client; downloads on one client are answered in queue order.
    void start(HttpClient* client);
    // Stops the transfer; finished(false, "cancelled") follows at once and the partial file is gone.
    void cancel();

    QUrl url() const { return url_; }
    QString savePath() const { return savePath_; }
    bool isDone() const { return done_; }

Q_SIGNALS:
    // total is -1 when the server sent no length.
    void progress(qint64 received, qint64 total);
    void finished(bool ok, const QString& error);

private:
    friend class HttpClient;
    friend class HttpResponseParser;

    // Its turn has come: the file is created, empty, before its answer is read.
    bool open(QString* error);
    // A 2xx head arrived.
    bool accept(qint64 total, QString* error);
    bool write(const char* data, qsizetype size, QString* error);
    void reportProgress();
    void complete();
    void fail(const QString& error);

    QPointer<HttpClient> client_;
    QUrl url_;
    QString savePath_;
    QFile file_;
    qint64 received_ = 0;
    qint64 reported_ = -1;
    qint64 total_ = -1;
    bool opened_ = false;
    bool done_ = false;
};

} // namespace tolvane
