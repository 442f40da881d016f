// The records of the chat, as a receiver reads any text from the relay: parsed with the
// depth limit, made into the record of its kind, and written back. A record that was
// made must write out JSON that reads back into a record of the same kind.
#include "fuzz_support.h"
#include "model/json.h"
#include "model/model_factory.h"

#include <cstdlib>
#include <typeinfo>

using namespace tolvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray text = fuzz::bytes(data, size).toByteArray();
    json::logPrefix(text);
    const std::optional<Json> object = json::parseObject(text);
    if (!object)
        return 0;
    std::unique_ptr<MessageBaseInfo> record;
    try {
        record = MessageInfoFactory::fromJson(*object);
    } catch (const MessageException&) {
        return 0;
    } catch (const MessageTypeError&) {
        return 0;
    }
    const QByteArray written = json::dump(record->toJson());
    const std::optional<Json> again = json::parseObject(written);
    if (!again)
        std::abort();
    const std::unique_ptr<MessageBaseInfo> reread = MessageInfoFactory::fromJson(*again);
    if (typeid(*reread) != typeid(*record) || json::dump(reread->toJson()) != written)
        std::abort();
    return 0;
}
