/*
 * Tests the HTTP file handler functions on files made in a temporary directory, with requests
 * built by get(). A table of Range headers checks which ones give a part (206), the whole file
 * (200) or 416, along with the body region and Content-Range. Other tests check the header order
 * of a full answer, the download attachment, date-based If-Modified-Since and If-Range, a missing
 * file, the digest that prepareFile starts early, the trailing-slash redirect and the dropping of
 * milliseconds.
 */
#include "http/file_handler.h"
#include "http/http_date.h"
#include "http/repr_digest.h"
#include "http/shelf_util.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <test_support.h>

using namespace tolvane::http;

namespace {
// The Host header is appended after the given headers, so every request built here carries one.
HttpRequest get(const QByteArray& target, HeaderList headers = {}, const QByteArray& method = "GET")
{
    HttpRequest request;
    request.method = method;
    request.target = target;
    request.headers = std::move(headers);
    request.headers.append(std::pair(QByteArray("Host"), QByteArray("127.0.0.1:8000")));
    return request;
}

class FileHandlerTest : public ::testing::Test {
protected:
    // Writes a repeating a-z pattern of exactly size bytes, so bytes at different offsets differ.
    QString makeFile(const QString& name, qint64 size)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray bytes(size, Qt::Uninitialized);
        for (qint64 i = 0; i < size; ++i)
            bytes[i] = char('a' + i % 26);
        file.write(bytes);
        return path;
    }
    // A type function that returns nothing, so no content-type header is expected.
    const ContentTypeFunction noType = [] { return std::optional<QByteArray>(); };
    QTemporaryDir dir;
};

struct RangeCase {
    const char* range;
    qint64 fileSize;
    int status;
    // For 200 this is 0 and length is the file size, since the whole file is sent.
    qint64 start; // of the body, for 200/206
    qint64 length;
    const char* contentRange; // "" when none
};

class RangeTest : public FileHandlerTest, public ::testing::WithParamInterface<RangeCase> {};
} // namespace

TEST_P(RangeTest, AnswersTheRangeHeader)
{
    const RangeCase& c = GetParam();
    const QString path = makeFile(QStringLiteral("f.bin"), c.fileSize);
    const HttpResponse response = handleFile(get("/f.bin", {{"Range", c.range}}), path, noType);
    EXPECT_EQ(response.status, c.status);
    // A 416 answer has no body, content-length 0 and no content-range header.
    if (c.status == 416) {
        EXPECT_FALSE(response.hasBody());
        EXPECT_EQ(response.header("content-length"), "0");
        EXPECT_FALSE(response.header("content-range"));
        return;
    }
    // The body is a FileRegion, an offset and a length within the file, not the bytes themselves.
    const auto& region = std::get<FileRegion>(response.body);
    EXPECT_EQ(region.offset, c.start);
    EXPECT_EQ(region.length, c.length);
    EXPECT_EQ(response.header("content-length"), QByteArray::number(c.length));
    EXPECT_EQ(response.header("content-range").value_or(""), QByteArray(c.contentRange));
}

// Examples: "-500" on 1234 bytes starts at 1234 - 500 = 734 and ends at 1233; "-5000" clamps to
// the whole file but stays 206; "0-99999" clamps its end to 999. "-0", the reversed "9-3", two
// ranges, a space after "=", another unit and "-" are all ignored, giving 200. "1000-" on 1000
// bytes starts past the last byte, giving 416; "0-" on an empty file gives 200.
INSTANTIATE_TEST_SUITE_P(
    Ranges, RangeTest,
    ::testing::Values(RangeCase{"bytes=0-", 1000, 206, 0, 1000, "bytes 0-999/1000"},
                      RangeCase{"bytes=-500", 1234, 206, 734, 500, "bytes 734-1233/1234"},
                      RangeCase{"bytes=-5000", 1234, 206, 0, 1234, "bytes 0-1233/1234"},
                      RangeCase{"bytes=-0", 1000, 200, 0, 1000, ""}, RangeCase{"bytes=9-3", 1000, 200, 0, 1000, ""},
                      RangeCase{"bytes=1000-", 1000, 416, 0, 0, ""},
                      RangeCase{"bytes=0-99999", 1000, 206, 0, 1000, "bytes 0-999/1000"},
                      RangeCase{"bytes=0-1,5-6", 1000, 200, 0, 1000, ""},
                      RangeCase{"bytes=10-19", 1000, 206, 10, 10, "bytes 10-19/1000"},
                      RangeCase{"bytes= 10-19", 1000, 200, 0, 1000, ""}, RangeCase{"items=0-1", 1000, 200, 0, 1000, ""},
                      RangeCase{"bytes=-", 1000, 200, 0, 1000, ""}, RangeCase{"bytes=0-", 0, 200, 0, 0, ""}));

