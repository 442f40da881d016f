#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

namespace tolvane {

// Keeps keys in insertion order and tells integers from fractions, as the wire needs.
using Json = nlohmann::ordered_json;

// A value of the wrong type for a record field; no record is made.
class MessageTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace json {

// Absent or null reads as none; any other type than text is a MessageTypeError.
std::optional<QString> readText(const Json& object, const char* key);
// Only integers are integers: a fraction or a text is a MessageTypeError.
std::optional<qint64> readInt(const Json& object, const char* key);
std::optional<bool> readBool(const Json& object, const char* key);

Json text(const std::optional<QString>& value);
Json integer(const std::optional<qint64>& value);

// Compact UTF-8 text, non-ASCII written as itself.
QByteArray dump(const Json& value);
// The object a text holds, or none when it is not JSON or not an object.
std::optional<Json> parseObject(const QByteArray& text);

// No message nests deeper; a peer's deeper text is refused before it is parsed (a
// million open brackets would otherwise cost a parse tree of that depth).
constexpr int maxDepth = 64;
bool withinDepth(const QByteArray& text, int depth = maxDepth);

// The beginning of a peer's text for a log line, never all of it.
QString logPrefix(const QByteArray& text);

} // namespace json
} // namespace tolvane
