/*
 * Presents the controller's message entries as list rows and decides when views hear of new rows
 * and changed values. rows_ trails the controller's list: entryAdded either inserts at once (own
 * entries) or arms insertTimer_ so that received entries join in one batch, and insertPending
 * brings rows_ up to the controller's size. Transfer changes and replaced entries mark their row
 * in dirty_ and start the single-shot throttle_, whose flush emits one dataChanged per marked row.
 * data reads the entry afresh from the controller on every call and picks fields by the type of
 * message the entry holds.
 */
#include "message_list_model.h"

#include "chat_controller.h"
#include "file_size_utils.h"
#include "model/message_content_info.h"
#include "model/message_dir_info.h"
#include "model/message_file_info.h"
#include "transfer/dir_transfer.h"
#include "transfer/file_transfer.h"

#include <algorithm>

namespace tolvane {

MessageListModel::MessageListModel(ChatController* controller, QObject* parent)
    : QAbstractListModel(parent)
    , controller_(controller)
{
    // Single-shot and started only when idle, so a row that changes continuously is reported at
    // most once per progressIntervalMs.
    throttle_.setSingleShot(true);
    throttle_.setInterval(progressIntervalMs);
    connect(&throttle_, &QTimer::timeout, this, &MessageListModel::flush);
    insertTimer_.setSingleShot(true);
    connect(&insertTimer_, &QTimer::timeout, this, &MessageListModel::insertPending);
    connect(controller_, &ChatController::entryAdded, this, &MessageListModel::entryAdded);
    connect(controller_, &ChatController::entryReplaced, this, &MessageListModel::entryReplaced);
    // Entries the controller already holds are rows from the start, with no insertion signal.
    rows_ = int(controller_->messageItems().size());
}

int MessageListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : rows_;
}

MessageListModel::Kind MessageListModel::kindOf(const MessageEntry& entry)
{
    // The first matching type decides; a message of none of these types counts as text.
    const MessageBaseInfo* message = entry.message.get();
    if (dynamic_cast<const MessageTipInfo*>(message))
        return Kind::Tip;
    if (dynamic_cast<const MessageQrInfo*>(message))
        return Kind::Qr;
    if (dynamic_cast<const MessageFileInfo*>(message))
        return Kind::File;
    if (dynamic_cast<const MessageDirInfo*>(message))
        return Kind::Directory;
    if (dynamic_cast<const MessageDirPartInfo*>(message))
        return Kind::DirectoryPart;
    return Kind::Text;
}

MessageListModel::Side MessageListModel::sideOf(const MessageEntry& entry)
{
    if (kindOf(entry) == Kind::Tip)
        return Side::Centred;
    return entry.sendByUser ? Side::Own : Side::Received;
}

QVariant MessageListModel::data(const QModelIndex& index, int role) const
{
    // Entries past rows_ exist in the controller but are not yet inserted, so they read as empty
    // until insertPending reveals them.
    if (!index.isValid() || index.row() >= rows_ || index.row() >= controller_->messageItems().size())
        return {};
    const MessageEntry& entry = controller_->messageItems().at(index.row());
    const MessageBaseInfo* message = entry.message.get();
    // Each pointer is null unless the message is of that type; roles that need a missing one fall
    // back to an empty QVariant.
    const auto* content = dynamic_cast<const MessageContentInfo*>(message);
    const auto* file = dynamic_cast<const MessageFileInfo*>(message);
    const auto* dir = dynamic_cast<const MessageDirInfo*>(message);
    const Transfer* transfer = entry.transfer.get();

    switch (role) {
    case KindRole:
        return QVariant::fromValue(kindOf(entry));
    case SideRole:
        return QVariant::fromValue(sideOf(entry));
    case Qt::DisplayRole:
    case TextRole:
        if (content)
            return content->content.value_or(QString());
        // Only the display role falls back to a file's or directory's name; TextRole stays empty
        // for them.
        if (role == Qt::DisplayRole && (file || dir))
            return file ? file->fileName.value_or(QString()) : dir->dirName.value_or(QString());
        return {};
    case NameRole:
        if (file)
            return file->fileName.value_or(QString());
        if (dir)
            return dir->dirName.value_or(QString());
        return {};
    case SizeTextRole:
        if (file)
            return file->fileSize.value_or(QString());
        if (dir)
            return FileSizeUtils::getFileSize(dir->fullSize.value_or(0)).value_or(QString());
        return {};
    case SizeRole:
        return dir ? QVariant(dir->fullSize.value_or(0)) : QVariant();
    case ReceivedRole:
        return transfer ? QVariant(transfer->receivedCount()) : QVariant();
    case ProgressRole:
        return transfer ? QVariant(transfer->progress()) : QVariant();
    case SpeedTextRole:
        return transfer ? QVariant(transfer->speedText()) : QVariant();
    case StateRole:
        return transfer ? int(transfer->state()) : -1;
    case BaseUrlRole:
        if (file)
            return file->url.value_or(QString());
        if (dir)
            return dir->urlPrifix.value_or(QString());
        return {};
    case UrlRole:
        if (file)
            return QString(file->url.value_or(QString()) + file->filePath.value_or(QString()));
        return {};
    case CompleteRole:
        return dir ? QVariant(dir->canDownload) : QVariant();
    case PartCountRole:
        return dir ? QVariant(int(dir->paths.size())) : QVariant();
    case TargetRole:
        return transfer ? QVariant(transfer->target()) : QVariant();
    case ErrorRole:
        return transfer ? QVariant(transfer->lastError()) : QVariant();
    case DeliveryRole:
        return int(entry.delivery);
    case AttemptsRole:
        return transfer ? QVariant(transfer->attempts()) : QVariant();
    case VerifiedRole:
        return transfer ? QVariant(transfer->verified()) : QVariant();
    case UploadedByRole:
        return entry.uploadedBy.isEmpty() ? QVariant() : QVariant(entry.uploadedBy);
    case UploadPathRole:
        return entry.uploadPath.isEmpty() ? QVariant() : QVariant(entry.uploadPath);
    case KeptRole:
        // Kept is defined only for uploads, which are the entries with a non-empty upload path.
        return entry.uploadPath.isEmpty() ? QVariant() : QVariant(entry.kept);
    default:
        return {};
    }
}