// The full answer: its headers in order, with the type when known.
TEST_F(FileHandlerTest, AnswersTheWholeFileWithItsHeaders)
{
    const QString path = makeFile(QStringLiteral("page.html"), 1234);
    const HttpResponse response =
        handleFile(get("/page.html"), path, [] { return std::optional<QByteArray>("text/html"); });
    EXPECT_EQ(response.status, 200);
    // Exactly four headers, in this order; the type comes last and only because the type function
    // returned one.
    ASSERT_EQ(response.headers.size(), 4);
    EXPECT_EQ(response.headers[0], std::pair(QByteArray("content-length"), QByteArray("1234")));
    EXPECT_EQ(response.headers[1].first, "last-modified");
    EXPECT_EQ(response.headers[2], std::pair(QByteArray("accept-ranges"), QByteArray("bytes")));
    EXPECT_EQ(response.headers[3], std::pair(QByteArray("content-type"), QByteArray("text/html")));
    // last-modified parses back to the file's modification time with its milliseconds dropped.
    EXPECT_EQ(HttpDate::parse(response.headers[1].second), toSecondResolution(QFileInfo(path).lastModified().toUTC()));
}

// "?download=true" asks for an attachment named after the file, percent-encoded.
TEST_F(FileHandlerTest, TheDownloadQueryAddsAnAttachmentName)
{
    // The space and the '#' in the name appear as %20 and %23 both in the target and in the
    // filename.
    const QString path = makeFile(QStringLiteral("a b#1.txt"), 3);
    EXPECT_EQ(handleFile(get("/a%20b%231.txt?download=true"), path, noType).header("Content-Disposition"),
              "attachment;filename=a%20b%231.txt");
    EXPECT_FALSE(handleFile(get("/a%20b%231.txt?download=false"), path, noType).header("Content-Disposition"));
}

// If-Modified-Since at or after the file's whole second gives 304; earlier or unreadable, 200.
TEST_F(FileHandlerTest, AnswersConditionalRequests)
{
    const QString path = makeFile(QStringLiteral("f.txt"), 10);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The file time is 07:08:09.456; header dates only have whole seconds, so a header of 07:08:09
    // still gives 304, even though it is 456 ms earlier.
    const QDateTime time(QDate(2023, 5, 6), QTime(7, 8, 9, 456), QTimeZone::utc());
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    file.close();

    // The IMF-fixdate, RFC 850 and asctime forms are all accepted; a later date gives 304, while
    // "UTC" in place of "GMT" and unparsable text both give 200.
    const QList<std::pair<QByteArray, int>> cases = {
        {"Sat, 06 May 2023 07:08:09 GMT", 304}, {"Saturday, 06-May-23 07:08:09 GMT", 304},
        {"Sat May  6 07:08:09 2023", 304},      {"Sat, 06 May 2023 07:08:08 GMT", 200},
        {"Sun, 07 May 2023 00:00:00 GMT", 304}, {"yesterday", 200},
        {"Sat, 06 May 2023 07:08:09 UTC", 200},
    };
    for (const auto& [value, status] : cases) {
        const HttpResponse response = handleFile(get("/f.txt", {{"If-Modified-Since", value}}), path, noType);
        EXPECT_EQ(response.status, status) << value.constData();
        // A 304 carries no body, content-length 0 and no last-modified header.
        if (status == 304) {
            EXPECT_FALSE(response.hasBody());
            EXPECT_EQ(response.header("content-length"), "0");
            EXPECT_FALSE(response.header("last-modified"));
        }
    }
}

