/*
 * Drives a chat from a terminal. TerminalWindow follows a ChatController's message model and
 * prints each new entry, delivery changes, download progress and notices. These come out as
 * readable lines, or with the json option as one JSON object per line. Input arrives from stdin
 * through a socket notifier: on an interactive terminal a line editor handles keystrokes and echo;
 * otherwise bytes are buffered and split at newlines. Lines starting with "/" are commands whose
 * arguments go through shellWords; anything else is sent as text. attach() must run before
 * start(), because start() and every handler use the controller and model it stores.
 */
#include "terminal_window.h"

#include "app/notice_text.h"
#include "app/services.h"
#include "controller/message_list_model.h"
#include "discovery/global.h"
#include "file_size_utils.h"
#include "printable.h"
#include "qr_text.h"
#include "shell_words.h"
#include "transfer/transfer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <unistd.h>

namespace tolvane::cli {
namespace {
// Minimum gap between two non-final progress prints of the same row.
constexpr int progressIntervalMs = 200;

// Falls back to "?" when the size cannot be formatted.
QString size(qint64 bytes)
{
    return FileSizeUtils::getFileSize(bytes).value_or(QStringLiteral("?"));
}

// Draws 24 cells: progress 0.5 fills 12 of them with "=", and values outside 0..1 are clamped to
// an empty or a full bar.
QString progressBar(double progress)
{
    const int width = 24;
    const int filled = std::clamp(int(progress * width), 0, width);
    return u'[' + QString(filled, u'=') + QString(width - filled, u' ') + u']';
}

// Conversion used for every string placed in JSON output.
std::string utf8(const QString& text)
{
    return text.toStdString();
}
} // namespace

TerminalWindow::TerminalWindow(Services* services, TerminalOptions options, QObject* parent)
    : QObject(parent)
    , services_(services)
    , options_(std::move(options))
    , out_(stdout)
{
    // Chooses whether progress redraws one line in place or prints whole lines.
    tty_ = ::isatty(STDOUT_FILENO) != 0;
    connect(services_, &Services::notice, this, &TerminalWindow::showNotice);
}

void TerminalWindow::attach(ChatController* controller)
{
    controller_ = controller;
    model_ = controller_->model();
    // A batch insert arrives as one signal carrying a range; each of its rows is handled in order.
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        for (int row = first; row <= last; ++row)
            onEntryAdded(row);
    });
    connect(model_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                    onEntryChanged(row);
            });
    connect(controller_, &ChatController::notice, this, &TerminalWindow::showNotice);
    connect(controller_, &ChatController::opened, this, [this](bool connected) {
        if (options_.json)
            emitJson(
                {{"event", "opened"}, {"connected", connected}, {"address", utf8(controller_->chatServerAddress())}});
        // A window that never opened has nothing to show: say so (the notice did) and end.
        if (!connected)
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(1); });
        // Paths given at startup are sent only once the window is connected.
        if (connected && !options_.sendPaths.isEmpty())
            send(options_.sendPaths);
    });
}

// Reads one role of a row; index(row) uses the default column.
QVariant TerminalWindow::value(int row, int role) const
{
    return model_->data(model_->index(row), role);
}

void TerminalWindow::showNotice(const Notice& notice)
{
    if (options_.json) {
        // Scripts written against the earlier events keep their names.
        if (notice.code == u"shareFailed") {
            emitJson({{"event", "shareFailed"}, {"path", utf8(notice.subject)}, {"error", utf8(notice.text)}});
        } else if (notice.code == u"partSkipped") {
            emitJson({{"event", "skipped"}, {"index", notice.entry}, {"path", utf8(notice.subject)}});
        } else if (notice.code == u"transfer") {
            emitJson({{"event", "toast"}, {"index", notice.entry}, {"text", utf8(notice.text)}});
        } else {
            // Every other notice carries its severity and code so scripts can tell notices apart.
            emitJson({{"event", "notice"},
                      {"severity", severityName(notice.severity)},
                      {"code", utf8(notice.code)},
                      {"text", utf8(notice.text)}});
        }
        return;
    }
    // Non-info notices get a "! " mark. Notices tied to an entry print as "[3] ! text"; the others
    // print as "[*] text" or "[!] text".
    const QString mark = notice.severity == Notice::Severity::Info ? QString() : QStringLiteral("! ");
    // NoticeText turns the notice into text, and printable is applied to it before it reaches the
    // terminal.
    const QString text = printable(NoticeText::of(notice));
    if (notice.entry >= 0)
        line(QStringLiteral("[%1] %2%3").arg(notice.entry).arg(mark, text));
    else
        line((mark.isEmpty() ? QStringLiteral("[*] ") : QStringLiteral("[!] ")) + text);
}

