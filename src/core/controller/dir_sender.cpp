/*
 * Shares one folder as a series of records. walkDir runs on a thread-pool worker, then sendSome
 * registers each file through serve_ and hands one part per entry to send_ in time slices on the
 * event loop, and a timer sends the end mark afterwards. stage_ moves through Idle, Walking,
 * Sending, Pausing and Done; each handler checks it, so a late walk result or timeout after stop()
 * does nothing, and finished is emitted once.
 */
#include "dir_sender.h"

#include "chat_controller.h"
#include "logging.h"
#include "model/message_dir_info.h"
#include "platform.h"

#include <QElapsedTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace tolvane {

DirSender::DirSender(QString dirPath, QString name, Serve serve, Send send, QObject* parent)
    : QObject(parent)
    , dirPath_(std::move(dirPath))
    , name_(std::move(name))
    , serve_(std::move(serve))
    , send_(std::move(send))
{
    pause_.setSingleShot(true);
    pause_.setInterval(endMarkDelayMs);
    connect(&pause_, &QTimer::timeout, this, &DirSender::sendEndMark);
    connect(&walk_, &QFutureWatcher<DirWalkResult>::finished, this, &DirSender::walked);
}

DirSender::~DirSender()
{
    // The worker holds its own reference to the flag, so it can still read it after this object is
    // gone.
    cancelled_->store(true);
}

void DirSender::start()
{
    // Only the first call starts a walk.
    if (stage_ != Stage::Idle)
        return;
    stage_ = Stage::Walking;
    // The worker gets copies only: it never touches this object or the window.
    walk_.setFuture(
        QtConcurrent::run([dirPath = dirPath_, cancelled = cancelled_] { return walkDir(dirPath, *cancelled); }));
}

void DirSender::walked()
{
    // If stop() ran during the walk, its result goes unused.
    if (stage_ != Stage::Walking)
        return;
    const DirWalkResult result = walk_.result();
    if (!result.ok()) {
        qCWarning(lcChat).noquote() << "cannot share the folder" << dirPath_ << '-' << result.failedPath
                                    << result.error;
        Q_EMIT failed(result.failedPath, QStringLiteral("cannot list the folder: ") + result.error);
        stop();
        return;
    }
    entries_ = result.entries;
    stage_ = Stage::Sending;
    Q_EMIT listed(entries_);
    sendSome();
}

void DirSender::sendSome()
{
    if (stage_ != Stage::Sending)
        return;
    // Receivers expect forward slashes and no drive letter.
    const bool slashPaths = currentPlatform() == Platform::Windows;
    QElapsedTimer step;
    step.start();
    while (next_ < entries_.size()) {
        // Elapsed time is checked before each entry, so every slice handles at least one; next_
        // keeps the place for the next slice.
        if (step.elapsed() >= stepMs) {
            QTimer::singleShot(0, this, &DirSender::sendSome);
            return;
        }
        const DirWalkEntry& entry = entries_.at(next_++);
        MessageDirPartInfo part;
        part.partOf = name_;
        // serve_ gets the native path; only the announced path is slashed.
        const QString path = slashPaths ? ChatController::slashPath(entry.path) : entry.path;
        switch (entry.kind) {
        case DirWalkEntry::Kind::Folder:
            part.path = path + u'/';
            part.size = 0;
            break;
        case DirWalkEntry::Kind::File:
            try {
                serve_(entry.path);
            } catch (const std::exception& error) {
                // That file's part is missing; the others still go.
                Q_EMIT failed(entry.path, QString::fromUtf8(error.what()));
                // A slot connected to failed may have stopped this sender.
                if (stage_ != Stage::Sending)
                    return;
                continue;
            }
            part.path = path;
            part.size = entry.size;
            break;
        case DirWalkEntry::Kind::Other:
            part.path = path;
            part.size = 0;
            break;
        }
        send_(part);
    }
    entries_ = {};
    stage_ = Stage::Pausing;
    pause_.start();
}

void DirSender::sendEndMark()
{
    if (stage_ != Stage::Pausing)
        return;
    MessageDirPartInfo end;
    end.stat = QStringLiteral("complete");
    end.partOf = name_;
    send_(end);
    stage_ = Stage::Done;
    Q_EMIT finished();
}

void DirSender::windowClosing()
{
    // The pause only spaces the end mark from the parts, so it is cut short; in any other
    // unfinished stage nothing more goes.
    if (stage_ == Stage::Pausing) {
        pause_.stop();
        sendEndMark();
    } else if (stage_ != Stage::Done) {
        stop();
    }
}

void DirSender::stop()
{
    if (stage_ == Stage::Done)
        return;
    // The worker stops at its next check of the flag, and walked() ignores a result that arrives
    // later.
    cancelled_->store(true);
    pause_.stop();
    entries_ = {};
    stage_ = Stage::Done;
    Q_EMIT finished();
}

} // namespace tolvane
