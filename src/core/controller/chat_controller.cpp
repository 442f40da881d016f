/*
 * Drives one chat window: it either starts the local chat server and announces itself, or joins a
 * given server address, then talks over a reconnecting socket. Incoming texts queue in an inbox
 * that is read in timed slices, parsed into message records, and appended to messageItems_.
 * Received files and folders get a transfer, and directory parts update the folder record they
 * name. Own messages are sent and appended at once, marked pending while disconnected, and settled
 * when the socket opens or the window closes. Shares and uploads register routes with the window
 * services; onClose takes them back, cancels transfers and removes unkept uploads.
 */
#include "chat_controller.h"

#include "app/user_prompts.h"
#include "chat_socket.h"
#include "dir_sender.h"
#include "file_size_utils.h"
#include "http/url_path.h"
#include "logging.h"
#include "message_list_model.h"
#include "model/message_content_info.h"
#include "model/message_dir_info.h"
#include "model/message_file_info.h"
#include "model/model_factory.h"
#include "net/ip_string.h"
#include "server/chat_limits.h"
#include "server/upload_sink.h"
#include "transfer/dir_transfer.h"
#include "transfer/file_transfer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <limits>
#include <stdexcept>

namespace tolvane {
namespace {
// Sent by getHistoryMsg after joining; the replay comes back as ordinary texts through onText.
const QString historyRequest = QStringLiteral(R"({"type":"getHistory"})");

QString hostOf(const QString& address)
{
    return QUrl(address).host();
}

// The last piece whose host passes the test against any local address, or none.
std::optional<QString> lastMatching(const QStringList& pieces, const QStringList& locals,
                                    bool (*test)(const QString&, const QString&))
{
    // Later matches overwrite earlier ones, so when several pieces pass, the last one in the field
    // wins.
    std::optional<QString> chosen;
    for (const QString& piece : pieces) {
        const QString host = hostOf(piece);
        qCVerbose(lcChat) << "消息带有的address -> " + host;
        for (const QString& local : locals) {
            if (test(host, local)) {
                qCDebug(lcChat).noquote() << "其中消息的 -> " + host + " 与本地的" + local + " 在同一个局域网";
                chosen = piece;
            }
        }
    }
    return chosen;
}
} // namespace

ChatController::ChatController(ChatOptions options, std::shared_ptr<WindowServices> services, QObject* parent)
    : QObject(parent)
    , options_(std::move(options))
    , services_(std::move(services))
    , model_(nullptr)
{
    // Registered so Notice can be carried by queued signal connections.
    qRegisterMetaType<Notice>();
    model_ = new MessageListModel(this, this);
    // Interval 0: the next inbox slice runs as soon as the event loop has handled what waits, each
    // slice with inboxSliceMs as its budget.
    inboxTimer_.setSingleShot(true);
    inboxTimer_.setInterval(0);
    connect(&inboxTimer_, &QTimer::timeout, this, [this] { readInbox(inboxSliceMs); });
    scrollTimer_.setSingleShot(true);
    scrollTimer_.setInterval(100);
    connect(&scrollTimer_, &QTimer::timeout, this, &ChatController::scrollRequested);
    pulseTimer_.setSingleShot(true);
    // Each timeout emits one pulse and re-arms itself 100 ms later until pulsesLeft_ reaches zero;
    // vibrate sets the count.
    connect(&pulseTimer_, &QTimer::timeout, this, [this] {
        Q_EMIT vibrateRequested();
        if (--pulsesLeft_ > 0)
            pulseTimer_.start(100);
    });
}

ChatController::~ChatController()
{
    // Destruction runs the same teardown as an explicit close; closed_ keeps it to one run.
    if (!closed_)
        onClose();
}

QString ChatController::newWindowId()
{
    // Five hex digits in brackets: bounded(0x100000) gives 0 to 0xFFFFF, padded with zeros, so
    // 0x3a gives "[#0003a]". openUploads takes the five digits, "0003a", as the window's upload
    // folder name.
    return QStringLiteral("[#%1]").arg(QRandomGenerator::global()->bounded(0x100000), 5, 16, QLatin1Char('0'));
}

void ChatController::initChat()
{
    services_->disableShowDialog();
    // Read once here; used for the broadcast and for choosing among a peer's addresses in receive,
    // so later interface changes are not seen there.
    localAddresses_ = services_->localAddress();
    // A window already closed makes no server, socket or broadcast.
    if (closed_)
        return;
    // The hosting window starts the chat server, broadcasts, connects to its own server over
    // loopback and opens the upload route; a joining window only connects to the given address.
    if (options_.needCreateChatServer) {
        const QString error = services_->createChatServer();
        if (!error.isEmpty()) {
            // Connecting anyway would show another program's window as this one.
            tell(Notice::Severity::Error, QStringLiteral("chatServer"), error);
            addNotice(tr("加入失败!"));
            Q_EMIT opened(false);
            return;
        }
        windowId_ = newWindowId();
        services_->startSendBoardcast(windowId_ + u' ' + localAddresses_.join(u' '));
        chatServerAddress_ = QStringLiteral("http://127.0.0.1:%1").arg(services_->chatPort());
        openUploads();
    } else {
        chatServerAddress_ = options_.chatServerAddress;
    }

    // The socket reconnects by itself after a loss; initChat only handles the first opening.
    socket_ = new ChatSocket(chatServerAddress_ + QStringLiteral("/chat"), this);
    socket_->setReconnect(true);
    qCVerbose(lcChat) << "chat open";
    connect(socket_, &ChatSocket::opened, this, &ChatController::onSocketOpened);
    connect(socket_, &ChatSocket::closed, this, &ChatController::onSocketLost);
    connect(socket_, &ChatSocket::failed, this, [this](const QString& error) {
        // After the first opening, failures belong to the socket's own reconnection, and losses
        // are reported by onSocketLost.
        if (closed_ || everOpen_)
            return;
        if (options_.retryUntilOpen) {
            qCInfo(lcChat).noquote() << "cannot reach" << chatServerAddress_ << "-" << error << "- trying again";
            QTimer::singleShot(ChatSocket::firstRetryMs, this, [this] {
                if (!closed_)
                    socket_->open();
            });
            return;
        }
        // Read by afterConnect, which finds no connection and reports the join as failed with this
        // reason.
        failReason_ = error;
        // Yield once to the event loop before going on, as a connection callback would.
        QTimer::singleShot(0, this, &ChatController::afterConnect);
    });
    setConnection(Connection::Connecting);
    socket_->open();
}

void ChatController::onSocketOpened()
{
    if (closed_)
        return;
    qCDebug(lcChat) << "chat连接成功";
    setConnection(Connection::Open);
    // The socket sent what waited as soon as it was back.
    settlePending(MessageEntry::Delivery::Sent);
    // The first opening runs afterConnect once, through the event loop; later openings are
    // reconnections and only tell.
    if (!everOpen_) {
        everOpen_ = true;
        QTimer::singleShot(0, this, &ChatController::afterConnect);
    } else {
        tell(Notice::Severity::Info, QStringLiteral("reconnected"), QStringLiteral("connected again"));
    }
}

void ChatController::onSocketLost()
{
    // Losses before the first opening are handled by the failed handler instead.
    if (closed_ || !everOpen_)
        return;
    setConnection(Connection::Lost);
    // The close reason tells a host closing its window apart from a plain network loss; both keep
    // reconnecting.
    const bool windowClosed = socket_->lastCloseReason() == ChatSocket::windowClosedReason;
    tell(Notice::Severity::Warning, QStringLiteral("connectionLost"),
         windowClosed ? QStringLiteral("the window was closed by its host, reconnecting…")
                      : QStringLiteral("connection lost, reconnecting…"));
}

void ChatController::setConnection(Connection connection)
{
    // Emits only on a real change.
    if (connection_ == connection)
        return;
    connection_ = connection;
    Q_EMIT connectionChanged(connection);
}

void ChatController::settlePending(MessageEntry::Delivery delivery)
{
    // Marking as sent waits until the socket holds nothing more to send; Undelivered settles at
    // once. std::exchange empties the list first, so each entry is settled once.
    if (socket_ && delivery == MessageEntry::Delivery::Sent && socket_->pendingCount() > 0)
        return;
    for (int index : std::exchange(pendingEntries_, {})) {
        messageItems_[index].delivery = delivery;
        Q_EMIT entryReplaced(index);
    }
}

void ChatController::afterConnect()
{
    if (closed_)
        return;
    // Reached after the first opening or after a failed one without retry; connected() tells
    // which.
    if (!connected()) {
        setConnection(Connection::Failed);
        addNotice(tr("加入失败!"));
        tell(Notice::Severity::Error, QStringLiteral("joinFailed"),
             QStringLiteral("cannot join %1: %2").arg(chatServerAddress_, failReason_));
        Q_EMIT opened(false);
        return;
    }
    // The host shows the addresses and QR codes to join by; a guest notes which address it joined.
    if (options_.needCreateChatServer)
        sendAddressAndQrCode();
    else
        addNotice(tr("已加入%1").arg(chatServerAddress_));
    // Listening starts only now, so no text lands before the welcome notices.
    listenMessage();
    // History is requested 100 ms after listening starts and opened(true) follows; a window closed
    // meanwhile does neither.
    QTimer::singleShot(100, this, [this] {
        if (closed_)
            return;
        getHistoryMsg();
        Q_EMIT opened(true);
    });
}

void ChatController::listenMessage()
{
    // listening_ keeps the connection single, so each text is handled once.
    if (!socket_ || listening_)
        return;
    qCCritical(lcChat) << "监听";
    listening_ = true;
    connect(socket_, &ChatSocket::textReceived, this, &ChatController::onText);
}

void ChatController::getHistoryMsg()
{
    qCInfo(lcChat) << "获取历史消息";
    if (socket_)
        socket_->send(historyRequest.toUtf8());
}

void ChatController::onText(const QString& text)
{
    // Empty texts and texts arriving after closing are dropped.
    if (text.isEmpty() || closed_)
        return;
    // A burst (a history replay) can bring thousands of texts in one read of the socket:
    // they are read in slices between which the event loop turns.
    inbox_.push_back(text);
    // A timer already running covers every queued text.
    if (!inboxTimer_.isActive())
        inboxTimer_.start();
}

void ChatController::readInbox(int budgetMs)
{
    // receive can reach appendEntry, which drains the inbox with readInbox(-1); this guard makes
    // that nested call return at once, so texts keep their order.
    if (readingInbox_)
        return;
    readingInbox_ = true;
    QElapsedTimer clock;
    clock.start();
    // A negative budget drains everything. Otherwise the budget is checked before each text, so
    // the last text of a slice may run over.
    while (!inbox_.empty() && !closed_ && (budgetMs < 0 || clock.elapsed() < budgetMs)) {
        const QString text = std::move(inbox_.front());
        inbox_.pop_front();
        receive(text);
    }
    readingInbox_ = false;
    // Texts left over get another slice on the next turn of the event loop.
    if (!inbox_.empty() && !closed_)
        inboxTimer_.start();
}

void ChatController::receive(const QString& text)
{
    // Non-object JSON and records the factory rejects are dropped and make no entry.
    const std::optional<Json> object = json::parseObject(text.toUtf8());
    if (!object)
        return;
    std::unique_ptr<MessageBaseInfo> record;
    try {
        record = MessageInfoFactory::fromJson(*object);
    } catch (const std::exception& error) {
        qCWarning(lcChat).noquote() << "dropped a message:" << QString::fromUtf8(error.what());
        return;
    }

    if (auto* part = dynamic_cast<MessageDirPartInfo*>(record.get())) {
        // A part names its folder by dirName; parts for an unknown folder are dropped.
        const QString owner = part->partOf.value_or(QString());
        const auto dir = dirInfos_.value(owner);
        if (!dir)
            return;
        // The part with stat "complete" is the end mark: the folder becomes downloadable and no
        // size is added.
        if (part->stat == u"complete") {
            qCCritical(lcChat) << "完成发送";
            dir->canDownload = true;
        } else {
            const qint64 size = part->size.value_or(0);
            if (size < 0) {
                qCWarning(lcChat).noquote() << "dropped a part of negative size from" << owner;
                return;
            }
            // A sum of peer-given sizes saturates rather than overflowing.
            const qint64 total = dir->fullSize.value_or(0);
            // Example: a total of max−10 plus a size of 20 gives max; a total of 100 plus 20 gives
            // 120.
            dir->fullSize =
                size > std::numeric_limits<qint64>::max() - total ? std::numeric_limits<qint64>::max() : total + size;
            // Only parts with a path are listed for download; a missing size is stored as -1.
            if (part->path) {
                dir->paths.append(*part->path);
                dir->sizes.append(part->size.value_or(-1));
            }
        }
        // The index was recorded when the folder record arrived; a missing or out-of-range index
        // only skips the refresh.
        const int index = dirItemIndex_.value(owner, -1);
        if (index >= 0 && index < messageItems_.size()) {
            // A download of this directory may be waiting for these parts or the end mark.
            if (auto* transfer = qobject_cast<DirTransfer*>(messageItems_.at(index).transfer.get()))
                transfer->partsChanged();
            Q_EMIT entryReplaced(index);
        }
        return;
    }

    std::shared_ptr<Transfer> transfer;
    std::shared_ptr<MessageBaseInfo> message(std::move(record));
    if (auto dir = std::dynamic_pointer_cast<MessageDirInfo>(message)) {
        const QString name = dir->dirName.value_or(QString());
        // A negative announced size starts the sum at 0.
        if (dir->fullSize.value_or(0) < 0)
            dir->fullSize = 0;
        // Keyed by folder name: a second folder with the same name replaces the first in both
        // maps, and later parts go to the newer record.
        dirItemIndex_.insert(name, int(messageItems_.size()));
        dirInfos_.insert(name, dir);
        // The prefix is cut down to one base address at once, so the transfer and later readers
        // see a single address.
        dir->urlPrifix = chooseBaseAddress(dir->urlPrifix.value_or(QString()), localAddresses_, false);
        qCWarning(lcChat).noquote() << "dirItemMap -> " + name + u':' + QString::number(messageItems_.size());
        transfer = std::make_shared<DirTransfer>(dir, *dir->urlPrifix);
    } else if (auto file = std::dynamic_pointer_cast<MessageFileInfo>(message)) {
        // Files take the two-pass choice; the download URL is the chosen base followed by the
        // announced filePath.
        file->url = chooseBaseAddress(file->url.value_or(QString()), localAddresses_, true);
        auto fileTransfer = std::make_shared<FileTransfer>(*file->url + file->filePath.value_or(QString()));
        fileTransfer->setAnnouncedSize(file->fileSize.value_or(QString()));
        transfer = std::move(fileTransfer);
    }
    // Texts and other records get an entry with no transfer.
    appendEntry(std::move(message), false, std::move(transfer));
    scroll();
    vibrate();
}

QString ChatController::chooseBaseAddress(const QString& field, const QStringList& localAddresses, bool twoPartPass)
{
    QString result = field;
    // A field holding one address is used as it is, whatever its host.
    if (!result.contains(u' '))
        return result;
    if (auto chosen = lastMatching(result.split(u' '), localAddresses, IpString::isSameSegment))
        result = *chosen;
    if (twoPartPass && result.contains(u' ')) {
        if (auto chosen = lastMatching(result.split(u' '), localAddresses, IpString::hasTwoPartEqual))
            result = *chosen;
    }
    if (result.contains(u' '))
        result = result.section(u' ', 0, 0);
    return result;
}

QString ChatController::baseAddressList(const QStringList& addresses, quint16 port)
{
    QStringList bases;
    for (const QString& address : addresses)
        bases.append(QStringLiteral("http://%1:%2").arg(address).arg(port));
    return bases.join(u' ');
}

QString ChatController::slashPath(const QString& path)
{
    // Only an uppercase letter and colon at the start are removed: "C:\Users\a.txt" becomes
    // "/Users/a.txt", while "c:\x" becomes "c:/x".
    static const QRegularExpression driveLetter(QStringLiteral("^[A-Z]:"));
    QString result = path;
    result.replace(u'\\', u'/');
    return result.remove(driveLetter);
}

QString ChatController::urlPathOf(const QString& path)
{
    return http::UrlPath::sharedFileRoute(path);
}

void ChatController::sendTextMsg()
{
    // The relay would close the connection over it; the text stays in the input.
    if (MessageTextInfo(inputBox).toText().size() > ChatLimits().maxTextBytes) {
        // The text is measured as toText() renders it, which is what sendRecord sends. The limit
        // is shown in whole MiB, rounded down by the shift.
        tell(Notice::Severity::Error, QStringLiteral("textTooLong"),
             QStringLiteral("the text is too long to send (at most %1 MiB)").arg(ChatLimits().maxTextBytes >> 20));
        return;
    }
    sendOwn(std::make_shared<MessageTextInfo>(inputBox));
    // Cleared only after sending; a refused text returned earlier and stays in the input.
    inputBox.clear();
    scroll();
}

void ChatController::sendOwn(std::shared_ptr<MessageBaseInfo> record, MessageEntry entry)
{
    // Decided before sending: without a connection the socket holds the text and the entry is
    // marked pending. With no socket, or after closing, the entry is marked sent at once.
    const bool waits = !connected() && socket_ && !closed_;
    sendRecord(*record);
    // The size before appending is the new entry's index.
    if (waits)
        pendingEntries_.append(int(messageItems_.size()));
    entry.message = std::move(record);
    entry.sendByUser = true;
    entry.delivery = waits ? MessageEntry::Delivery::Pending : MessageEntry::Delivery::Sent;
    appendEntry(std::move(entry));
}

void ChatController::sendRecord(const MessageBaseInfo& record)
{
    // Without a socket, before initChat has made one, records go nowhere.
    if (socket_)
        socket_->send(record.toText());
}

void ChatController::serverFile(const QString& path)
{
    qCCritical(lcChat).noquote() << "部署 path -> " + path;
    const QString url = urlPathOf(path);
    qCCritical(lcChat).noquote() << "部署 url -> " + url;
    const QString error = services_->serveFile(path, url);
    // Failure is thrown so that shareFile catches it and tells; nothing is announced for an
    // unserved file.
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
}

void ChatController::shareFailed(const QString& path, const QString& error)
{
    qCWarning(lcChat).noquote() << "cannot share" << path << '-' << error;
    tell(Notice::Severity::Error, QStringLiteral("shareFailed"), QStringLiteral("cannot share %1: %2").arg(path, error),
         path);
}

bool ChatController::shareFile(const QString& path, const QString& filePath, const QString& fileName)
{
    try {
        // Returns false without sending anything when the file cannot be served, which lets
        // sendFileForDesktop stop at the first failure.
        serverFile(path);
    } catch (const std::exception& error) {
        shareFailed(path, QString::fromUtf8(error.what()));
        return false;
    }
    auto file = std::make_shared<MessageFileInfo>();
    file->fileName = fileName;
    file->filePath = filePath;
    // The size goes out as text formatted by FileSizeUtils; receivers pass it to setAnnouncedSize.
    file->fileSize = FileSizeUtils::getFileSize(QFileInfo(path).size());
    // Lists every local address on the shared-file port; each receiver picks one in
    // chooseBaseAddress.
    file->url = baseAddressList(services_->localAddress(), services_->shelfPort());
    sendOwn(file);
    scroll();
    return true;
}

void ChatController::sendFileFromPath(const QString& filePath)
{
    // The path is announced as it is, and its last "/" segment is used as the name.
    shareFile(filePath, filePath, filePath.section(u'/', -1));
}

void ChatController::sendFileForDesktop(const QStringList& paths)
{
    for (const QString& path : paths) {
        const QString slashed = slashPath(path);
        // Desktop paths are announced with "/" separators and no drive letter; the first failure
        // stops the remaining files.
        if (!shareFile(path, slashed, slashed.section(u'/', -1)))
            return;
    }
}

void ChatController::sendFileForAndroid(const QStringList& paths)
{
    for (const QString& path : paths) {
        qCInfo(lcChat).noquote() << path;
        // An empty path ends the list; later paths are not sent.
        if (path.isEmpty())
            return;
        sendFileFromPath(path);
    }
}

void ChatController::sendDir(const QString& dirPath)
{
    qCDebug(lcChat).noquote() << "dirPath -> " + dirPath;
    if (dirPath.isEmpty() || closed_)
        return;
    // A path ending in "/" has no file name, so the last real segment is taken: "/home/u/photos/"
    // gives "photos".
    const QString name = QFileInfo(dirPath).fileName().isEmpty() ? slashPath(dirPath).section(u'/', -2, -2)
                                                                 : QFileInfo(dirPath).fileName();
    auto dir = std::make_shared<MessageDirInfo>();
    dir->dirName = name;
    // The folder record goes out first with size 0; the parts sent afterwards add to each
    // receiver's total.
    dir->fullSize = 0;
    dir->urlPrifix = baseAddressList(services_->localAddress(), services_->shelfPort());
    sendOwn(dir);
    scroll();

    // The parts follow in steps; the sender is a child of this window, so it goes with it.
    auto* sender = new DirSender(
        dirPath, name, [this](const QString& path) { serverFile(path); },
        [this](const MessageBaseInfo& record) { sendRecord(record); }, this);
    // The sender serves through serverFile and sends through sendRecord; failures are told per
    // path, and the listed walk becomes the zip route.
    connect(sender, &DirSender::failed, this, &ChatController::shareFailed);
    connect(sender, &DirSender::listed, this,
            [this, dirPath, name](const QList<DirWalkEntry>& entries) { serveFolderZip(dirPath, name, entries); });
    // The sender deletes itself once finished; until then onClose finds it among the direct
    // children.
    connect(sender, &DirSender::finished, sender, &QObject::deleteLater);
    sender->start();
}

// Browsers take a folder as one download: its zip at the folder's own address with a
// final "/", where no shared file can be.
void ChatController::serveFolderZip(const QString& dirPath, const QString& name, const QList<DirWalkEntry>& entries)
{
    const QString root = QDir::cleanPath(dirPath);
    QList<WindowServices::ZipItem> items;
    items.reserve(entries.size() + 1);
    // The zip opens with the folder's own entry. Only entries under root are taken, and other
    // kinds are left out. Folders end in "/" with size 0.
    items.append({name + u'/', root, 0});
    for (const DirWalkEntry& entry : entries) {
        if (entry.kind == DirWalkEntry::Kind::Other || !entry.path.startsWith(root + u'/'))
            continue;
        // Root "/a/b" and entry "/a/b/c/d.txt" give "c/d.txt", stored as "b/c/d.txt" for a folder
        // named "b".
        const QString relative = entry.path.mid(root.size() + 1);
        if (entry.kind == DirWalkEntry::Kind::Folder)
            items.append({name + u'/' + relative + u'/', entry.path, 0});
        else
            items.append({name + u'/' + relative, entry.path, entry.size});
    }
    const QString url = urlPathOf(root) + u'/';
    const QString error = services_->serveZip(url, name + QStringLiteral(".zip"), items);
    if (!error.isEmpty()) {
        qCWarning(lcChat).noquote() << "cannot serve the zip of" << root << '-' << error;
        return;
    }
    // Only routes that were taken are remembered, so onClose unserves exactly these.
    zipRoutes_.append(url);
}

void ChatController::sendAddressAndQrCode()
{
    addNotice(tr("当前窗口可通过以下url加入，也可以使用浏览器直接打开以下url，只有同局域网下的设备能打开喔~"));
    const QStringList addresses = services_->localAddress();
    // With no address the window says so and shows no QR code; otherwise each address gives a chat
    // link on the chat port and its QR code.
    if (addresses.isEmpty())
        addNotice(tr("未发现局域网IP"));
    for (const QString& address : addresses) {
        const QString chatAddress = QStringLiteral("http://%1:%2").arg(address).arg(services_->chatPort());
        addNotice(chatAddress);
        appendEntry(std::make_shared<MessageQrInfo>(chatAddress), false);
    }
    scroll();
}

void ChatController::onClose()
{
    if (closed_)
        return;
    // Set first: callbacks that fire during teardown check closed_ and do nothing.
    closed_ = true;
    // Texts still queued are discarded unread.
    inbox_.clear();
    inboxTimer_.stop();
    // Folders still being shared send their end mark now or never, before the socket goes.
    for (DirSender* sender : findChildren<DirSender*>(Qt::FindDirectChildrenOnly))
        sender->windowClosing();
    if (socket_)
        socket_->close();
    // Entries still pending can no longer go out and are marked undelivered.
    settlePending(MessageEntry::Delivery::Undelivered);
    setConnection(Connection::Closed);
    qCCritical(lcChat) << "dispose";
    services_->enableShowDialog();
    services_->stopSendBoradcast();
    // Closing the window stops its downloads and removes their partial files.
    for (MessageEntry& entry : messageItems_) {
        if (entry.transfer)
            entry.transfer->cancel();
    }
    closeUploads();
    for (const QString& url : std::as_const(zipRoutes_))
        services_->unserveFile(url);
    zipRoutes_.clear();
}

void ChatController::openUploads()
{
    // Empty before the services have set up their folders; browsers then cannot upload to this
    // window.
    const QString root = services_->uploadsFolder();
    if (root.isEmpty())
        return;
    // One folder per window, named after its id: windows of one day never mix their files.
    const QString folder = QDir(root).filePath(windowId_.mid(2, 5));
    if (!QDir().mkpath(folder)) {
        qCWarning(lcChat).noquote() << "cannot make the upload folder" << folder << "- browsers cannot send files";
        return;
    }
    auto sink = std::make_shared<UploadSink>();
    sink->folder = QFileInfo(folder).absoluteFilePath();
    // The sink is shared with the services and may outlive this window; the QPointer turns a late
    // upload into a no-op.
    QPointer<ChatController> self(this);
    sink->uploaded = [self](const UploadedFile& file) {
        if (self && !self->closed_)
            self->receiveUpload(file);
    };
    // When the route cannot open, the empty folder is removed and no sink is kept.
    if (!services_->openUploads(sink)) {
        QDir().rmdir(folder);
        return;
    }
    uploadSink_ = std::move(sink);
    uploadFolder_ = uploadSink_->folder;
}

void ChatController::receiveUpload(const UploadedFile& file)
{
    // An upload is served like a shared file and announced as this device's file, with its sender
    // and location kept on the entry. If it cannot be served, it is deleted.
    const QString url = urlPathOf(file.path);
    const QString error = services_->serveFile(file.path, url);
    if (!error.isEmpty()) {
        shareFailed(file.path, error);
        QFile::remove(file.path);
        return;
    }
    auto record = std::make_shared<MessageFileInfo>();
    record->fileName = file.name;
    record->filePath = slashPath(file.path);
    record->fileSize = FileSizeUtils::getFileSize(file.size);
    record->url = baseAddressList(services_->localAddress(), services_->shelfPort());
    MessageEntry entry;
    entry.uploadedBy = file.peerAddress;
    entry.uploadPath = file.path;
    sendOwn(std::move(record), std::move(entry));
    scroll();
}

bool ChatController::keepUpload(int index)
{
    // Only upload entries can be kept; kept files stay on disk after closeUploads.
    if (index < 0 || index >= messageItems_.size() || messageItems_.at(index).uploadPath.isEmpty())
        return false;
    messageItems_[index].kept = true;
    Q_EMIT entryReplaced(index);
    return true;
}

QString ChatController::saveUploadAs(int index, const QString& target)
{
    if (index < 0 || index >= messageItems_.size() || messageItems_.at(index).uploadPath.isEmpty())
        return QStringLiteral("no such upload");
    const QString source = messageItems_.at(index).uploadPath;
    // An existing target is never overwritten; an empty result means the copy was made.
    if (QFileInfo::exists(target))
        return QStringLiteral("%1 already exists").arg(target);
    // Removed with its window unless kept.
    if (!QFileInfo::exists(source))
        return QStringLiteral("%1 is gone").arg(source);
    QFile file(source);
    if (!file.copy(target))
        return QStringLiteral("cannot copy to %1: %2").arg(target, file.errorString());
    return {};
}

void ChatController::closeUploads()
{
    if (!uploadSink_)
        return;
    // The route closes first: an upload still running stops and leaves nothing.
    services_->closeUploads(uploadSink_.get());
    for (const MessageEntry& entry : std::as_const(messageItems_)) {
        if (entry.uploadPath.isEmpty())
            continue;
        // Kept files stay on disk, not on the network.
        services_->unserveFile(urlPathOf(entry.uploadPath));
        if (!entry.kept)
            QFile::remove(entry.uploadPath);
    }
    QDir().rmdir(uploadFolder_); // only when nothing was kept
    uploadSink_.reset();
}

void ChatController::appendEntry(std::shared_ptr<MessageBaseInfo> message, bool sendByUser,
                                 std::shared_ptr<Transfer> transfer, MessageEntry::Delivery delivery)
{
    MessageEntry entry;
    entry.message = std::move(message);
    entry.sendByUser = sendByUser;
    entry.transfer = std::move(transfer);
    entry.delivery = delivery;
    appendEntry(std::move(entry));
}

void ChatController::appendEntry(MessageEntry entry)
{
    // Whatever arrived before this entry comes before it.
    if (!inbox_.empty())
        readInbox(-1);
    // The pointer is taken before the move. Signal handlers capture the entry's index, which is
    // its position after appending.
    Transfer* watched = entry.transfer.get();
    messageItems_.append(std::move(entry));
    const int index = int(messageItems_.size()) - 1;
    if (watched)
        watchTransfer(index, watched);
    Q_EMIT entryAdded(index);
}

void ChatController::watchTransfer(int index, Transfer* transfer)
{
    // Notices from a transfer carry its entry index; the connections end with the transfer or this
    // window.
    connect(transfer, &Transfer::toast, this, [this, index](const QString& text) {
        tell(Notice::Severity::Info, QStringLiteral("transfer"), text, {}, index);
    });
    if (auto* dir = qobject_cast<DirTransfer*>(transfer)) {
        connect(dir, &DirTransfer::partSkipped, this, [this, index](const QString& path) {
            tell(Notice::Severity::Warning, QStringLiteral("partSkipped"),
                 QStringLiteral("skipped %1: it would land outside the folder").arg(path), path, index);
        });
    }
}

void ChatController::setPrompts(std::shared_ptr<UserPrompts> prompts)
{
    prompts_ = std::move(prompts);
}

bool ChatController::download(int index, const std::optional<QString>& folder)
{
    if (index < 0 || index >= messageItems_.size() || !messageItems_.at(index).transfer) {
        tell(Notice::Severity::Error, QStringLiteral("noDownload"),
             QStringLiteral("entry %1 is not a received file or folder").arg(index), {}, index);
        return false;
    }
    const std::shared_ptr<Transfer> transfer = messageItems_.at(index).transfer;
    // A given folder downloads at once. Otherwise the prompts choose one later, and true only
    // means the question was asked; without prompts nothing happens.
    if (folder)
        return transfer->download(*folder);
    if (!prompts_)
        return false;
    // The answer may come after the window or its entry is gone.
    std::weak_ptr<Transfer> weak = transfer;
    prompts_->chooseDownloadFolder([weak](std::optional<QString> chosen) {
        // A declined answer or a transfer that no longer exists does nothing.
        if (auto alive = weak.lock(); alive && chosen)
            alive->download(*chosen);
    });
    return true;
}

void ChatController::tell(Notice::Severity severity, const QString& code, const QString& text, const QString& subject,
                          int entry)
{
    Q_EMIT notice({severity, text, code, subject, entry});
}

void ChatController::addNotice(const QString& text)
{
    // Local notices are text entries not sent by the user, and they never go to the chat.
    appendEntry(std::make_shared<MessageTextInfo>(text), false);
}

void ChatController::scroll()
{
    // One pending scroll answers every entry added before it fires: a history replay adds
    // thousands, and a timer each would swamp the event loop.
    if (!scrollTimer_.isActive())
        scrollTimer_.start();
}

void ChatController::vibrate()
{
    // Three pulses 100 ms apart; arrivals during a vibration join it.
    if (pulsesLeft_ > 0)
        return;
    // Pulses fire at 0, 100 and 200 ms while the timer's handler counts 3 down to 0.
    pulsesLeft_ = 3;
    pulseTimer_.start(0);
}

} // namespace tolvane
