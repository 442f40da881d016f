#pragma once

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QSet>
#include <QTimer>

namespace tolvane {

class ChatController;
struct MessageEntry;

// A window's entries as rows, for the desktop list and the terminal alike. Rows hold
// raw values (kind, side, bytes, a fraction, a state); views format them. Progress and
// speed changes reach the views at most ten times a second per row; the end of a
// download at once. Received entries join the rows in batches (at most one insertion
// every insertIntervalMs): a history replay brings thousands a second, and a list view
// lays out all its rows again on every insertion. Own entries show at once.
class MessageListModel final : public QAbstractListModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MessageListModel)

public:
    enum class Kind { Text, Tip, Qr, File, Directory, DirectoryPart };
    Q_ENUM(Kind)
    enum class Side { Own, Received, Centred };
    Q_ENUM(Side)

    enum Role {
        KindRole = Qt::UserRole + 1,
        SideRole,
        TextRole,       // a text, tip or QR entry's content
        NameRole,       // a file's or directory's name
        SizeTextRole,   // the announced size as text ("1.5M")
        SizeRole,       // a directory's byte count so far
        ReceivedRole,   // bytes received
        ProgressRole,   // 0 to 1
        SpeedTextRole,  // the last half second's speed as text, without "/s"
        StateRole,      // Transfer::State, or -1 without a transfer
        BaseUrlRole,    // the base address the receiver chose
        UrlRole,        // a file's address, without the download query
        CompleteRole,   // a directory whose end mark has arrived
        PartCountRole,  // a directory's announced parts
        TargetRole,     // where a download saves
        ErrorRole,      // why a download failed
        DeliveryRole,   // MessageEntry::Delivery of an own entry
        AttemptsRole,   // attempts of the current download (more than 1 after interruptions)
        VerifiedRole,   // a finished download whose bytes matched the sender's digest
        UploadedByRole, // a browser's upload into this host's window: the address that sent it
        UploadPathRole, // where that upload lies on this host
        KeptRole,       // that upload stays when the window closes
    };

    // Throttle interval for progress updates.
    static constexpr int progressIntervalMs = 100;
    // Least time between two insertions of received rows.
    static constexpr int insertIntervalMs = 50;

    explicit MessageListModel(ChatController* controller, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    static Kind kindOf(const MessageEntry& entry);
    static Side sideOf(const MessageEntry& entry);

private:
    void entryAdded(int index);
    // Makes every entry the controller holds a row, in one insertion.
    void insertPending();
    void entryReplaced(int index);
    void transferChanged(int row);
    void flush();
    void emitRow(int row);

    ChatController* controller_;
    int rows_ = 0;
    QSet<int> dirty_;
    QTimer throttle_;
    QTimer insertTimer_;
    QElapsedTimer sinceInsert_;
};

} // namespace tolvane
