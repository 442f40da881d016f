#pragma once

#include <QCoreApplication>
#include <QImage>
#include <QString>
#include <QStringList>

class QVideoFrame;

namespace tolvane::gui {

// Reads QR codes (and every other code format) from pictures and camera frames.
// Safe to call from any thread.
class QrDecoder final {
    Q_DECLARE_TR_FUNCTIONS(QrDecoder)

public:
    // The brightness of a picture or frame as an 8-bit grey picture, copied: the luma
    // plane of a YUV frame as it is, others converted. Null when the frame cannot be read.
    static QImage luminance(const QVideoFrame& frame);
    static QImage luminance(const QImage& image);

    // The first code found in a grey (or any) picture; empty when there is none.
    static QString decodeOne(const QImage& image);
    // Every code found, in reading order.
    static QStringList decodeAll(const QImage& image);

    struct FileResult {
        QStringList codes;
        QString error; // for a person, when the file could not be read as a picture
    };
    // The codes in a picture file: files over maxFileBytes are refused and large
    // pictures are decoded scaled down.
    static FileResult decodeFile(const QString& path);

    static constexpr qint64 maxFileBytes = 64LL * 1024 * 1024;
};

} // namespace tolvane::gui
