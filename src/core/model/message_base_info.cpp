/*
 * Reads and writes the fields every message shares, and the "content" field of text, QR and tip
 * records. Subclasses call readBase first and start their toJson from baseJson, so the shared keys
 * come first in the ordered output.
 */
#include "message_base_info.h"

namespace tolvane {

MessageBaseInfo MessageBaseInfo::fromJson(const Json& object)
{
    MessageBaseInfo info;
    info.readBase(object);
    return info;
}

void MessageBaseInfo::readBase(const Json& object)
{
    type = json::readText(object, "type");
    data = json::readText(object, "data");
    msgType = json::readText(object, "msgType");
}

Json MessageBaseInfo::baseJson() const
{
    // Key order here is wire order, kept because Json preserves insertion.
    Json object = Json::object();
    object["type"] = json::text(type);
    object["data"] = json::text(data);
    object["msgType"] = json::text(msgType);
    return object;
}

Json MessageBaseInfo::toJson() const
{
    return baseJson();
}

QByteArray MessageBaseInfo::toText() const
{
    return json::dump(toJson());
}

std::unique_ptr<MessageBaseInfo> MessageBaseInfo::clone() const
{
    // The copy constructor is protected, so make_unique cannot reach it; new is called from inside
    // the class.
    return std::unique_ptr<MessageBaseInfo>(new MessageBaseInfo(*this));
}

void MessageContentInfo::readContent(const Json& object)
{
    readBase(object);
    content = json::readText(object, "content");
}

Json MessageContentInfo::toJson() const
{
    Json object = baseJson();
    object["content"] = json::text(content);
    return object;
}

} // namespace tolvane
