/*
 * Turns pictures, camera frames and picture files into 8-bit grey images and hands them to ZXing,
 * which finds the codes. The luminance overloads feed decodeOne and decodeAll. decodeFile checks
 * the file, reads it (scaled down when very large) and passes it to decodeAll, or returns a
 * message instead when it cannot. Apart from the fixed limits, no state is kept between calls.
 */
#include "qr_decoder.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <ZXing/ReadBarcode.h>
#include <cmath>
#include <cstring>

namespace tolvane::gui {
namespace {

// Pictures larger than this are decoded scaled down: a QR code in a photo stays readable
// and a hostile picture cannot take all memory.
constexpr qint64 maxFilePixels = 24LL * 1000 * 1000;

// Built fresh for each read. It asks for harder, rotated and downscaled passes, spending time to
// find codes in poor photos.
ZXing::DecodeHints hints()
{
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    hints.setTryDownscale(true);
    return hints;
}

QString text(const ZXing::Result& result)
{
    return QString::fromStdString(result.text());
}

// A grey copy of width x height bytes taken every pixStride bytes from rows of stride.
QImage copyLuma(const uchar* data, int width, int height, int stride, int pixStride)
{
    // A null image, when the size cannot be allocated, makes the caller fall back or give up.
    QImage grey(width, height, QImage::Format_Grayscale8);
    if (grey.isNull())
        return {};
    for (int y = 0; y < height; ++y) {
        // The row offset is computed in qsizetype, so a large height times stride cannot overflow
        // int.
        const uchar* row = data + qsizetype(y) * stride;
        uchar* out = grey.scanLine(y);
        if (pixStride == 1) {
            std::memcpy(out, row, size_t(width));
        } else {
            for (int x = 0; x < width; ++x)
                out[x] = row[qsizetype(x) * pixStride];
        }
    }
    return grey;
}

} // namespace

QImage QrDecoder::luminance(const QImage& image)
{
    if (image.isNull())
        return {};
    return image.convertToFormat(QImage::Format_Grayscale8);
}

QImage QrDecoder::luminance(const QVideoFrame& source)
{
    // A copy is taken because map needs a non-const frame; copies of a QVideoFrame share one
    // buffer.
    QVideoFrame frame = source;
    if (!frame.isValid() || !frame.map(QVideoFrame::ReadOnly))
        return {};
    const int width = frame.width();
    const int height = frame.height();
    QImage grey;
    switch (frame.pixelFormat()) {
    // Planar and semi-planar YUV: the first plane is the luma itself.
    case QVideoFrameFormat::Format_Y8:
    case QVideoFrameFormat::Format_NV12:
    case QVideoFrameFormat::Format_NV21:
    case QVideoFrameFormat::Format_YUV420P:
    case QVideoFrameFormat::Format_YUV422P:
    case QVideoFrameFormat::Format_YV12:
    case QVideoFrameFormat::Format_IMC1:
    case QVideoFrameFormat::Format_IMC2:
    case QVideoFrameFormat::Format_IMC3:
    case QVideoFrameFormat::Format_IMC4:
        grey = copyLuma(frame.bits(0), width, height, frame.bytesPerLine(0), 1);
        break;
    // Packed YUV: every other byte.
    case QVideoFrameFormat::Format_YUYV:
        grey = copyLuma(frame.bits(0), width, height, frame.bytesPerLine(0), 2);
        break;
    case QVideoFrameFormat::Format_UYVY:
        // In UYVY the luma bytes are the odd ones, so the walk starts one byte in.
        grey = copyLuma(frame.bits(0) + 1, width, height, frame.bytesPerLine(0), 2);
        break;
    default:
        break;
    }
    // The frame is unmapped before any fallback. Formats not listed above, or a failed copy, go
    // through toImage and a grey conversion.
    frame.unmap();
    if (grey.isNull())
        grey = luminance(source.toImage());
    return grey;
}

QString QrDecoder::decodeOne(const QImage& image)
{
    const QImage grey = luminance(image);
    if (grey.isNull())
        return {};
    // Rows are passed with their real byte length, because QImage pads each scanline to a multiple
    // of 4 bytes and width alone would shear the picture. grey must outlive view, which only
    // points into it.
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    const ZXing::Result result = ZXing::ReadBarcode(view, hints());
    return result.isValid() ? text(result) : QString();
}

QStringList QrDecoder::decodeAll(const QImage& image)
{
    const QImage grey = luminance(image);
    if (grey.isNull())
        return {};
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    QStringList texts;
    // Results ZXing marks invalid are dropped, so the list can be shorter than what ReadBarcodes
    // returned.
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints())) {
        if (result.isValid())
            texts.append(text(result));
    }
    return texts;
}

QrDecoder::FileResult QrDecoder::decodeFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {{}, tr("找不到这个文件")};
    // Checked against the file size before anything is decoded, so an oversized file is never
    // read.
    if (info.size() > maxFileBytes)
        return {{}, tr("图片太大，无法识别")};
    QImageReader reader(path);
    // Applies the picture's stored orientation, so a rotated phone photo reads upright.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > maxFilePixels) {
        // Both sides shrink by the square root, so the area lands just under the limit. For
        // example, 8000x6000 is 48M pixels; the scale is sqrt(0.5), about 0.707, giving 5656x4242,
        // about 23.99M pixels. When the reader cannot tell the size in advance, the size is
        // invalid and no scaling is done.
        const double scale = std::sqrt(double(maxFilePixels) / (double(size.width()) * size.height()));
        reader.setScaledSize(QSize(std::max(1, int(size.width() * scale)), std::max(1, int(size.height() * scale))));
    }
    const QImage image = reader.read();
    if (image.isNull())
        return {{}, tr("无法读取这张图片")};
    return {decodeAll(image), {}};
}

} // namespace tolvane::gui
