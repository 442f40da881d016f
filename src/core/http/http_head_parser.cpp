/*
 * Reads one HTTP request head out of the bytes received so far with Boost.Beast's request parser,
 * leaving the bytes themselves untouched. It first looks for the blank line that ends a head, so
 * the size limit holds before any parsing. It then feeds the parser only that head, so any body
 * bytes after it are never read here. Beast's outcome becomes one of four statuses, and a complete
 * head is copied into the result with its length, content length and chunked flag.
 */
#include "http_head_parser.h"

#include <boost/beast/core/error.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <limits>
#include <string_view>

namespace tolvane::http {
namespace beast = boost::beast;

HttpHeadParser::Result HttpHeadParser::parse(QByteArrayView data, const HttpLimits& limits)
{
    Result result;
    const std::size_t found = std::string_view(data.data(), std::size_t(data.size())).find("\r\n\r\n");
    const qsizetype end = found == std::string_view::npos ? -1 : qsizetype(found);
    // With no blank line yet and already past the limit, the head can never fit: with 16384
    // allowed, 20000 bytes without one fail at once.
    if (end < 0 && data.size() > limits.maxHeadBytes) {
        result.status = Status::TooLarge;
        return result;
    }
    // This is the head plus its four-byte blank line, so a terminator found at offset 100 gives
    // 104 bytes to parse.
    const qsizetype available = end < 0 ? data.size() : end + 4;
    if (available > limits.maxHeadBytes) {
        result.status = Status::TooLarge;
        return result;
    }

    beast::http::request_parser<beast::http::empty_body> parser;
    parser.eager(false); // stop after the head: the body is none of the parser's business
    parser.header_limit(static_cast<std::uint32_t>(limits.maxHeadBytes));
    parser.body_limit(std::numeric_limits<std::uint64_t>::max()); // bodies are the connection's business
    beast::error_code ec;
    const std::size_t used =
        parser.put(boost::asio::const_buffer(data.data(), static_cast<std::size_t>(available)), ec);
    // The blank line is already in hand when end is found, so a parser that still wants more means
    // the bytes cannot form a head, hence Malformed rather than NeedMore.
    if (ec == beast::http::error::need_more || (!ec && !parser.is_header_done())) {
        // A head that is still arriving but already wrong in its first bytes fails above;
        // here it just is not complete yet.
        result.status = end < 0 ? Status::NeedMore : Status::Malformed;
        return result;
    }
    if (ec == beast::http::error::header_limit) {
        result.status = Status::TooLarge;
        return result;
    }
    if (ec) {
        result.status = Status::Malformed;
        return result;
    }

    const auto& message = parser.get();
    int count = 0;
    for (const auto& field : message) {
        // Fields are counted while they are copied: with the default of 100, the 101st field fails
        // the whole head.
        if (++count > limits.maxHeaderCount) {
            result.status = Status::TooLarge;
            return result;
        }
        // Names and values are copied as sent and in order, so repeated fields stay separate
        // entries.
        const auto name = field.name_string();
        const auto value = field.value();
        result.request.headers.append({QByteArray(name.data(), static_cast<qsizetype>(name.size())),
                                       QByteArray(value.data(), static_cast<qsizetype>(value.size()))});
    }
    const auto method = message.method_string();
    const auto target = message.target();
    result.request.method = QByteArray(method.data(), static_cast<qsizetype>(method.size()));
    result.request.target = QByteArray(target.data(), static_cast<qsizetype>(target.size()));
    if (result.request.target.isEmpty() || result.request.target.contains('\0')) {
        result.status = Status::Malformed;
        return result;
    }
    result.request.version = static_cast<int>(message.version());
    result.request.keepAlive = message.keep_alive();
    if (const auto length = parser.content_length())
        result.contentLength = *length;
    result.chunked = parser.chunked();
    result.headLength = static_cast<qsizetype>(used);
    result.status = Status::Complete;
    return result;
}

} // namespace tolvane::http