// Reports whether the file-system server runs and lists its addresses; JSON mode sends the same
// information as one fileSystemServer event.
void TerminalWindow::announceStartup()
{
    const ServiceState& state = services_->fileSystemServer();
    const QStringList addresses = services_->fileSystemAddresses();
    if (options_.json) {
        Json list = Json::array();
        for (const QString& address : addresses)
            list.push_back(utf8(address));
        emitJson({{"event", "fileSystemServer"},
                  {"running", state.running},
                  {"root", utf8(services_->fileSystemRoot())},
                  {"addresses", list}});
        return;
    }
    if (!state.running) {
        line(tr("文件静态部署已关闭"));
        return;
    }
    line(tr("局域网内的任何人都可以通过以下地址浏览和下载%1下的所有文件：").arg(services_->fileSystemRoot()));
    for (const QString& address : addresses)
        line(QStringLiteral("  ") + address);
    if (addresses.isEmpty())
        line(tr("  （还没有局域网地址：只有本机能打开）"));
    line(tr("（加上 --no-fs-server 启动可以让它保持关闭）"));
}

void TerminalWindow::start()
{
    // An interactive terminal gets the window's own line editing; pipes are read as lines.
    if (!options_.json && ::isatty(STDIN_FILENO) != 0 && tty_) {
        // Raw mode is only tried when stdin and stdout are both terminals and JSON is off.
        // editing_ follows whether the RawTerminal actually became active; if it did not,
        // readInput falls back to line-buffered reading.
        raw_ = std::make_unique<RawTerminal>(STDIN_FILENO);
        editing_ = raw_->active();
    }
    // Windows announced by other devices on this network, while this one is not open.
    connect(&services_->discovery(), &Global::joinPromptRequested, this,
            [this](const QString& address, const QString& windowId) {
                // Turns the announced address into the chat-server address shown in the join hint.
                const QString url = Global::chatServerAddress(address);
                if (options_.json)
                    emitJson({{"event", "announced"}, {"windowId", utf8(windowId)}, {"address", utf8(url)}});
                else
                    line(tr("附近的设备创建了窗口%1：tolvane join %2").arg(windowId, url));
            });
    if (!options_.json)
        line(tr("输入文字后按回车发送。/send 路径...，/get N [文件夹]，/get all [文件夹]，/quit"));
    // The notifier fires whenever stdin is readable; it is parented to this object.
    input_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(input_, &QSocketNotifier::activated, this, &TerminalWindow::readInput);
    controller_->initChat();
}

