#include "http_download.h"

#include "http_client.h"
#include "logging.h"

#include <QDir>
#include <QFileInfo>

namespace tolvane {

HttpDownload::HttpDownload(QUrl url, QString savePath, QObject* parent)
    : QObject(parent)
    , url_(std::move(url))
    , savePath_(std::move(savePath))
{
}

HttpDownload::~HttpDownload()
{
    if (!done_)
        cancel();
}

void HttpDownload::start(HttpClient* client)
{
    client_ = client;
    client->enqueue(this);
}

void HttpDownload::cancel()
{
    if (done_)
        return;
    if (client_)
        client_->remove(this);
    fail(QStringLiteral("cancelled"));
}

bool HttpDownload::open(QString* error)
{
    if (opened_)
        return true;
    const QString folder = QFileInfo(savePath_).absolutePath();
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot create the folder ") + folder;
        return false;
    }
    file_.setFileName(savePath_);
    // Unbuffered: each received chunk goes to the kernel in one write, no second copy here.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        *error = QStringLiteral("cannot write %1: %2").arg(savePath_, file_.errorString());
        return false;
    }
    opened_ = true;
    return true;
}

bool HttpDownload::accept(qint64 total, QString* error)
{
    total_ = total;
    return open(error);
}

bool HttpDownload::write(const char* data, qsizetype size, QString* error)
{
    if (file_.write(data, size) != size) {
        *error = QStringLiteral("cannot write %1: %2").arg(savePath_, file_.errorString());
        return false;
    }
    received_ += size;
    return true;
}

void HttpDownload::reportProgress()
{
    if (received_ == reported_)
        return;
    reported_ = received_;
    Q_EMIT progress(received_, total_);
}

void HttpDownload::complete()
{
    if (done_)
        return;
    QString error;
    if (!open(&error)) {
        fail(error);
        return;
    }
    file_.close();
    if (file_.error() != QFileDevice::NoError) {
        fail(QStringLiteral("cannot write %1: %2").arg(savePath_, file_.errorString()));
        return;
    }
    done_ = true;
    client_ = nullptr;
    // An empty body still tells the watchers that all of it (nothing) has arrived.
    if (received_ == 0)
        Q_EMIT progress(0, total_ < 0 ? 0 : total_);
    else
        reportProgress();
    Q_EMIT finished(true, {});
}

void HttpDownload::fail(const QString& error)
{
    if (done_)
        return;
    done_ = true;
    client_ = nullptr;
    if (file_.isOpen())
        file_.close();
    // Only a file this download created is removed: one that never had its turn touched nothing.
    if (opened_ && QFileInfo::exists(savePath_) && !QFile::remove(savePath_))
        qCWarning(lcTransfer).noquote() << "cannot remove the partial file" << savePath_;
    qCDebug(lcTransfer).noquote() << "download of" << url_.toString() << "failed:" << error;
    Q_EMIT finished(false, error);
}

} // namespace tolvane
