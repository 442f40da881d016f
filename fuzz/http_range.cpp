// The values a client sends to resume a file: Range, If-Range and If-Modified-Since,
// answered by the handler both file servers share, over a file of 1000 bytes. Whatever
// the values, a 206 names bytes of the file and carries exactly those.
#include "fuzz_support.h"
#include "http/file_handler.h"
#include "http/http_date.h"

#include <QFile>
#include <cstdlib>

using namespace tolvane::http;

namespace {

constexpr qint64 fileSize = 1000;

QString fixtureFile()
{
    static const QString path = [] {
        const QString file = tolvane::fuzz::scratchFolder() + QStringLiteral("/range.bin");
        QFile out(file);
        QByteArray content(fileSize, '\0');
        for (qint64 i = 0; i < fileSize; ++i)
            content[i] = char('a' + i % 26);
        if (!out.open(QIODevice::WriteOnly) || out.write(content) != fileSize)
            std::abort();
        return file;
    }();
    return path;
}

} // namespace

// The input is up to three header values, one a line: Range, If-Range, If-Modified-Since.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tolvane::fuzz::ensureApplication();
    const QByteArray input = tolvane::fuzz::bytes(data, size).toByteArray();
    const QList<QByteArray> values = input.split('\n');

    HttpRequest request;
    request.method = "GET";
    request.target = "/range.bin";
    static const QByteArrayView names[] = {"range", "if-range", "if-modified-since"};
    for (qsizetype i = 0; i < values.size() && i < 3; ++i) {
        HttpDate::parse(values[i]);
        request.headers.append({names[i].toByteArray(), values[i]});
    }
    HttpResponse response;
    try {
        response = handleFile(
            request, fixtureFile(), [] { return std::optional<QByteArray>(); }, std::nullopt);
    } catch (const std::out_of_range&) {
        return 0; // a bound beyond 64 bits: the server answers 500
    }
    if (response.status == 206) {
        const auto* region = std::get_if<FileRegion>(&response.body);
        if (!region || region->offset < 0 || region->length <= 0 || region->offset + region->length > fileSize)
            std::abort();
        const QByteArray expected = "bytes " + QByteArray::number(region->offset) + '-' +
                                    QByteArray::number(region->offset + region->length - 1) + '/' +
                                    QByteArray::number(fileSize);
        if (response.header("content-range") != expected)
            std::abort();
    }
    return 0;
}