// Reads at most 4096 bytes per wakeup.
void TerminalWindow::readInput()
{
    char buffer[4096];
    const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // In editing mode the editor consumes raw keystrokes, returns the echo to print, and hands
    // back any lines completed by Enter.
    if (editing_ && count > 0) {
        QByteArray echo;
        const QList<QByteArray> lines = editor_.feed(QByteArrayView(buffer, count), echo);
        out_ << QString::fromUtf8(echo);
        out_.flush();
        for (const QByteArray& typed : lines)
            handleLine(QString::fromUtf8(typed));
        // Ctrl+D on an empty line closes the window, as it ends a shell.
        if (editor_.atEnd())
            QCoreApplication::quit();
        return;
    }
    if (count <= 0) {
        // End of input: a script may just keep the window open and serving.
        input_->setEnabled(false);
        // A final line with no trailing newline is still handled at end of input.
        if (!inputBuffer_.isEmpty())
            handleLine(QString::fromUtf8(std::exchange(inputBuffer_, {})));
        return;
    }
    inputBuffer_.append(buffer, count);
    qsizetype newline;
    // Handles every complete line in the buffer and strips a trailing carriage return so CRLF
    // input works; a partial line waits for more bytes.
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
    // A blank line is no message.
    if (text.trimmed().isEmpty())
        return;
    // "/" starts a command, but "//" escapes it, so "//etc" is sent as the text "/etc" below.
    if (text.startsWith(u'/') && !text.startsWith(QStringLiteral("//"))) {
        // The command is the text up to the first space. The rest is split like shell words, so
        // `/send "a b" c` yields the paths "a b" and c.
        const qsizetype blank = text.indexOf(u' ');
        const QString command = blank < 0 ? text : text.left(blank);
        QString why;
        const std::optional<QStringList> split = shellWords(blank < 0 ? QString() : text.mid(blank + 1), &why);
        if (!split) {
            error(QStringLiteral("%1: %2").arg(command, why));
            return;
        }
        const QStringList words = *split;
        // With line editing on, the command is repeated in the output as a "> " line.
        if (editing_)
            line(QStringLiteral("> ") + text);
        if (command == u"/quit") {
            QCoreApplication::quit();
        } else if (command == u"/send") {
            if (words.isEmpty())
                error(tr("用法：/send 路径..."));
            else
                send(words);
        } else if (command == u"/get") {
            get(words);
        } else if (command == u"/keep") {
            keep(words);
        } else if (command == u"/help") {
            line(tr("/send 路径...         分享文件和文件夹（带空格的路径请加引号）\n"
                    "/get N [文件夹]       把第N条下载到文件夹（默认为当前文件夹）\n"
                    "/get all [文件夹]     下载收到的所有文件和文件夹\n"
                    "/keep N [路径]        窗口关闭时保留上传的第N条，或在路径处另存一份\n"
                    "/quit                 关闭窗口\n"
                    "//文字                发送以斜杠开头的文字"));
        } else {
            error(tr("未知命令%1（输入 /help 查看帮助）").arg(command));
        }
        return;
    }
    // The text is placed in the controller's input box, and sendTextMsg sends it from there.
    controller_->inputBox = text.startsWith(QStringLiteral("//")) ? text.mid(1) : text;
    controller_->sendTextMsg();
}

// Consecutive files are gathered into one sendFileForDesktop call, while each directory goes alone
// through sendDir. Pending files are flushed before a directory so the order of paths is kept: for
// "a dir c" the calls are files [a], dir, then files [c]. Paths that do not exist are reported and
// skipped.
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
            error(tr("没有这个文件或文件夹：%1").arg(path));
        }
    }
    flushFiles();
}

// Accepts N or "all", plus an optional folder that defaults to the current directory.
void TerminalWindow::get(const QStringList& arguments)
{
    if (arguments.isEmpty() || arguments.size() > 2) {
        error(tr("用法：/get N [文件夹] 或 /get all [文件夹]"));
        return;
    }
    const QString folder = QDir(arguments.value(1, QStringLiteral("."))).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        error(tr("没有这个文件夹：%1").arg(folder));
        return;
    }
    if (arguments.first() == u"all") {
        // "all" downloads only rows whose state is Idle.
        for (int row = 0; row < model_->rowCount(); ++row) {
            if (value(row, MessageListModel::StateRole).toInt() == int(Transfer::State::Idle))
                download(row, folder);
        }
        return;
    }
    bool ok = false;
    const int index = arguments.first().toInt(&ok);
    if (!ok || index < 0 || index >= model_->rowCount()) {
        error(tr("没有第%1条").arg(arguments.first()));
        return;
    }
    // A negative state marks a row with nothing to download.
    if (value(index, MessageListModel::StateRole).toInt() < 0) {
        error(tr("第%1条不是收到的文件或文件夹").arg(index));
        return;
    }
    download(index, folder);
}

// Watching starts before the download so the transfer's finished and interrupted signals are
// already connected.
bool TerminalWindow::download(int index, const QString& folder)
{
    watch(index);
    return controller_->download(index, folder);
}

