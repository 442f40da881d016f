#pragma once

#include "json.h"

#include <memory>

namespace tolvane {

// Everything said in a sharing window. "type" and "data" belong to the socket
// layer's event framing and stay absent in what this program sends.
class MessageBaseInfo {
public:
    virtual ~MessageBaseInfo() = default;

    std::optional<QString> type;
    std::optional<QString> data;
    std::optional<QString> msgType;

    static MessageBaseInfo fromJson(const Json& object);
    // Keys in wire order, absent fields as null.
    virtual Json toJson() const;
    // The compact UTF-8 text that goes on the socket.
    QByteArray toText() const;
    virtual std::unique_ptr<MessageBaseInfo> clone() const;

protected:
    MessageBaseInfo() = default;
    explicit MessageBaseInfo(QString kind)
        : msgType(std::move(kind))
    {
    }
    MessageBaseInfo(const MessageBaseInfo&) = default;
    MessageBaseInfo& operator=(const MessageBaseInfo&) = default;

    void readBase(const Json& object);
    Json baseJson() const;
};

// The three kinds that carry one "content" text: text, qr and tip.
class MessageContentInfo : public MessageBaseInfo {
public:
    std::optional<QString> content;
    Json toJson() const override;

protected:
    MessageContentInfo() = default;
    MessageContentInfo(QString kind, std::optional<QString> text)
        : MessageBaseInfo(std::move(kind))
        , content(std::move(text))
    {
    }
    void readContent(const Json& object);
};

} // namespace tolvane
