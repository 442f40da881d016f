#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace tolvane::gui {

// An icon from one of the program's SVG files, drawn afresh at every size and device
// pixel ratio (sharp on high-DPI screens), in `colour` when one is given.
QIcon svgIcon(const QString& path, const QColor& colour = {});
// The same as a picture of size x size device-independent pixels.
QPixmap svgPixmap(const QString& path, int size, qreal devicePixelRatio, const QColor& colour = {});

} // namespace tolvane::gui