// Connects a row's transfer signals once; watched_ keeps repeated /get calls from printing every
// result more than once.
void TerminalWindow::watch(int index)
{
    if (watched_.contains(index))
        return;
    watched_.insert(index);
    Transfer* transfer = controller_->messageItems().at(index).transfer.get();
    connect(transfer, &Transfer::finished, this, [this, index, transfer](bool ok, const QString& why) {
        // The final progress line is printed first, which ends a line being redrawn in place
        // before the result appears.
        printProgress(index, true);
        const QString target = value(index, MessageListModel::TargetRole).toString();
        if (options_.json) {
            emitJson({{"event", "download"},
                      {"index", index},
                      {"ok", ok},
                      {"path", utf8(target)},
                      {"error", utf8(why)},
                      {"verified", transfer->verified()},
                      {"attempts", transfer->attempts()},
                      {"bodyBytes", transfer->bodyBytes()}});
        } else {
            if (!ok)
                line(tr("[%1] 下载失败：%2").arg(index).arg(printable(why)));
            else if (transfer->verified())
                line(tr("[%1] 已保存到%2（已校验）").arg(index).arg(printable(target)));
            else
                line(tr("[%1] 已保存到%2").arg(index).arg(printable(target)));
        }
    });
    connect(transfer, &Transfer::interrupted, this, [this, index](const QString& why, int attempt, int retryInMs) {
        printProgress(index, true);
        const qint64 received = value(index, MessageListModel::ReceivedRole).toLongLong();
        if (options_.json) {
            emitJson({{"event", "interrupted"},
                      {"index", index},
                      {"received", received},
                      {"attempt", attempt},
                      {"retryInMs", retryInMs},
                      {"error", utf8(why)}});
            return;
        }
        // A non-negative delay means an automatic retry, shown in whole seconds (2500 ms prints as
        // 2). Otherwise the user is told to retry with /get.
        const QString next =
            retryInMs >= 0 ? tr("%1 秒后重试").arg(retryInMs / 1000) : tr("输入 /get %1 重试").arg(index);
        line(tr("[%1] 在%2处中断（第%3次）：%4；%5")
                 .arg(index)
                 .arg(size(received))
                 .arg(attempt)
                 .arg(printable(why), next));
    });
}

// Throttles per row: non-final updates within 200 ms of the last print are dropped, while final
// ones always print and restart the timer.
void TerminalWindow::printProgress(int index, bool final)
{
    // operator[] creates an invalid timer for a new row, so that row's first update always prints.
    QElapsedTimer& last = lastProgress_[index];
    if (!final && last.isValid() && last.elapsed() < progressIntervalMs)
        return;
    last.start();
    const qint64 received = value(index, MessageListModel::ReceivedRole).toLongLong();
    const double progress = value(index, MessageListModel::ProgressRole).toDouble();
    const QString speedText = value(index, MessageListModel::SpeedTextRole).toString();
    if (options_.json) {
        const Transfer* transfer = controller_->messageItems().at(index).transfer.get();
        emitJson({{"event", "progress"},
                  {"index", index},
                  {"received", received},
                  {"total", transfer->totalBytes()},
                  {"progress", progress},
                  {"speed", utf8(speedText)},
                  {"bytesPerSecond", transfer->speed()},
                  {"attempts", transfer->attempts()}});
        return;
    }
    const QString total = value(index, MessageListModel::SizeTextRole).toString();
    // A complete transfer shows a check mark in place of the speed.
    const QString speed = progress >= 1.0 ? QStringLiteral("✓") : speedText + QStringLiteral("/s");
    // The attempt count appears only from the second attempt on.
    const int attempts = value(index, MessageListModel::AttemptsRole).toInt();
    const QString text =
        QStringLiteral("[%1] %2 %3% %4 %5/%6%7")
            .arg(index)
            .arg(progressBar(progress))
            .arg(int(progress * 100), 3)
            .arg(speed, size(received), total, attempts > 1 ? tr("（第%1次）").arg(attempts) : QString());
    const bool downloading = value(index, MessageListModel::StateRole).toInt() == int(Transfer::State::Downloading);
    // On a terminal the line is redrawn in place: "\r" returns to column 0 and ESC[K clears the
    // rest, and a final update adds a newline. Without a terminal, only final updates and those of
    // running downloads are printed, still throttled.
    if (tty_) {
        out_ << '\r' << text << "\x1b[K";
        if (final)
            out_ << '\n';
        out_.flush();
    } else if (final || downloading) {
        line(text);
    }
}

