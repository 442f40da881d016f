#pragma once

#include "message_base_info.h"

namespace tolvane {

// One shared file: its name, its path on the sender in URL-path form, the readable
// size and the sender's shared-file base addresses joined by blanks.
class MessageFileInfo final : public MessageBaseInfo {
public:
    MessageFileInfo()
        : MessageBaseInfo(QStringLiteral("file"))
    {
    }

    std::optional<QString> fileName;
    std::optional<QString> filePath;
    std::optional<QString> fileSize;
    std::optional<QString> url;

    static MessageFileInfo fromJson(const Json& object);
    Json toJson() const override;
    std::unique_ptr<MessageBaseInfo> clone() const override;
};

} // namespace tolvane
