// The request head as both file servers read it, then what the routers make of its
// target: the shared-file router (percent-decoding, normalised routes) and the
// file-system handler over a small tree. Nothing outside that tree, and no hidden
// entry, may ever be answered.
#include "fuzz_support.h"
#include "http/http_head_parser.h"
#include "http/shelf_router.h"
#include "http/static_handler.h"
#include "http/url_path.h"

#include <QDir>
#include <QFile>
#include <cstdlib>
#include <memory>

using namespace tolvane::http;

namespace {

constexpr const char outsideMarker[] = "outside-marker";

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        std::abort();
}

// A small tree under the scratch folder. It holds two ordinary files, a hidden file and an
// "escape" link to a sibling folder, and both of the last two carry the marker text. Any body that
// contains the marker means a handler served something it must not.
struct Fixture {
    QString root;
    std::unique_ptr<StaticHandler> files;
    ShelfRouter shelf;

    Fixture()
    {
        const QString base = tolvane::fuzz::scratchFolder() + QStringLiteral("/http_head");
        root = base + QStringLiteral("/root");
        QDir().mkpath(root + QStringLiteral("/sub dir"));
        QDir().mkpath(base + QStringLiteral("/outside"));
        writeFile(root + QStringLiteral("/a.txt"), "inside");
        writeFile(root + QStringLiteral("/sub dir/b c.txt"), "inside too");
        writeFile(root + QStringLiteral("/.hidden"), outsideMarker);
        writeFile(base + QStringLiteral("/outside/") + QLatin1String(outsideMarker), outsideMarker);
        QFile::link(base + QStringLiteral("/outside"), root + QStringLiteral("/escape"));
        files = std::make_unique<StaticHandler>(root);
        addFileRoute(shelf, root + QStringLiteral("/a.txt"));
        // The second route is given in percent-encoded form, so the router's decoding is exercised
        // against a path that holds spaces.
        addFileRoute(shelf, root + QStringLiteral("/sub dir/b c.txt"), QStringLiteral("sub%20dir/b%20c.txt"));
    }
};

// The whole body, whatever form it takes.
QByteArray bodyOf(const HttpResponse& response)
{
    if (const auto* bytes = std::get_if<QByteArray>(&response.body))
        return *bytes;
    if (const auto* region = std::get_if<FileRegion>(&response.body)) {
        // Only the first 4096 bytes of a file region are read, which is enough to find the marker
        // in the fixture's short files.
        QByteArray data(std::min<qint64>(region->length, 4096), '\0');
        const qint64 got = region->file->readAt(data.data(), data.size(), region->offset);
        data.resize(std::max<qint64>(got, 0));
        return data;
    }
    if (const auto* source = std::get_if<std::shared_ptr<BodySource>>(&response.body)) {
        QByteArray all;
        try {
            // Reads 16 KiB pieces until an empty one. A source that throws ends the read, and
            // whatever was gathered so far is still checked.
            for (QByteArray piece = (*source)->read(16 * 1024); !piece.isEmpty(); piece = (*source)->read(16 * 1024))
                all += piece;
        } catch (const std::exception&) {
        }
        return all;
    }
    return {};
}

void check(const HttpResponse& response)
{
    if (bodyOf(response).contains(outsideMarker))
        std::abort(); // served from outside the root, or a hidden entry
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tolvane::fuzz::ensureApplication();
    static Fixture fixture;
    const QByteArrayView input = tolvane::fuzz::bytes(data, size);

    // The decoder and the normaliser run on the raw input only to see whether they crash; their
    // results are discarded.
    UrlPath::decode(input);
    UrlPath::normalize(input);

    HttpLimits limits;
    const HttpHeadParser::Result head = HttpHeadParser::parse(input, limits);
    if (head.status != HttpHeadParser::Status::Complete)
        return 0;
    // A complete head must have a positive length that fits inside the bytes it was parsed from.
    if (head.headLength <= 0 || head.headLength > input.size())
        std::abort();
    HttpRequest request = head.request;
    // The handlers may read the connection's addresses, so fixed loopback values stand in for a
    // real socket.
    request.localAddress = QHostAddress::LocalHost;
    request.localPort = 8000;
    request.peerAddress = QHostAddress::LocalHost;
    // These accessors are called for their parsing alone, and their results go unused.
    request.pathSegments();
    request.queryValue(QStringLiteral("download"));
    request.requestedUri();
    // The same request goes to the file-system handler and then to the shared-file router, and
    // each answer is checked for the marker.
    for (IRequestHandler* handler :
         {static_cast<IRequestHandler*>(fixture.files.get()), static_cast<IRequestHandler*>(&fixture.shelf)}) {
        try {
            check(handler->handleRequest(request));
        } catch (const std::exception&) {
            // the server answers 500; no more is asked of a handler
        }
    }
    return 0;
}
