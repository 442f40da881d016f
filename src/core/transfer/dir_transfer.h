#pragma once

#include "transfer.h"

#include <QList>
#include <QRegularExpression>
#include <memory>

namespace tolvane {

class MessageDirInfo;
class SafeFolder;

// The download of a shared directory into a folder of its name. Files are saved one at a
// time in list order on one connection, with the requests for the next few sent ahead.
// The record is the window's live one: parts that arrive while the walk runs are
// fetched in the same run, and the run ends only once the end mark has arrived and every
// announced file is saved. Pressed before any part has arrived, it stays idle until the
// first one comes and then starts by itself.
class DirTransfer final : public Transfer {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DirTransfer)

public:
    DirTransfer(std::shared_ptr<MessageDirInfo> record, QString baseUrl, QObject* parent = nullptr);
    ~DirTransfer() override;

    QString baseUrl() const { return baseUrl_; }
    const MessageDirInfo& record() const { return *record_; }

    bool downloadFile(const QString& baseUrl, const QString& folder);
    // The record gained parts or its end mark (the window calls this for every part).
    void partsChanged();
    void cancel() override;

    // Where a part path lands below the directory's folder: every run ending in the
    // directory name and a slash becomes one slash. None when a peer's path would
    // leave the folder.
    static std::optional<QString> relativePath(const QString& path, const QString& dirName);

Q_SIGNALS:
    // A part that was not downloaded because its path would leave the target folder.
    void partSkipped(const QString& path);

private:
    bool startDownload(const QString& folder) override;
    void resume() override;
    void dropPartial() override;
    void begin();
    void requestMore();
    void fileFinished(HttpDownload* download, bool ok, const QString& error);
    void dropPending();
    void updateProgress(qint64 received);
    static std::optional<QString> relativePath(const QString& path, const QRegularExpression& prefix);

    std::shared_ptr<MessageDirInfo> record_;
    QString baseUrl_;
    QString runBase_;
    QString targetFolder_;
    std::shared_ptr<const SafeFolder> root_; // the folder made for this download, held by its descriptor
    QString targetPrefix_;                   // the cleaned target folder and a slash: every save path starts so
    QRegularExpression prefix_;
    QList<HttpDownload*> pending_; // requested, in list order; the first one is arriving
    qsizetype next_ = 0;
    qsizetype resumeAt_ = -1;    // the part an interrupted run stopped at
    QString resumePath_;         // where that part saves
    QByteArray resumeValidator_; // and the last-modified its partial file came with
    bool armed_ = false;         // pressed before any part: the first part starts the run
    qint64 completedBytes_ = 0;
    int savedFiles_ = 0;    // files saved by this run
    int verifiedFiles_ = 0; // of those, the ones that matched the sender's digest
    qint64 currentReceived_ = 0;
};

} // namespace tolvane
