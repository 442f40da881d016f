/*
 * Feeds one HTTP response through Beast's parser callbacks, keeping the status, the reason and the
 * few headers a download needs. Once the head is complete, a 2xx answer goes to
 * HttpDownload::accept and each later body piece, plain or chunked, to HttpDownload::write. Other
 * statuses are parsed and their bodies counted but not stored. When the download refuses a step,
 * its message is kept in sinkError_ and the parse stops with an I/O error.
 */
#include "http_response_parser.h"

#include "http_download.h"

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <limits>

namespace tolvane {
namespace {
// Heads beyond this are not from a file server we talk to.
constexpr std::uint32_t headLimit = 64 * 1024;

// The file refused the body; sinkError_ says why.
boost::beast::error_code sinkFailed()
{
    return boost::system::errc::make_error_code(boost::system::errc::io_error);
}
} // namespace

HttpResponseParser::HttpResponseParser(HttpDownload* download)
    : download_(download)
{
    // Eager mode keeps parsing into the body within one call rather than returning after the head.
    eager(true);
    header_limit(headLimit);
    // Not boost::none: this Beast compares lengths against it and takes none as zero.
    body_limit(std::numeric_limits<std::uint64_t>::max());
}

void HttpResponseParser::on_response_impl(int code, string_view reason, int version, error_code& ec)
{
    // Beast gives the version as major*10+minor, so only HTTP/1.0 (10) and HTTP/1.1 (11) pass.
    if (version != 10 && version != 11) {
        ec = boost::beast::http::error::bad_version;
        return;
    }
    status_ = code;
    reason_ = QByteArray(reason.data(), qsizetype(reason.size()));
}

void HttpResponseParser::on_field_impl(field name, string_view text, string_view value, error_code&)
{
    if (name == field::unknown && boost::beast::iequals(text, "repr-digest"))
        reprDigest_ = QByteArray(value.data(), qsizetype(value.size()));
    if (name == field::content_range)
        contentRange_ = QByteArray(value.data(), qsizetype(value.size()));
    else if (name == field::last_modified)
        lastModified_ = QByteArray(value.data(), qsizetype(value.size()));
}

void HttpResponseParser::on_header_impl(error_code& ec)
{
    if (const boost::optional<std::uint64_t> length = content_length()) {
        // A length such as 2^63 fits in uint64 but not in qint64, so it is refused rather than
        // wrapping to a negative.
        if (*length > std::uint64_t(std::numeric_limits<qint64>::max())) {
            ec = boost::beast::http::error::bad_content_length;
            return;
        }
        contentLength_ = qint64(*length);
    }
    if (accepted() &&
        !download_->accept(status_, contentLength_, contentRange_, lastModified_, reprDigest_, &sinkError_))
        ec = sinkFailed();
}

std::size_t HttpResponseParser::on_body_impl(string_view body, error_code& ec)
{
    return take(body, ec);
}

std::size_t HttpResponseParser::on_chunk_body_impl(std::uint64_t, string_view body, error_code& ec)
{
    return take(body, ec);
}

std::size_t HttpResponseParser::take(string_view body, error_code& ec)
{
    // Counted before the 2xx check, so a dropped body also shows in bodyBytes(). Returning 0 with
    // ec set makes Beast stop.
    bodyBytes_ += qint64(body.size());
    if (accepted() && !download_->write(body.data(), qsizetype(body.size()), &sinkError_)) {
        ec = sinkFailed();
        return 0;
    }
    return body.size();
}

} // namespace tolvane
