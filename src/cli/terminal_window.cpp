#include "terminal_window.h"

#include "discovery/global.h"
#include "file_size_utils.h"
#include "model/message_content_info.h"
#include "model/message_dir_info.h"
#include "model/message_file_info.h"
#include "qr_text.h"
#include "transfer/dir_transfer.h"
#include "transfer/file_transfer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <unistd.h>

namespace tolvane::cli {
namespace {
constexpr int progressIntervalMs = 200;

QString size(qint64 bytes)
{
    return FileSizeUtils::getFileSize(bytes).value_or(QStringLiteral("?"));
}

QString progressBar(double progress)
{
    const int width = 24;
    const int filled = std::clamp(int(progress * width), 0, width);
    return u'[' + QString(filled, u'=') + QString(width - filled, u' ') + u']';
}

std::string utf8(const QString& text)
{
    return text.toStdString();
}
} // namespace

TerminalWindow::TerminalWindow(ChatController* controller, TerminalOptions options, QObject* parent)
    : QObject(parent)
    , controller_(controller)
    , options_(std::move(options))
    , out_(stdout)
{
    tty_ = ::isatty(STDOUT_FILENO) != 0;
    connect(controller_, &ChatController::entryAdded, this, &TerminalWindow::onEntryAdded);
    connect(controller_, &ChatController::entryReplaced, this, &TerminalWindow::onEntryReplaced);
    connect(controller_, &ChatController::shareFailed, this, [this](const QString& path, const QString& why) {
        if (options_.json)
            emitJson({{"event", "shareFailed"}, {"path", utf8(path)}, {"error", utf8(why)}});
        else
            error(QStringLiteral("cannot share %1: %2").arg(path, why));
    });
    connect(controller_, &ChatController::opened, this, [this](bool connected) {
        if (options_.json)
            emitJson(
                {{"event", "opened"}, {"connected", connected}, {"address", utf8(controller_->chatServerAddress())}});
        if (connected && !options_.sendPaths.isEmpty())
            send(options_.sendPaths);
    });
}

void TerminalWindow::announceStartup(const StartupReport& report)
{
    if (options_.json) {
        Json addresses = Json::array();
        for (const QString& address : report.fileSystemAddresses)
            addresses.push_back(utf8(address));
        emitJson({{"event", "fileSystemServer"},
                  {"running", report.fileSystemServer},
                  {"root", utf8(report.fileSystemRoot)},
                  {"addresses", addresses}});
        return;
    }
    if (!report.fileSystemServer) {
        line(QStringLiteral("The file-system server is off."));
        return;
    }
    line(QStringLiteral("Anyone on this network can browse and download everything below %1 at:")
             .arg(report.fileSystemRoot));
    for (const QString& address : report.fileSystemAddresses)
        line(QStringLiteral("  ") + address);
    if (report.fileSystemAddresses.isEmpty())
        line(QStringLiteral("  (no network address yet: only this device can reach it)"));
    line(QStringLiteral("(start with --no-fs-server to keep it closed)"));
}

void TerminalWindow::start()
{
    // Windows announced by other devices on this network, while this one is not open.
    connect(&Global::instance(), &Global::joinPromptRequested, this,
            [this](const QString& address, const QString& windowId) {
                const QString url = Global::chatServerAddress(address);
                if (options_.json)
                    emitJson({{"event", "announced"}, {"windowId", utf8(windowId)}, {"address", utf8(url)}});
                else
                    line(QStringLiteral("A window %1 was opened nearby: tolvane join %2").arg(windowId, url));
            });
    if (!options_.json)
        line(QStringLiteral(
            "Type a text and press Enter to send it. /send PATH..., /get N [DIR], /get all [DIR], /quit"));
    input_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(input_, &QSocketNotifier::activated, this, &TerminalWindow::readInput);
    controller_->initChat();
}

void TerminalWindow::readInput()
{
    char buffer[4096];
    const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (count <= 0) {
        // End of input: a script may just keep the window open and serving.
        input_->setEnabled(false);
        if (!inputBuffer_.isEmpty())
            handleLine(QString::fromUtf8(std::exchange(inputBuffer_, {})));
        return;
    }
    inputBuffer_.append(buffer, count);
    qsizetype newline;
    while ((newline = inputBuffer_.indexOf('\n')) >= 0) {
        QByteArray raw = inputBuffer_.left(newline);
        inputBuffer_.remove(0, newline + 1);
        if (raw.endsWith('\r'))
            raw.chop(1);
        handleLine(QString::fromUtf8(raw));
    }
}

void TerminalWindow::handleLine(const QString& text)
{
    if (text.startsWith(u'/') && !text.startsWith(QStringLiteral("//"))) {
        QStringList words = QProcess::splitCommand(text);
        const QString command = words.isEmpty() ? QString() : words.takeFirst();
        if (command == u"/quit") {
            QCoreApplication::quit();
        } else if (command == u"/send") {
            if (words.isEmpty())
                error(QStringLiteral("usage: /send PATH..."));
            else
                send(words);
        } else if (command == u"/get") {
            get(words);
        } else if (command == u"/help") {
            line(QStringLiteral("/send PATH...   share files and folders (quote paths with blanks)\n"
                                "/get N [DIR]    download entry N into DIR (default: this folder)\n"
                                "/get all [DIR]  download every received file and folder\n"
                                "/quit           close the window\n"
                                "//text          send a text that starts with a slash"));
        } else {
            error(QStringLiteral("unknown command %1 (try /help)").arg(command));
        }
        return;
    }
    controller_->inputBox = text.startsWith(QStringLiteral("//")) ? text.mid(1) : text;
    controller_->sendTextMsg();
}

void TerminalWindow::send(const QStringList& paths)
{
    QStringList files;
    auto flushFiles = [&] {
        if (!files.isEmpty())
            controller_->sendFileForDesktop(std::exchange(files, {}));
    };
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            flushFiles();
            controller_->sendDir(info.absoluteFilePath());
        } else if (info.isFile()) {
            files.append(info.absoluteFilePath());
        } else {
            error(QStringLiteral("no such file or folder: %1").arg(path));
        }
    }
    flushFiles();
}

