/*
 * Renders an SVG file into an image at the exact device-pixel size needed, optionally recoloured,
 * and wraps that in an icon engine or a pixmap. svgIcon and svgPixmap both go through render,
 * which reloads the file on every call, so each size and ratio is drawn fresh rather than scaled
 * from a cached bitmap.
 */
#include "svg_icon.h"

#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>

namespace tolvane::gui {
namespace {

QImage render(const QString& path, QSize pixels, const QColor& colour)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    QPainter painter(&image);
    renderer.render(&painter);
    if (colour.isValid()) {
        // SourceIn keeps the alpha the SVG left and replaces its colour, so the fill recolours the
        // shape with its antialiased edges intact.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), colour);
    }
    return image;
}

class SvgIconEngine final : public QIconEngine {
public:
    SvgIconEngine(QString path, QColor colour)
        : path_(std::move(path))
        , colour_(std::move(colour))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QColor colour = colour_;
        if (mode == QIcon::Disabled && colour.isValid())
            colour.setAlphaF(0.38f);
        // Example: a 24x24 rect on a ratio-2 device renders 48x48, and the ratio set next makes it
        // fill the rect one to one.
        QImage image = render(path_, rect.size() * ratio, colour);
        image.setDevicePixelRatio(ratio);
        painter->drawImage(rect, image);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new SvgIconEngine(path_, colour_); }

private:
    QString path_;
    QColor colour_;
};

} // namespace

QIcon svgIcon(const QString& path, const QColor& colour)
{
    return QIcon(new SvgIconEngine(path, colour));
}

QPixmap svgPixmap(const QString& path, int size, qreal devicePixelRatio, const QColor& colour)
{
    QPixmap pixmap = QPixmap::fromImage(render(path, QSize(size, size) * devicePixelRatio, colour));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

} // namespace tolvane::gui