// Without a path, the upload is kept when the window closes. With a path, a copy is saved there,
// and any error text from the controller is reported.
void TerminalWindow::keep(const QStringList& words)
{
    bool ok = false;
    // toInt leaves ok false for a non-number, so "/keep x" prints the usage.
    const int index = words.isEmpty() ? -1 : words.first().toInt(&ok);
    if (!ok || words.size() > 2) {
        error(tr("用法：/keep N [路径]"));
        return;
    }
    // Only rows with an upload path came from a browser.
    if (index < 0 || index >= controller_->messageItems().size() ||
        controller_->messageItems().at(index).uploadPath.isEmpty()) {
        error(tr("第 %1 条不是从浏览器发来的文件").arg(index));
        return;
    }
    if (words.size() == 2) {
        const QString why = controller_->saveUploadAs(index, words.at(1));
        if (!why.isEmpty())
            error(why);
        else
            line(tr("已另存为 %1").arg(printable(words.at(1))));
        return;
    }
    controller_->keepUpload(index);
    line(tr("已保留：窗口关闭后仍在 %1")
             .arg(printable(controller_->messageItems().at(index).uploadPath)));
}

// Builds the readable text of one row from its model roles; directory parts, and any kind not
// listed, give an empty string.
QString TerminalWindow::describe(const MessageListModel& model, int row)
{
    const QModelIndex index = model.index(row);
    const auto role = [&](int r) { return model.data(index, r); };
    const auto side = role(MessageListModel::SideRole).value<MessageListModel::Side>();
    const QString who = side == MessageListModel::Side::Own ? tr("我：") : QString();
    // Everything here may come from a peer: nothing of it reaches the terminal raw.
    const QString text = printable(role(MessageListModel::TextRole).toString(), true);
    const QString name = printable(role(MessageListModel::NameRole).toString());
    const bool downloadable = role(MessageListModel::StateRole).toInt() >= 0;
    switch (role(MessageListModel::KindRole).value<MessageListModel::Kind>()) {
    case MessageListModel::Kind::Tip:
        return QStringLiteral("-- %1 --")
            .arg(printable(NoticeText::ofTip(role(MessageListModel::TextRole).toString()), true));
    case MessageListModel::Kind::Qr:
        // A QR entry starts on a new line so its drawing is not offset by the "[N] " prefix.
        return u'\n' + qrText(role(MessageListModel::TextRole).toString()) + text;
    case MessageListModel::Kind::Text:
        return who + text;
    case MessageListModel::Kind::File: {
        QString upload;
        // UploadedByRole is valid only for browser uploads. Kept uploads show where they stay; the
        // others show how to keep them.
        if (const QVariant by = role(MessageListModel::UploadedByRole); by.isValid()) {
            upload = role(MessageListModel::KeptRole).toBool()
                         ? tr("  （由 %1 从浏览器发来，已保留在 %2）")
                               .arg(printable(by.toString()), printable(role(MessageListModel::UploadPathRole).toString()))
                         : tr("  （由 %1 从浏览器发来，窗口关闭时删除；/keep N 保留）").arg(printable(by.toString()));
        }
        return who
            + (downloadable ? tr("文件“%1” %2  （输入 /get N [文件夹] 下载）") : tr("文件“%1” %2"))
                  .arg(name, printable(role(MessageListModel::SizeTextRole).toString()))
            + upload;
    }
    case MessageListModel::Kind::Directory:
        return who + (role(MessageListModel::CompleteRole).toBool() ? tr("文件夹“%1” %2，共%3部分，已完整")
                                                                    : tr("文件夹“%1” %2，共%3部分"))
                         .arg(name, role(MessageListModel::SizeTextRole).toString())
                         .arg(role(MessageListModel::PartCountRole).toInt());
    case MessageListModel::Kind::DirectoryPart:
        break;
    }
    return {};
}