void TerminalWindow::get(const QStringList& arguments)
{
    if (arguments.isEmpty() || arguments.size() > 2) {
        error(QStringLiteral("usage: /get N [DIR] or /get all [DIR]"));
        return;
    }
    const QString folder = QDir(arguments.value(1, QStringLiteral("."))).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        error(QStringLiteral("no such folder: %1").arg(folder));
        return;
    }
    if (arguments.first() == u"all") {
        const auto& items = controller_->messageItems();
        for (int i = 0; i < items.size(); ++i) {
            if (items.at(i).transfer && items.at(i).transfer->state() == Transfer::State::Idle)
                download(i, folder);
        }
        return;
    }
    bool ok = false;
    const int index = arguments.first().toInt(&ok);
    if (!ok || index < 0 || index >= controller_->messageItems().size()) {
        error(QStringLiteral("no entry %1").arg(arguments.first()));
        return;
    }
    if (!controller_->messageItems().at(index).transfer) {
        error(QStringLiteral("entry %1 is not a received file or folder").arg(index));
        return;
    }
    download(index, folder);
}

bool TerminalWindow::download(int index, const QString& folder)
{
    watch(index);
    return controller_->messageItems().at(index).transfer->downloadAction(folder);
}

void TerminalWindow::watch(int index)
{
    if (watched_.contains(index))
        return;
    watched_.insert(index);
    Transfer* transfer = controller_->messageItems().at(index).transfer.get();
    connect(transfer, &Transfer::changed, this, [this, index] { printProgress(index, false); });
    connect(transfer, &Transfer::toast, this, [this, index](const QString& text) {
        if (options_.json)
            emitJson({{"event", "toast"}, {"index", index}, {"text", utf8(text)}});
        else
            line(QStringLiteral("[%1] %2").arg(index).arg(text));
    });
    connect(transfer, &Transfer::finished, this, [this, index, transfer](bool ok, const QString& why) {
        printProgress(index, true);
        if (options_.json) {
            emitJson({{"event", "download"},
                      {"index", index},
                      {"ok", ok},
                      {"path", utf8(transfer->target())},
                      {"error", utf8(why)}});
        } else {
            line(ok ? QStringLiteral("[%1] saved to %2").arg(index).arg(transfer->target())
                    : QStringLiteral("[%1] download failed: %2").arg(index).arg(why));
        }
    });
    if (auto* dir = qobject_cast<DirTransfer*>(transfer)) {
        connect(dir, &DirTransfer::partSkipped, this, [this, index](const QString& path) {
            if (options_.json)
                emitJson({{"event", "skipped"}, {"index", index}, {"path", utf8(path)}});
            else
                error(QStringLiteral("[%1] skipped %2: it would land outside the folder").arg(index).arg(path));
        });
    }
}

