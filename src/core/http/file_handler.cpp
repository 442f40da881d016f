#include "file_handler.h"

#include "http_date.h"
#include "logging.h"
#include "repr_digest.h"
#include "shelf_util.h"
#include "url_path.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>
#include <stdexcept>

namespace tolvane::http {
namespace {
struct ByteRange {
    qint64 start = 0;
    qint64 end = 0;
};

// The digits of a range bound; a number beyond 64 bits fails the request as the server's
// error, as it always has.
std::optional<qint64> bound(QByteArrayView digits)
{
    if (digits.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    if (!ok)
        throw std::out_of_range("range number out of range: " + digits.toByteArray().toStdString());
    return value;
}

// Applies "bytes=A-B", "bytes=A-" and "bytes=-N" to a file of `length` bytes. nullopt: the
// header is ignored and the whole file goes out.
std::optional<ByteRange> parseRange(QByteArrayView value, qint64 length)
{
    if (!value.startsWith("bytes="))
        return std::nullopt;
    const QByteArrayView spec = value.sliced(6);
    const qsizetype dash = spec.indexOf('-');
    if (dash < 0)
        return std::nullopt;
    const QByteArrayView first = spec.first(dash);
    const QByteArrayView second = spec.sliced(dash + 1);
    const auto isDigits = [](QByteArrayView text) {
        return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!isDigits(first) || !isDigits(second))
        return std::nullopt;
    const std::optional<qint64> a = bound(first);
    const std::optional<qint64> b = bound(second);
    ByteRange range;
    if (!a && !b)
        return std::nullopt;
    if (a) {
        range.start = *a;
        range.end = b ? *b : length - 1;
        // "bytes=N-" from the end of a non-empty file on is unsatisfiable (416), which is what
        // a resuming client expects for a file it already has whole.
        if (!b && range.start >= length && length > 0)
            range.end = range.start;
    } else {
        range.start = std::max<qint64>(length - *b, 0);
        range.end = length - 1;
    }
    if (range.start > range.end)
        return std::nullopt;
    if (range.end >= length)
        range.end = length - 1;
    return range;
}

// How long an answer waits for a digest still being computed. A first receiver of a large
// file would otherwise see nothing for as long as the whole file takes to read (tens of
// seconds for a few GiB on a slow disk, past the client's stall time-out); after this it
// gets the file unverified, while the digest goes on into the cache for later receivers.
constexpr int digestWaitMs = 10'000;

// Adds Repr-Digest when the client asks for it: at once when the digest is known for the
// file as it is, else once a worker has computed it, for at most digestWaitMs (the answer
// waits, the loop does not).
HttpResponse withDigest(const HttpRequest& request, HttpResponse response, std::shared_ptr<ReadableFile> file,
                        const QString& filePath)
{
    const auto want = request.header("want-repr-digest");
    if (!want || !ReprDigest::wantsSha256(*want))
        return response;
    if (const std::optional<QByteArray> digest = ReprDigest::cached(filePath, *file)) {
        response.headers.append({"repr-digest", ReprDigest::headerValue(*digest)});
        return response;
    }
    response.deferred = [file, filePath](HttpResponse ready, std::function<void(HttpResponse)> done) {
        // Whichever comes first, the digest or the end of the wait, sends the answer.
        struct Pending {
            HttpResponse response;
            std::function<void(HttpResponse)> done;
        };
        auto pending = std::make_shared<std::optional<Pending>>(Pending{std::move(ready), std::move(done)});
        QTimer::singleShot(digestWaitMs, QCoreApplication::instance(), [pending] {
            if (std::optional<Pending> answer = std::exchange(*pending, std::nullopt))
                answer->done(std::move(answer->response));
        });
        ReprDigest::compute(filePath, file, [pending](const QByteArray& digest) {
            std::optional<Pending> answer = std::exchange(*pending, std::nullopt);
            if (!answer)
                return;
            if (!digest.isEmpty())
                answer->response.headers.append({"repr-digest", ReprDigest::headerValue(digest)});
            answer->done(std::move(answer->response));
        });
    };
    return response;
}

QByteArray relativeUrl(const HttpRequest& request)
{
    QByteArray url = request.encodedPath().mid(1);
    if (request.target.contains('?'))
        url += '?' + request.encodedQuery();
    return url;
}

QByteArray headerMap(const HttpResponse& response)
{
    QByteArray text = "{";
    for (const auto& [name, value] : response.headers) {
        if (text.size() > 1)
            text += ", ";
        text += name + ": " + value;
    }
    return text + '}';
}
} // namespace

HttpResponse handleFile(const HttpRequest& request, const QString& filePath, const ContentTypeFunction& contentType,
                        const std::optional<QString>& mountPath)
{
    QString error;
    std::shared_ptr<ReadableFile> file = ReadableFile::open(filePath, &error);
    if (!file)
        throw std::runtime_error("cannot open " + filePath.toStdString() + ": " + error.toStdString());
    return handleFile(request, std::move(file), filePath, contentType, mountPath);
}

HttpResponse handleFile(const HttpRequest& request, std::shared_ptr<ReadableFile> file, const QString& filePath,
                        const ContentTypeFunction& contentType, const std::optional<QString>& mountPath)
{
    const bool log = mountPath.has_value();
    const qint64 length = file->size();
    const QDateTime& modified = file->lastModified();

    std::optional<QDateTime> ifModifiedSince;
    if (const auto value = request.header("if-modified-since"))
        ifModifiedSince = HttpDate::parse(*value);
    const std::optional<QByteArray> type = contentType ? contentType() : std::nullopt;

    if (log) {
        qCWarning(lcHttp).noquote() << "request header -> " + *mountPath;
        qCWarning(lcHttp).noquote() << "request  -> " + QString::fromUtf8(relativeUrl(request));
        qCWarning(lcHttp).noquote() << "request  -> " + request.requestedUri().toString(QUrl::FullyEncoded);
    }

    if (ifModifiedSince && toSecondResolution(modified) <= *ifModifiedSince) {
        HttpResponse response(304);
        response.headers = {{QByteArrayLiteral("date"), HttpDate::now()},
                            {QByteArrayLiteral("content-length"), QByteArrayLiteral("0")}};
        return response;
    }

    HttpResponse response(200);
    response.headers.reserve(6);
    response.headers.append({QByteArrayLiteral("content-length"), QByteArray::number(length)});
    response.headers.append({QByteArrayLiteral("last-modified"), HttpDate::format(modified)});
    response.headers.append({QByteArrayLiteral("accept-ranges"), QByteArrayLiteral("bytes")});
    if (request.queryValue(QStringLiteral("download")) == u"true") {
        if (log)
            qCCritical(lcHttp).noquote() << "下载不预览";
        response.headers.append(
            {"Content-Disposition", "attachment;filename=" + UrlPath::encodeSegment(QFileInfo(filePath).fileName())});
    }
    if (type)
        response.headers.append({QByteArrayLiteral("content-type"), *type});

    // If-Range: the part is only sent while the file is the one the client already holds
    // part of; otherwise the whole new file goes out (200), so nothing is spliced. Our
    // only validator is the modification date, compared to the second it is sent with.
    bool rangeAllowed = true;
    if (const auto ifRange = request.header("if-range")) {
        const std::optional<QDateTime> date = HttpDate::parse(*ifRange);
        rangeAllowed = date && *date == toSecondResolution(modified);
    }
    if (const auto rangeHeader = rangeAllowed ? request.header("range") : std::nullopt) {
        if (log)
            qCWarning(lcHttp).noquote() << "range not null";
        if (const std::optional<ByteRange> range = parseRange(*rangeHeader, length)) {
            if (range->start < length) {
                const qint64 size = range->end - range->start + 1;
                response.status = 206;
                response.setHeader("content-length", QByteArray::number(size));
                response.headers.append({"content-range", "bytes " + QByteArray::number(range->start) + '-' +
                                                              QByteArray::number(range->end) + '/' +
                                                              QByteArray::number(length)});
                response.body = FileRegion{file, range->start, size};
                return withDigest(request, std::move(response), file, filePath);
            }
            HttpResponse unsatisfiable(416);
            unsatisfiable.headers = {{"content-length", "0"}};
            return unsatisfiable;
        }
    }

    if (log) {
        qCWarning(lcHttp).noquote() << " headers -> " + QString::fromUtf8(headerMap(response));
        qCWarning(lcHttp).noquote() << " request.method -> " + QString::fromLatin1(request.method);
    }
    response.body = FileRegion{file, 0, length};
    return withDigest(request, std::move(response), std::move(file), filePath);
}

void prepareFile(const HttpRequest& request, const QString& filePath)
{
    const auto want = request.header("want-repr-digest");
    if (!want || !ReprDigest::wantsSha256(*want))
        return;
    QString error;
    std::shared_ptr<ReadableFile> file = ReadableFile::open(filePath, &error);
    if (!file || ReprDigest::cached(filePath, *file))
        return;
    ReprDigest::compute(filePath, std::move(file), [](const QByteArray&) {});
}

HttpResponse redirectToAddTrailingSlash(const QUrl& requestedUri)
{
    QUrl location;
    location.setScheme(requestedUri.scheme());
    location.setUserInfo(requestedUri.userInfo(QUrl::FullyEncoded), QUrl::StrictMode);
    location.setHost(requestedUri.host());
    location.setPort(requestedUri.port());
    location.setPath(requestedUri.path(QUrl::FullyEncoded) + u'/', QUrl::TolerantMode);
    if (requestedUri.hasQuery())
        location.setQuery(requestedUri.query(QUrl::FullyEncoded), QUrl::TolerantMode);
    HttpResponse response(301);
    response.headers = {{"location", location.toEncoded()}, {"content-length", "0"}};
    return response;
}

} // namespace tolvane::http
