/*
 * Converts a file record to and from JSON: the shared fields first, then four texts in a fixed
 * order.
 */
#include "message_file_info.h"

namespace tolvane {

MessageFileInfo MessageFileInfo::fromJson(const Json& object)
{
    MessageFileInfo info;
    info.readBase(object);
    info.fileName = json::readText(object, "fileName");
    info.filePath = json::readText(object, "filePath");
    // fileSize is read as text, so a numeric fileSize throws MessageTypeError.
    info.fileSize = json::readText(object, "fileSize");
    info.url = json::readText(object, "url");
    return info;
}

Json MessageFileInfo::toJson() const
{
    Json object = baseJson();
    object["fileName"] = json::text(fileName);
    object["filePath"] = json::text(filePath);
    object["fileSize"] = json::text(fileSize);
    object["url"] = json::text(url);
    return object;
}

std::unique_ptr<MessageBaseInfo> MessageFileInfo::clone() const
{
    return std::make_unique<MessageFileInfo>(*this);
}

} // namespace tolvane
