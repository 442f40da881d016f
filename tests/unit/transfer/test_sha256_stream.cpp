#include "transfer/sha256_stream.h"

#include <QCryptographicHash>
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
        {0, 0, 1}, {1000, 1000, 7}, {bytes.size(), bytes.size(), 256 * 1024}, {bytes.size(), -1, 1024 * 1024 + 5}};
    for (const Case& c : cases) {
        const QByteArray data = bytes.left(c.size);
        Sha256Stream stream(c.announced);
        for (qsizetype at = 0; at < data.size(); at += c.piece)
            stream.update(data.constData() + at, std::min(c.piece, data.size() - at));
        EXPECT_EQ(stream.finish(), QCryptographicHash::hash(data, QCryptographicHash::Sha256)) << c.size;
    }
}

} // namespace