void TerminalWindow::printProgress(int index, bool final)
{
    QElapsedTimer& last = lastProgress_[index];
    if (!final && last.isValid() && last.elapsed() < progressIntervalMs)
        return;
    last.start();
    const Transfer* transfer = controller_->messageItems().at(index).transfer.get();
    if (options_.json) {
        emitJson({{"event", "progress"},
                  {"index", index},
                  {"received", transfer->receivedCount()},
                  {"progress", transfer->progress()},
                  {"speed", utf8(transfer->speedText())}});
        return;
    }
    const MessageEntry& entry = controller_->messageItems().at(index);
    QString total;
    if (auto* file = dynamic_cast<const MessageFileInfo*>(entry.message.get()))
        total = file->fileSize.value_or(QString());
    else if (auto* dir = dynamic_cast<const MessageDirInfo*>(entry.message.get()))
        total = size(dir->fullSize.value_or(0));
    const QString speed =
        transfer->progress() >= 1.0 ? QStringLiteral("✓") : transfer->speedText() + QStringLiteral("/s");
    const QString text = QStringLiteral("[%1] %2 %3% %4 %5/%6")
                             .arg(index)
                             .arg(progressBar(transfer->progress()))
                             .arg(int(transfer->progress() * 100), 3)
                             .arg(speed, size(transfer->receivedCount()), total);
    if (tty_) {
        out_ << '\r' << text << "\x1b[K";
        if (final)
            out_ << '\n';
        out_.flush();
    } else if (final || transfer->state() == Transfer::State::Downloading) {
        line(text);
    }
}

QString TerminalWindow::describe(const MessageEntry& entry)
{
    const MessageBaseInfo* message = entry.message.get();
    const QString who = entry.sendByUser ? QStringLiteral("me: ") : QString();
    if (auto* tip = dynamic_cast<const MessageTipInfo*>(message))
        return QStringLiteral("-- %1 --").arg(tip->content.value_or(QString()));
    if (auto* qr = dynamic_cast<const MessageQrInfo*>(message))
        return u'\n' + qrText(qr->content.value_or(QString())) + qr->content.value_or(QString());
    if (auto* text = dynamic_cast<const MessageContentInfo*>(message))
        return who + text->content.value_or(QString());
    if (auto* file = dynamic_cast<const MessageFileInfo*>(message)) {
        return who + QStringLiteral("file \"%1\" %2%3")
                         .arg(file->fileName.value_or(QString()), file->fileSize.value_or(QString()),
                              entry.transfer ? QStringLiteral("  (/get N [DIR] to download)") : QString());
    }
    if (auto* dir = dynamic_cast<const MessageDirInfo*>(message)) {
        return who + QStringLiteral("folder \"%1\" %2 in %3 parts%4")
                         .arg(dir->dirName.value_or(QString()), size(dir->fullSize.value_or(0)))
                         .arg(dir->paths.size())
                         .arg(dir->canDownload ? QStringLiteral(", complete") : QString());
    }
    return {};
}

void TerminalWindow::onEntryAdded(int index)
{
    const MessageEntry& entry = controller_->messageItems().at(index);
    if (options_.json) {
        emitJson({{"event", "entry"},
                  {"index", index},
                  {"sendByUser", entry.sendByUser},
                  {"message", entry.message->toJson()}});
    } else {
        line(QStringLiteral("[%1] %2").arg(index).arg(describe(entry)));
    }
    if (entry.transfer && !options_.getAllFolder.isEmpty() && dynamic_cast<MessageFileInfo*>(entry.message.get()))
        download(index, options_.getAllFolder);
}

// A directory grows with every part; the terminal tells only when it is complete, while
// scripts get every step.
void TerminalWindow::onEntryReplaced(int index)
{
    const MessageEntry& entry = controller_->messageItems().at(index);
    const auto* dir = dynamic_cast<const MessageDirInfo*>(entry.message.get());
    if (options_.json) {
        Json object = {{"event", "updated"}, {"index", index}, {"message", entry.message->toJson()}};
        if (dir)
            object["parts"] = dir->paths.size();
        emitJson(object);
    }
    if (!dir || !dir->canDownload || announcedComplete_.contains(index))
        return;
    announcedComplete_.insert(index);
    if (!options_.json)
        line(QStringLiteral("[%1] %2").arg(index).arg(describe(entry)));
    if (entry.transfer && !options_.getAllFolder.isEmpty() && entry.transfer->state() == Transfer::State::Idle)
        download(index, options_.getAllFolder);
}

void TerminalWindow::emitJson(const Json& object)
{
    out_ << QString::fromUtf8(json::dump(object)) << '\n';
    out_.flush();
}

void TerminalWindow::line(const QString& text)
{
    out_ << text << '\n';
    out_.flush();
}

void TerminalWindow::error(const QString& text)
{
    if (options_.json) {
        emitJson({{"event", "error"}, {"text", utf8(text)}});
        return;
    }
    QTextStream(stderr) << text << '\n';
}

} // namespace tolvane::cli
