/*
 * Encodes text into a QR module grid with libqrencode and paints that grid in a fixed square
 * widget. setText runs encodeQr once per change and keeps the resulting QrMatrix, and paintEvent
 * only reads that stored matrix. A matrix of width 0 still gets the white rounded panel but no
 * modules.
 */
#include "qr_code_view.h"

#include "screen_adapter.h"
#include "themes/default_theme_data.h"

#include <QPainter>
#include <memory>
#include <qrencode.h>

namespace tolvane::gui {

QrMatrix encodeQr(const QString& text)
{
    QrMatrix matrix;
    const QByteArray data = text.toUtf8();
    if (data.isEmpty())
        return matrix;
    // Version 0 lets the library choose the smallest version that fits; a null result leaves the
    // matrix empty.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(data.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!code)
        return matrix;
    matrix.width = code->width;
    matrix.dark.resize(size_t(code->width) * size_t(code->width));
    // Only the lowest bit of each libqrencode byte marks a dark module.
    for (size_t i = 0; i < matrix.dark.size(); ++i)
        matrix.dark[i] = (code->data[i] & 1) != 0;
    return matrix;
}

QrCodeView::QrCodeView(int side, int margin, QWidget* parent)
    : QWidget(parent)
    , margin_(margin)
{
    setFixedSize(side, side);
}

void QrCodeView::setText(const QString& text)
{
    // Same text: no re-encode and no repaint.
    if (text == text_)
        return;
    text_ = text;
    matrix_ = encodeQr(text);
    setAccessibleName(text);
    update();
}

void QrCodeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    // Work in device pixels: every module is a whole number of them.
    painter.scale(1 / ratio, 1 / ratio);
    const QRect device(QPoint(0, 0), size() * ratio);
    // A white panel with a hairline edge, so the margin reads on a light page.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ThemeData::of(this).divider.darker(110), ratio));
    painter.setBrush(Qt::white);
    const double corner = w(8) * ratio;
    painter.drawRoundedRect(QRectF(device).adjusted(ratio / 2, ratio / 2, -ratio / 2, -ratio / 2), corner, corner);
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (matrix_.width == 0)
        return;
    const int margin = qRound(w(margin_) * ratio);
    // Module size is a whole number of device pixels, at least 1, and the rounding leftover is
    // split between both sides. Example: a 400-pixel device square, margin 32 and matrix width 25
    // give (400 - 64) / 25 = 13, drawn 325, origin 37.
    const int module = qMax(1, (qMin(device.width(), device.height()) - 2 * margin) / matrix_.width);
    const int drawn = module * matrix_.width;
    const QPoint origin((device.width() - drawn) / 2, (device.height() - drawn) / 2);
    for (int y = 0; y < matrix_.width; ++y) {
        for (int x = 0; x < matrix_.width; ++x) {
            if (matrix_.at(x, y))
                painter.fillRect(origin.x() + x * module, origin.y() + y * module, module, module, Qt::black);
        }
    }
}

} // namespace tolvane::gui