// Prints or emits the new row and remembers it when its delivery is pending. With getAllFolder
// set, each downloadable file starts downloading at once.
void TerminalWindow::onEntryAdded(int index)
{
    const MessageEntry& entry = controller_->messageItems().at(index);
    if (options_.json) {
        emitJson({{"event", "entry"},
                  {"index", index},
                  {"sendByUser", entry.sendByUser},
                  {"message", entry.message->toJson()}});
        if (!entry.uploadedBy.isEmpty())
            emitJson({{"event", "upload"},
                      {"index", index},
                      {"uploadedBy", entry.uploadedBy.toStdString()},
                      {"path", entry.uploadPath.toStdString()}});
    } else {
        const bool pending =
            value(index, MessageListModel::DeliveryRole).toInt() == int(MessageEntry::Delivery::Pending);
        line(QStringLiteral("[%1] %2%3")
                 .arg(index)
                 .arg(describe(*model_, index), pending ? tr("  （等待连接）") : QString()));
    }
    // Rows still pending are tracked so onEntryChanged can report their delivery exactly once.
    if (entry.delivery == MessageEntry::Delivery::Pending)
        delivery_.insert(index, int(entry.delivery));
    // Directories are not downloaded here; onEntryChanged starts them once they are complete.
    if (!options_.getAllFolder.isEmpty() &&
        value(index, MessageListModel::KindRole).value<MessageListModel::Kind>() == MessageListModel::Kind::File &&
        value(index, MessageListModel::StateRole).toInt() >= 0)
        download(index, options_.getAllFolder);
}

// A row changes as its download runs, and a directory's with every part: the terminal
// prints progress, tells when a directory is complete, and gives scripts every step.
void TerminalWindow::onEntryChanged(int index)
{
    // Delivery is reported on the first change away from the value recorded at insert; the row is
    // then forgotten.
    if (delivery_.contains(index)) {
        const int delivery = value(index, MessageListModel::DeliveryRole).toInt();
        if (delivery != delivery_.value(index)) {
            delivery_.remove(index);
            const bool sent = delivery == int(MessageEntry::Delivery::Sent);
            if (options_.json)
                emitJson({{"event", "delivery"}, {"index", index}, {"sent", sent}});
            else
                line(sent ? tr("[%1] 已发送").arg(index) : tr("[%1] 未送达").arg(index));
        }
    }
    const int state = value(index, MessageListModel::StateRole).toInt();
    // Progress prints only while the row is downloading.
    if (state == int(Transfer::State::Downloading))
        printProgress(index, false);
    if (value(index, MessageListModel::KindRole).value<MessageListModel::Kind>() != MessageListModel::Kind::Directory)
        return;
    const MessageEntry& entry = controller_->messageItems().at(index);
    const int parts = value(index, MessageListModel::PartCountRole).toInt();
    const bool complete = value(index, MessageListModel::CompleteRole).toBool();
    // Progress changes the row too; scripts hear only of new parts and the end mark.
    const int shape = complete ? -parts - 1 : parts;
    if (options_.json && lastShape_.value(index, 0) != shape) {
        lastShape_.insert(index, shape);
        emitJson({{"event", "updated"}, {"index", index}, {"message", entry.message->toJson()}, {"parts", parts}});
    }
    // announcedComplete_ limits the completion line and the automatic download to once per
    // directory.
    if (!complete || announcedComplete_.contains(index))
        return;
    announcedComplete_.insert(index);
    if (!options_.json)
        line(QStringLiteral("[%1] %2").arg(index).arg(describe(*model_, index)));
    // With getAllFolder set, a directory is downloaded once it is complete and still idle.
    if (!options_.getAllFolder.isEmpty() && state == int(Transfer::State::Idle))
        download(index, options_.getAllFolder);
}

// Writes one JSON object per line and flushes, so a script reading stdout gets it at once.
void TerminalWindow::emitJson(const Json& object)
{
    out_ << QString::fromUtf8(json::dump(object)) << '\n';
    out_.flush();
}

void TerminalWindow::line(const QString& text)
{
    // What is being typed moves below the new line instead of being torn by it.
    if (editing_)
        out_ << QString::fromUtf8(editor_.hide());
    out_ << text << '\n';
    if (editing_)
        out_ << QString::fromUtf8(editor_.show());
    out_.flush();
}

// In JSON mode an error becomes an error event rather than a line.
void TerminalWindow::error(const QString& text)
{
    if (options_.json) {
        emitJson({{"event", "error"}, {"text", utf8(text)}});
        return;
    }
    // Where the person is looking: in the conversation, marked.
    line(QStringLiteral("[!] ") + text);
}

} // namespace tolvane::cli
