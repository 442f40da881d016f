// The download client's reading of a file server's answer: status line, headers,
// Content-Length, chunked and read-until-close bodies, fed in pieces as they would
// arrive, into a real partial file.
#include "fuzz_support.h"
#include "transfer/http_download.h"
#include "transfer/http_response_parser.h"

#include <QUrl>
#include <boost/asio/buffer.hpp>
#include <cstdlib>

using namespace tolvane;

// The first byte chooses the size of the pieces the answer arrives in.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::ensureApplication();
    if (size < 1)
        return 0;
    const std::size_t piece = 1 + data[0] % 64;
    const QByteArrayView answer = fuzz::bytes(data + 1, size - 1);

    HttpDownload download(QUrl(QStringLiteral("http://127.0.0.1:8001/a.bin")),
                          fuzz::scratchFolder() + QStringLiteral("/response/a.bin"));
    HttpResponseParser parser(&download);
    // As the client does: whatever the parser leaves unused is offered again with more.
    QByteArray buffer;
    boost::beast::error_code ec;
    for (qsizetype at = 0; at < answer.size() && !ec && !parser.is_done();) {
        const qsizetype take = std::min<qsizetype>(qsizetype(piece), answer.size() - at);
        buffer.append(answer.sliced(at, take));
        at += take;
        const std::size_t used =
            parser.put(boost::asio::const_buffer(buffer.constData(), std::size_t(buffer.size())), ec);
        if (ec == boost::beast::http::error::need_more)
            ec = {};
        if (used > std::size_t(buffer.size()))
            std::abort();
        buffer.remove(0, qsizetype(used));
    }
    if (!ec && !parser.is_done() && parser.got_some())
        parser.put_eof(ec);
    if (parser.bodyBytes() < 0)
        std::abort();
    return 0;
}
