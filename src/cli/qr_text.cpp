/*
 * Encodes the UTF-8 text as one QR symbol at medium error correction, with the version left to the
 * library. It prints two module rows per text line inside a two-module light border, and light
 * modules are drawn filled.
 */
#include "qr_text.h"

#include <memory>
#include <qrencode.h>

namespace tolvane::cli {

QString qrText(const QString& content)
{
    const QByteArray data = content.toUtf8();
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(data.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!code)
        return {};
    const int width = code->width;
    const int quiet = 2;
    auto dark = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= width || y >= width)
            return false;
        return (code->data[y * width + x] & 1) != 0;
    };
    // Light modules are drawn as blocks so the code reads on dark terminals too.
    QString text;
    // Rows are taken in pairs. dark reports light for rows past the symbol, so a pair that reaches
    // past the edge ends in a half row.
    for (int y = -quiet; y < width + quiet; y += 2) {
        for (int x = -quiet; x < width + quiet; ++x) {
            const bool top = !dark(x, y);
            const bool bottom = !dark(x, y + 1);
            text += top && bottom ? QChar(0x2588) : top ? QChar(0x2580) : bottom ? QChar(0x2584) : QChar(u' ');
        }
        text += u'\n';
    }
    return text;
}

} // namespace tolvane::cli
