/*
 * Picks and renders the picture shown at the start of a row. headKind classifies each entry by its
 * directory flag and its name suffix. getWidgetFromExtension maps that kind to an SVG from the
 * library's resources, centred in a 30-pixel box. For jpg and png it instead uses a cropped
 * thumbnail of the file itself. Every pixmap is made at the device pixel ratio.
 */
#include "item_head.h"

#include "file_entity_extension.h"
#include "file_manager_config.h"

#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

namespace tolvane::filemanager {
namespace {
constexpr int boxSize = 30;
constexpr int pictureSize = 20;

QPixmap centred(const QPixmap& picture, qreal ratio)
{
    // The box is 30 x ratio physical pixels, and the picture is centred in device-independent
    // units, e.g. a 20-pixel picture lands at (5, 5).
    QPixmap box(QSize(boxSize, boxSize) * ratio);
    box.setDevicePixelRatio(ratio);
    box.fill(Qt::transparent);
    QPainter painter(&box);
    const QSizeF size = picture.deviceIndependentSize();
    painter.drawPixmap(QPointF((boxSize - size.width()) / 2, (boxSize - size.height()) / 2), picture);
    return box;
}

QPixmap thumbnail(const QString& path, qreal ratio)
{
    QImageReader reader(path);
    const QSize original = reader.size();
    if (original.isValid() && original.width() > 0) {
        // Decoded at the shown width, never at full size.
        const int width = qRound(boxSize * ratio);
        // The height keeps the aspect ratio at the target width: 4000 x 3000 at ratio 2 is read as
        // 60 x 45; it is at least 1 so a very wide image still decodes.
        reader.setScaledSize(QSize(width, qMax(1, original.height() * width / original.width())));
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // The image is scaled to cover the square and then cropped from its top-left corner, so 60 x
    // 45 becomes 80 x 60 and then its left 60 x 60.
    QPixmap pixmap = QPixmap::fromImage(
        image.scaled(QSize(boxSize, boxSize) * ratio, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
            .copy(0, 0, qRound(boxSize * ratio), qRound(boxSize * ratio)));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}
} // namespace

HeadKind headKind(const FileEntity& entity)
{
    // The directory test comes before any name test, so a folder named "x.zip" still gets the
    // folder picture.
    if (entity.isDirectory())
        return HeadKind::directory;
    const QString name = EntityExt::name(entity);
    if (name.endsWith(QStringLiteral(".zip")))
        return HeadKind::zip;
    if (name.endsWith(QStringLiteral(".apk")))
        return HeadKind::apk;
    if (name.endsWith(QStringLiteral(".mp4")))
        return HeadKind::video;
    if (name.endsWith(QStringLiteral(".jpg")) || name.endsWith(QStringLiteral(".png")))
        return HeadKind::thumbnail;
    return HeadKind::file;
}

QPixmap libraryPicture(const QString& path, int size, qreal ratio, const QColor& colour)
{
    QSvgRenderer renderer(QStringLiteral(":/") + FileManagerConfig::assetPrefix() + path);
    QImage image(QSize(size, size) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter lives in its own scope so it finishes with the image before the image is
        // converted.
        QPainter painter(&image);
        renderer.render(&painter);
        if (colour.isValid()) {
            // SourceIn keeps the SVG's alpha and replaces its colours with the tint, so shapes
            // take the colour while transparent areas stay clear.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(image.rect(), colour);
        }
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

QPixmap getWidgetFromExtension(const FileEntity& entity, const QColor& iconColour, qreal ratio)
{
    switch (headKind(entity)) {
    case HeadKind::zip:
        return centred(libraryPicture(QStringLiteral("assets/icon/zip.svg"), pictureSize, ratio, iconColour), ratio);
    case HeadKind::apk:
        return centred(libraryPicture(QStringLiteral("assets/icon/android.svg"), 24, ratio, iconColour), ratio);
    case HeadKind::video:
        return centred(libraryPicture(QStringLiteral("assets/icon/video_collection.svg"), 24, ratio, iconColour),
                       ratio);
    case HeadKind::thumbnail: {
        const QPixmap picture = thumbnail(entity.path, ratio);
        if (!picture.isNull())
            return picture;
        break; // unreadable image: the generic file picture
    }
    case HeadKind::directory:
        return centred(libraryPicture(QStringLiteral("assets/icon/directory.svg"), pictureSize, ratio, iconColour),
                       ratio);
    case HeadKind::file:
        break;
    }
    // The generic file picture gets no tint, unlike the other library pictures.
    return centred(libraryPicture(QStringLiteral("assets/icon/file.svg"), pictureSize, ratio), ratio);
}

} // namespace tolvane::filemanager
