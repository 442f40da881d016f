#pragma once

#include "app/notice.h"
#include "controller/window_services.h"
#include "model/message_base_info.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <memory>

namespace tolvane {

class ChatSocket;
struct DirWalkEntry;
class MessageDirInfo;
class MessageListModel;
class Transfer;
class UserPrompts;
struct UploadSink;
struct UploadedFile;

// One line of a window: a record, whether this device sent it, and for received files
// and directories the transfer that downloads it.
struct MessageEntry {
    // Whether an own entry has gone out: texts typed while the connection is down wait.
    enum class Delivery { Sent, Pending, Undelivered };

    std::shared_ptr<MessageBaseInfo> message;
    bool sendByUser = false;
    std::shared_ptr<Transfer> transfer;
    Delivery delivery = Delivery::Sent;
    // A file a browser uploaded into this host's window: the address it came from, where
    // it lies, and whether it stays when the window closes.
    QString uploadedBy;
    QString uploadPath;
    bool kept = false;
};

struct ChatOptions {
    // This device creates the window and runs its chat server.
    bool needCreateChatServer = false;
    // The server to join, such as http://192.168.1.20:7000, when not creating.
    QString chatServerAddress;
    // Keep trying the first connection instead of failing (scripts that start before
    // the window exists).
    bool retryUntilOpen = false;
};

// One open sharing window: its client of the chat server and its list of entries.
// Views (the screens, the terminal) observe the signals and never own this state.
class ChatController final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatController)

public:
    // Where the window's connection stands. Lost: it was open and is being made again.
    enum class Connection { Connecting, Open, Lost, Failed, Closed };
    Q_ENUM(Connection)

    ChatController(ChatOptions options, std::shared_ptr<WindowServices> services, QObject* parent = nullptr);
    ~ChatController() override;

    // The opening sequence; finishes asynchronously with opened().
    void initChat();
    void listenMessage();
    void getHistoryMsg();
    // Sends inputBox as a text (empty included) and clears it.
    void sendTextMsg();
    QString inputBox;

    // Sharing. Each stops at the first file that cannot be shared and reports it
    // through notice.
    void serverFile(const QString& path);
    void sendFileFromPath(const QString& filePath);
    void sendFileForDesktop(const QStringList& paths);
    void sendFileForAndroid(const QStringList& paths);
    void sendDir(const QString& dirPath);
    void sendAddressAndQrCode();

    // The window is going away: closes the connection, stops the announcement and
    // every running download.
    void onClose();

    // The download button of entry `index`: into `folder`, or, without one, into the
    // folder the prompts answer (a person declining: nothing happens). False when
    // nothing started; a notice says why.
    bool download(int index, const std::optional<QString>& folder = std::nullopt);
    // Who answers the decisions of this window; without one, downloads need a folder.
    void setPrompts(std::shared_ptr<UserPrompts> prompts);

    // Files browsers upload into a window this device hosts land in this folder (a folder
    // of the program's data folder, one per window) and go when the window closes, unless
    // kept. Empty when the window takes no uploads.
    QString uploadFolder() const { return uploadFolder_; }
    // Entry `index`, an upload, stays where it is when the window closes. False when it is
    // no upload.
    bool keepUpload(int index);
    // Copies upload `index` to `target` (a file path that must not exist yet); empty on
    // success, else why not. The copy is the person's: the window never removes it.
    QString saveUploadAs(int index, const QString& target);
    // One text from the relay, as the socket hands it over: records become entries,
    // folder parts complete their folder; anything else is dropped.
    void onText(const QString& text);

    // The entries as rows for views.
    MessageListModel* model() const { return model_; }

    const QList<MessageEntry>& messageItems() const { return messageItems_; }
    bool connected() const { return connection_ == Connection::Open; }
    Connection connection() const { return connection_; }
    bool isClosed() const { return closed_; }
    QString chatServerAddress() const { return chatServerAddress_; }
    QStringList localAddresses() const { return localAddresses_; }
    const ChatOptions& options() const { return options_; }

    // The base address a receiver keeps from a blank-separated list: the last one on its
    // own /24 network, then (files only) the last sharing the first two parts, else
    // the first.
    static QString chooseBaseAddress(const QString& field, const QStringList& localAddresses, bool twoPartPass);
    // "http://A:port" for every address, joined by blanks.
    static QString baseAddressList(const QStringList& addresses, quint16 port);
    // The route a local file is shared under: slashes, no drive letter, encoded.
    static QString urlPathOf(const QString& path);
    // A path as the receivers expect it: forward slashes, no drive letter.
    static QString slashPath(const QString& path);
    static QString newWindowId();

Q_SIGNALS:
    void entryAdded(int index);
    void entryReplaced(int index);
    void scrollRequested();
    void vibrateRequested();
    // The opening sequence ended; connected tells how.
    void opened(bool connected);
    // Something the person must be told.
    void notice(const tolvane::Notice& notice);
    void connectionChanged(tolvane::ChatController::Connection connection);

private:
    void afterConnect();
    // Turns waiting texts into entries for at most budgetMs (all of them when negative).
    void readInbox(int budgetMs);
    void receive(const QString& text);
    void appendEntry(MessageEntry entry);
    void appendEntry(std::shared_ptr<MessageBaseInfo> message, bool sendByUser, std::shared_ptr<Transfer> transfer = {},
                     MessageEntry::Delivery delivery = MessageEntry::Delivery::Sent);
    void addNotice(const QString& text);
    void tell(Notice::Severity severity, const QString& code, const QString& text, const QString& subject = {},
              int entry = -1);
    void shareFailed(const QString& path, const QString& error);
    void watchTransfer(int index, Transfer* transfer);
    void sendRecord(const MessageBaseInfo& record);
    // Sends an own record and lists it, waiting for the connection if it is down.
    void sendOwn(std::shared_ptr<MessageBaseInfo> record, MessageEntry entry = {});
    void setConnection(Connection connection);
    void onSocketOpened();
    void onSocketLost();
    void settlePending(MessageEntry::Delivery delivery);
    bool shareFile(const QString& path, const QString& filePath, const QString& fileName);
    void scroll();
    void vibrate();
    void openUploads();
    void receiveUpload(const UploadedFile& file);
    void closeUploads();
    void serveFolderZip(const QString& dirPath, const QString& name, const QList<DirWalkEntry>& entries);

    ChatOptions options_;
    std::shared_ptr<WindowServices> services_;
    std::shared_ptr<UserPrompts> prompts_;
    MessageListModel* model_;
    QPointer<ChatSocket> socket_;
    QList<MessageEntry> messageItems_;
    QStringList localAddresses_;
    QString windowId_;
    std::shared_ptr<UploadSink> uploadSink_;
    QString uploadFolder_;
    QStringList zipRoutes_;
    QString chatServerAddress_;
    QHash<QString, int> dirItemIndex_;
    QHash<QString, std::shared_ptr<MessageDirInfo>> dirInfos_;
    Connection connection_ = Connection::Connecting;
    QList<int> pendingEntries_;
    QString failReason_;
    bool everOpen_ = false;
    bool listening_ = false;
    bool closed_ = false;
    // Texts read from the socket and not yet turned into entries, oldest first.
    std::deque<QString> inbox_;
    QTimer inboxTimer_;
    bool readingInbox_ = false;
    static constexpr int inboxSliceMs = 8;
    QTimer scrollTimer_;
    QTimer pulseTimer_;
    int pulsesLeft_ = 0;
};

} // namespace tolvane
