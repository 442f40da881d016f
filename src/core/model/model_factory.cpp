/*
 * Picks the record class from an object's "msgType" and builds the record with that class's own
 * fromJson.
 */
#include "model_factory.h"

#include "message_content_info.h"
#include "message_dir_info.h"
#include "message_file_info.h"

namespace tolvane {

MessageException::MessageException()
    : std::runtime_error("消息异常")
{
}

std::unique_ptr<MessageBaseInfo> MessageInfoFactory::fromJson(const Json& object)
{
    // A msgType that is not text throws MessageTypeError here, before any kind is compared; absent
    // or null gives none, which matches no kind below.
    const std::optional<QString> kind = json::readText(object, "msgType");
    if (kind == u"file")
        return std::make_unique<MessageFileInfo>(MessageFileInfo::fromJson(object));
    if (kind == u"text")
        return std::make_unique<MessageTextInfo>(MessageTextInfo::fromJson(object));
    if (kind == u"dir")
        return std::make_unique<MessageDirInfo>(MessageDirInfo::fromJson(object));
    if (kind == u"dirPart")
        return std::make_unique<MessageDirPartInfo>(MessageDirPartInfo::fromJson(object));
    if (kind == u"tip")
        return std::make_unique<MessageTipInfo>(MessageTipInfo::fromJson(object));
    if (kind == u"qr")
        return std::make_unique<MessageQrInfo>(MessageQrInfo::fromJson(object));
    // Unknown kinds end here, and so do case variants such as "File", since the comparison is
    // exact.
    throw MessageException();
}

} // namespace tolvane
