#include "transfer/sha256_stream.h"

#include <QCryptographicHash>
#include <QTemporaryFile>
#include <gtest/gtest.h>

using namespace tolvane;

namespace {

// In place for short streams, on its own thread for long ones (and when the length is
// unknown): the same digest either way, whatever the pieces.
TEST(Sha256Stream, MatchesAOneShotHashInPlaceAndThreaded)
{
    QByteArray bytes(20 * 1024 * 1024 + 123, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 31 % 253);
    struct Case {
        qsizetype size;
        qint64 announced;
        qsizetype piece;
    };
    const Case cases[] = {
        {0, 0, 1},
        {1000, 1000, 7},
        {bytes.size(), bytes.size(), 256 * 1024},
        {bytes.size(), -1, 1024 * 1024 + 5},
        {bytes.size(), bytes.size(), 4099}, // many small pieces fill each block
    };
    for (const Case& c : cases) {
        const QByteArray data = bytes.left(c.size);
        Sha256Stream stream(c.announced);
        for (qsizetype at = 0; at < data.size(); at += c.piece)
            stream.update(data.constData() + at, std::min(c.piece, data.size() - at));
        EXPECT_EQ(stream.finish(), QCryptographicHash::hash(data, QCryptographicHash::Sha256)) << c.size;
    }
}

// A resumed download: the bytes kept in the partial file come first, read back on the
// hashing thread, then the new ones; a file shorter than it should be gives no digest.
TEST(Sha256Stream, TakesTheKeptBytesFromTheFileFirst)
{
    QByteArray bytes(6 * 1024 * 1024 + 77, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 17 % 251);
    const qsizetype kept = 3 * 1024 * 1024 + 5;
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    ASSERT_EQ(file.write(bytes.left(kept)), kept);
    ASSERT_TRUE(file.flush());
    {
        Sha256Stream stream(bytes.size(), int(file.handle()), kept);
        for (qsizetype at = kept; at < bytes.size(); at += 256 * 1024)
            stream.update(bytes.constData() + at, std::min<qsizetype>(256 * 1024, bytes.size() - at));
        EXPECT_EQ(stream.finish(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
    }
    Sha256Stream tooShort(bytes.size(), int(file.handle()), kept + 1);
    EXPECT_TRUE(tooShort.finish().isEmpty());
}

} // namespace