QHash<int, QByteArray> MessageListModel::roleNames() const
{
    return {{KindRole, "kind"},
            {SideRole, "side"},
            {TextRole, "text"},
            {NameRole, "name"},
            {SizeTextRole, "sizeText"},
            {SizeRole, "size"},
            {ReceivedRole, "received"},
            {ProgressRole, "progress"},
            {SpeedTextRole, "speedText"},
            {StateRole, "state"},
            {BaseUrlRole, "baseUrl"},
            {UrlRole, "url"},
            {CompleteRole, "complete"},
            {PartCountRole, "parts"},
            {TargetRole, "target"},
            {ErrorRole, "error"},
            {DeliveryRole, "delivery"},
            {AttemptsRole, "attempts"},
            {VerifiedRole, "verified"},
            {UploadedByRole, "uploadedBy"},
            {UploadPathRole, "uploadPath"},
            {KeptRole, "kept"}};
}

void MessageListModel::entryAdded(int index)
{
    const MessageEntry& entry = controller_->messageItems().at(index);
    if (Transfer* transfer = entry.transfer.get()) {
        // The row number is captured once and `this` is the context, so each connection ends with
        // the model; the captured index stays right because the controller only appends.
        connect(transfer, &Transfer::changed, this, [this, index] { transferChanged(index); });
        // The end of a download is shown at once, not at the next tick.
        connect(transfer, &Transfer::finished, this, [this, index] {
            // Dropped from dirty_ so the next flush does not report the same row again after this
            // immediate emit.
            dirty_.remove(index);
            emitRow(index);
        });
    }
    // What the person does shows at once, behind everything that came before it.
    if (entry.sendByUser) {
        // Inserting everything pending keeps received entries that wait for a batch ahead of this
        // own entry.
        insertPending();
        return;
    }
    // An armed batch will take this entry along.
    if (insertTimer_.isActive())
        return;
    // Example: with the last insertion 20 ms ago the timer is set to 30 ms; with none yet, or 50
    // ms or more ago, it is set to 0 and fires on the next event loop turn.
    const qint64 since = sinceInsert_.isValid() ? sinceInsert_.elapsed() : insertIntervalMs;
    insertTimer_.start(int(std::max<qint64>(0, insertIntervalMs - since)));
}

void MessageListModel::insertPending()
{
    // Stopped since this call inserts all that the armed batch would have.
    insertTimer_.stop();
    const int count = int(controller_->messageItems().size());
    // Nothing new, so no empty insertion is announced.
    if (count <= rows_)
        return;
    // The controller only appends, so the new rows are always the last ones.
    beginInsertRows({}, rows_, count - 1);
    rows_ = count;
    endInsertRows();
    // Starts the spacing that entryAdded measures for the next batch.
    sinceInsert_.start();
}

void MessageListModel::entryReplaced(int index)
{
    // A directory grows part by part: as frequent as progress, and throttled alike.
    transferChanged(index);
}

void MessageListModel::transferChanged(int row)
{
    // A set, so repeated changes of one row within an interval give one emission.
    dirty_.insert(row);
    if (!throttle_.isActive())
        throttle_.start();
}

void MessageListModel::flush()
{
    // dirty_ is emptied before emitting, so rows marked during emission wait for the next round.
    const QSet<int> rows = std::exchange(dirty_, {});
    for (int row : rows)
        emitRow(row);
}

void MessageListModel::emitRow(int row)
{
    // Rows not yet inserted get no signal; they show their current values once inserted.
    if (row < rows_)
        Q_EMIT dataChanged(index(row), index(row));
}

} // namespace tolvane
