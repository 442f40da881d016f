/*
 * Converts directory and directory-part records to and from JSON field by field, after the shared
 * fields. A directory's folded paths and sizes lists are neither read nor written here, so they
 * survive only in copies made by clone.
 */
#include "message_dir_info.h"

namespace tolvane {

MessageDirInfo MessageDirInfo::fromJson(const Json& object)
{
    MessageDirInfo info;
    info.readBase(object);
    info.dirName = json::readText(object, "dirName");
    // fullSize and size must be JSON integers; a fraction or text throws MessageTypeError and no
    // record is made.
    info.fullSize = json::readInt(object, "fullSize");
    // A missing or null canDownload reads as false.
    info.canDownload = json::readBool(object, "canDownload").value_or(false);
    info.urlPrifix = json::readText(object, "urlPrifix");
    return info;
}

Json MessageDirInfo::toJson() const
{
    Json object = baseJson();
    object["dirName"] = json::text(dirName);
    object["fullSize"] = json::integer(fullSize);
    // Always written as a boolean, never null, unlike the optional fields.
    object["canDownload"] = canDownload;
    object["urlPrifix"] = json::text(urlPrifix);
    return object;
}

std::unique_ptr<MessageBaseInfo> MessageDirInfo::clone() const
{
    return std::make_unique<MessageDirInfo>(*this);
}

MessageDirPartInfo MessageDirPartInfo::fromJson(const Json& object)
{
    MessageDirPartInfo info;
    info.readBase(object);
    info.path = json::readText(object, "path");
    info.stat = json::readText(object, "stat");
    info.partOf = json::readText(object, "partOf");
    info.size = json::readInt(object, "size");
    return info;
}

Json MessageDirPartInfo::toJson() const
{
    Json object = baseJson();
    object["path"] = json::text(path);
    object["stat"] = json::text(stat);
    object["partOf"] = json::text(partOf);
    object["size"] = json::integer(size);
    return object;
}

std::unique_ptr<MessageBaseInfo> MessageDirPartInfo::clone() const
{
    return std::make_unique<MessageDirPartInfo>(*this);
}

} // namespace tolvane
