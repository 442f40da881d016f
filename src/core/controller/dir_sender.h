#pragma once

#include "dir_walk.h"

#include <QFutureWatcher>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>

namespace tolvane {

class MessageBaseInfo;

// The parts of one shared folder after its directory message: the folder is walked on a
// worker, then each entry is registered and announced on the event loop in short steps,
// so that a folder of 100,000 entries never holds up the relay, pings or file serving;
// the end mark follows a second after the last part. A folder that cannot be read
// completely announces nothing.
class DirSender final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DirSender)

public:
    // Registers one file with the shared-file server; throws std::exception when it cannot.
    using Serve = std::function<void(const QString& path)>;
    using Send = std::function<void(const MessageBaseInfo& record)>;

    // name: the directory message's dirName, which every part names in partOf.
    DirSender(QString dirPath, QString name, Serve serve, Send send, QObject* parent = nullptr);
    ~DirSender() override;

    void start();
    // The window is closing and its connection with it. Parts still unsent never go, and
    // neither does the end mark; once every part has gone, the end mark goes at once
    // instead of after the pause. Either way nothing is sent after this call.
    void windowClosing();

    // Entries handled per step are bounded by this much time on the event loop.
    static constexpr int stepMs = 8;
    static constexpr int endMarkDelayMs = 1000;

Q_SIGNALS:
    // The folder was read whole: these are the entries its parts announce.
    void listed(const QList<tolvane::DirWalkEntry>& entries);
    // The folder or one of its files could not be shared.
    void failed(const QString& path, const QString& error);
    // Nothing more will be sent, whether the end mark went or not.
    void finished();

private:
    enum class Stage { Idle, Walking, Sending, Pausing, Done };

    void walked();
    void sendSome();
    void sendEndMark();
    void stop();

    QString dirPath_;
    QString name_;
    Serve serve_;
    Send send_;
    Stage stage_ = Stage::Idle;
    // Shared with the worker, which may outlive this object by the time it takes to notice.
    std::shared_ptr<std::atomic_bool> cancelled_ = std::make_shared<std::atomic_bool>(false);
    QFutureWatcher<DirWalkResult> walk_;
    QList<DirWalkEntry> entries_;
    qsizetype next_ = 0;
    QTimer pause_;
};

} // namespace tolvane
