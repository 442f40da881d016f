#pragma once

#include "message_base_info.h"

#include <memory>
#include <stdexcept>

namespace tolvane {

// An absent or unknown "msgType"; what() is the system's own text "消息异常".
class MessageException : public std::runtime_error {
public:
    MessageException();
};

class MessageInfoFactory final {
public:
    // Builds the record of the object's kind. Throws MessageException for an unknown
    // or absent kind and MessageTypeError for a field of the wrong type.
    static std::unique_ptr<MessageBaseInfo> fromJson(const Json& object);
};

} // namespace tolvane