// If-Range carries the date the client's part came with: only that exact second gets the
// part; any other date, or a validator we never send (an entity tag), gets the whole file.
TEST_F(FileHandlerTest, IfRangeSendsThePartOnlyForTheSameFile)
{
    const QString path = makeFile(QStringLiteral("f.txt"), 100);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2023, 5, 6), QTime(7, 8, 9, 456), QTimeZone::utc()),
                                 QFileDevice::FileModificationTime));
    file.close();

    // Unlike If-Modified-Since, a later date (07:08:10) also gives the whole file: only an exact
    // match of the second qualifies.
    const QList<std::pair<QByteArray, int>> cases = {
        {"Sat, 06 May 2023 07:08:09 GMT", 206},
        {"Sat, 06 May 2023 07:08:08 GMT", 200},
        {"Sat, 06 May 2023 07:08:10 GMT", 200},
        {"\"abc\"", 200},
        {"soon", 200},
    };
    for (const auto& [value, status] : cases) {
        const HttpResponse response =
            handleFile(get("/f.txt", {{"Range", "bytes=40-"}, {"If-Range", value}}), path, noType);
        EXPECT_EQ(response.status, status) << value.constData();
        // Both answers are file regions: the part from 40 with 100 - 40 = 60 bytes, or the whole
        // 100.
        const FileRegion region = std::get<FileRegion>(response.body);
        EXPECT_EQ(region.offset, status == 206 ? 40 : 0) << value.constData();
        EXPECT_EQ(response.header("content-length"), status == 206 ? "60" : "100") << value.constData();
    }
}

TEST_F(FileHandlerTest, FailsWhenTheFileCannotBeRead)
{
    // A file that is missing throws instead of returning an error response.
    EXPECT_THROW(handleFile(get("/gone"), dir.filePath(QStringLiteral("gone")), noType), std::exception);
}

// A request waiting its turn starts its file's digest when it will want one, so that the
// answer carries it at once; one that wants none costs nothing.
TEST_F(FileHandlerTest, PreparingStartsTheDigestOnlyForARequestThatWantsIt)
{
    const QString wanted = makeFile(QStringLiteral("wanted.bin"), 300000);
    const QString plain = makeFile(QStringLiteral("plain.bin"), 300000);
    const HeaderList want{{"Want-Repr-Digest", "sha-256=1"}};
    // Opens the file and asks whether a digest is already cached for it.
    const auto cached = [](const QString& path) {
        QString error;
        const std::shared_ptr<ReadableFile> file = ReadableFile::open(path, &error);
        return file && ReprDigest::cached(path, *file).has_value();
    };
    // The plain request is prepared first, so its check below comes after the wanted digest has
    // had time to finish.
    prepareFile(get("/plain.bin"), plain);
    prepareFile(get("/wanted.bin", want), wanted);
    // waitUntil polls until the wanted file's digest is cached.
    ASSERT_TRUE(tolvane::test::waitUntil([&] { return cached(wanted); }));
    EXPECT_FALSE(cached(plain));
    const HttpResponse answer = handleFile(get("/wanted.bin", want), wanted, noType);
    // A response that is not deferred can be sent at once, with the digest already in its headers.
    EXPECT_FALSE(answer.deferred) << "the digest was computed already";
    EXPECT_TRUE(answer.header("repr-digest").has_value());
}

TEST(RedirectTest, AddsTheSlashAndKeepsTheQuery)
{
    // The percent-encoding in both the path and the query must pass through unchanged into the
    // redirect.
    const HttpResponse response =
        redirectToAddTrailingSlash(QUrl(QStringLiteral("http://127.0.0.1:8000/Users/a%20b?x=1&y=%2F")));
    EXPECT_EQ(response.status, 301);
    // The slash goes at the end of the path, before the query, not at the end of the whole URL.
    EXPECT_EQ(response.header("location"), "http://127.0.0.1:8000/Users/a%20b/?x=1&y=%2F");
    EXPECT_EQ(response.header("content-length"), "0");
}

TEST(ToSecondResolutionTest, DropsTheMilliseconds)
{
    const QDateTime whole(QDate(2020, 1, 2), QTime(3, 4, 5), QTimeZone::utc());
    EXPECT_EQ(toSecondResolution(whole), whole);
    // 999 ms are dropped, not rounded up to the next second.
    EXPECT_EQ(toSecondResolution(whole.addMSecs(999)), whole);
}
