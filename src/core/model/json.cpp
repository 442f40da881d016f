/*
 * Reads typed fields from JSON objects into optionals, writes them back, and guards parsing of
 * peer text. Each reader treats an absent key or null as none and throws MessageTypeError naming
 * the key, its actual type and the expected one on any other mismatch. parseObject checks nesting
 * with withinDepth first and returns none instead of throwing.
 */
#include "json.h"

namespace tolvane::json {
namespace {
const Json* find(const Json& object, const char* key)
{
    const auto it = object.find(key);
    // A field sent as null and one left out read the same.
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

[[noreturn]] void typeError(const char* key, const char* expected, const Json& value)
{
    throw MessageTypeError(std::string("type error: \"") + key + "\" is " + value.type_name() + ", expected " +
                           expected);
}
} // namespace

std::optional<QString> readText(const Json& object, const char* key)
{
    const Json* value = find(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        typeError(key, "string", *value);
    return QString::fromStdString(value->get_ref<const std::string&>());
}

std::optional<qint64> readInt(const Json& object, const char* key)
{
    const Json* value = find(object, key);
    if (!value)
        return std::nullopt;
    if (value->is_number_integer()) {
        // Integers above INT64_MAX arrive as unsigned and cannot fit a qint64, so they are refused
        // rather than wrapped.
        if (value->is_number_unsigned() && value->get<std::uint64_t>() > std::uint64_t(INT64_MAX))
            typeError(key, "64-bit integer", *value);
        return value->get<qint64>();
    }
    // typeError never returns, so this path needs no return value.
    typeError(key, "integer", *value);
}

std::optional<bool> readBool(const Json& object, const char* key)
{
    const Json* value = find(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_boolean())
        typeError(key, "boolean", *value);
    return value->get<bool>();
}

Json text(const std::optional<QString>& value)
{
    return value ? Json(value->toStdString()) : Json(nullptr);
}

Json integer(const std::optional<qint64>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

QByteArray dump(const Json& value)
{
    // Texts held here all came from valid UTF-8 or from QString, so nothing to replace;
    // the handler keeps a peer's odd text from ever throwing on the way out.
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

bool withinDepth(const QByteArray& text, int depth)
{
    int open = 0;
    bool inString = false;
    bool escaped = false;
    // Counts brackets outside strings only; inside one a backslash skips the next character, so
    // "\"" doesn't end the string and "{" in text isn't counted. At depth 64 the 65th unclosed '['
    // returns false at once, before the rest is scanned.
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++open > depth)
                return false;
        } else if (c == '}' || c == ']') {
            --open;
        }
    }
    return true;
}

QString logPrefix(const QByteArray& text)
{
    constexpr qsizetype shown = 120;
    if (text.size() <= shown)
        return QString::fromUtf8(text);
    // A 500-byte text shows its first 120 bytes, then "… (500 bytes)".
    return QString::fromUtf8(text.left(shown)) + QStringLiteral("… (%1 bytes)").arg(text.size());
}

std::optional<Json> parseObject(const QByteArray& text)
{
    if (!withinDepth(text))
        return std::nullopt;
    // With exceptions off, invalid text yields a discarded value instead of throwing.
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded() || !value.is_object())
        return std::nullopt;
    return value;
}

} // namespace tolvane::json
