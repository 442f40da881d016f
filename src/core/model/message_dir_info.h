#pragma once

#include "message_base_info.h"

#include <QStringList>

namespace tolvane {

// A shared directory. Its parts arrive as separate messages and are folded into
// `paths`, which never goes on the wire.
class MessageDirInfo final : public MessageBaseInfo {
public:
    MessageDirInfo()
        : MessageBaseInfo(QStringLiteral("dir"))
    {
    }

    std::optional<QString> dirName;
    std::optional<qint64> fullSize;
    bool canDownload = false;
    QStringList paths;
    // Each part's announced byte count beside its path, -1 when it gave none; never on the wire.
    QList<qint64> sizes;
    std::optional<QString> urlPrifix;

    static MessageDirInfo fromJson(const Json& object);
    Json toJson() const override;
    std::unique_ptr<MessageBaseInfo> clone() const override;
};

// One entry of a shared directory (a folder's path ends in "/"), or, with stat
// "complete", the mark that all entries have been announced.
class MessageDirPartInfo final : public MessageBaseInfo {
public:
    MessageDirPartInfo()
        : MessageBaseInfo(QStringLiteral("dirPart"))
    {
    }

    std::optional<QString> path;
    std::optional<QString> stat;
    std::optional<QString> partOf;
    std::optional<qint64> size;

    static MessageDirPartInfo fromJson(const Json& object);
    Json toJson() const override;
    std::unique_ptr<MessageBaseInfo> clone() const override;
};

} // namespace tolvane
