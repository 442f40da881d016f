#pragma once

#include "file_entity.h"

#include <QColor>
#include <QPixmap>

namespace tolvane::filemanager {

// Which picture a row shows before its name; decided by the name, case-sensitively.
enum class HeadKind { zip, apk, video, thumbnail, file, directory };

HeadKind headKind(const FileEntity& entity);

// The library's picture at path (below the asset prefix), size x size device-independent
// pixels, tinted with colour when it is valid.
QPixmap libraryPicture(const QString& path, int size, qreal devicePixelRatio, const QColor& colour = {});

// The row's icon: a 30 x 30 picture for the entry.
QPixmap getWidgetFromExtension(const FileEntity& entity, const QColor& iconColour, qreal devicePixelRatio);

} // namespace tolvane::filemanager
