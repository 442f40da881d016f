#pragma once

#include <QByteArray>
#include <QString>
#include <boost/beast/http/basic_parser.hpp>
#include <optional>

namespace tolvane {

class HttpDownload;

// Reads one HTTP/1.1 response strictly (status line, headers, Content-Length, chunked or
// read-until-close bodies). A 2xx body goes straight into the download's file as it is
// parsed; any other status has its body read and dropped, so the connection stays usable.
class HttpResponseParser final : public boost::beast::http::basic_parser<false> {
public:
    explicit HttpResponseParser(HttpDownload* download);

    int status() const { return status_; }
    QByteArray reason() const { return reason_; }
    bool accepted() const { return status_ >= 200 && status_ <= 299; }
    std::optional<qint64> contentLength() const { return contentLength_; }
    qint64 bodyBytes() const { return bodyBytes_; }
    // Why a callback stopped the parse (the file could not be opened or written).
    QString sinkError() const { return sinkError_; }

private:
    using error_code = boost::beast::error_code;
    using string_view = boost::beast::string_view;
    using field = boost::beast::http::field;
    using verb = boost::beast::http::verb;

    void on_request_impl(verb, string_view, string_view, int, error_code&) override {}
    void on_response_impl(int code, string_view reason, int version, error_code& ec) override;
    void on_field_impl(field name, string_view, string_view value, error_code&) override;
    void on_header_impl(error_code& ec) override;
    void on_body_init_impl(const boost::optional<std::uint64_t>&, error_code&) override {}
    std::size_t on_body_impl(string_view body, error_code& ec) override;
    void on_chunk_header_impl(std::uint64_t, string_view, error_code&) override {}
    std::size_t on_chunk_body_impl(std::uint64_t, string_view body, error_code& ec) override;
    void on_finish_impl(error_code&) override {}

    std::size_t take(string_view body, error_code& ec);

    HttpDownload* download_;
    int status_ = 0;
    QByteArray reason_;
    std::optional<qint64> contentLength_;
    qint64 bodyBytes_ = 0;
    QString sinkError_;
    QByteArray contentRange_;
    QByteArray lastModified_;
    QByteArray reprDigest_;
};

} // namespace tolvane
