/*
 * Holds one process-wide scale, set by init from a window's size, that w() and wi() multiply
 * lengths by.
 */
#include "screen_adapter.h"

#include "logging.h"
#include "platform_util.h"

#include <QWidget>
#include <QtGlobal>

namespace tolvane {

ScreenAdapter& ScreenAdapter::instance()
{
    static ScreenAdapter adapter;
    return adapter;
}

void ScreenAdapter::init(double designWidth, const QWidget* window)
{
    const double ratio = window->devicePixelRatioF();
    init(designWidth, QSizeF(window->size()) * ratio, ratio);
}

void ScreenAdapter::init(double designWidth, QSizeF physicalSize, double devicePixelRatio)
{
    const QSizeF logical = physicalSize / devicePixelRatio;
    double width = designWidth;
    // Desktop divides by the logical width itself, giving 1; a device whose longer side exceeds
    // 1000 gets 1.2 (828 wide: 828/690); otherwise logical over design width, 375/414 ≈ 0.906.
    if (PlatformUtil::isDesktop())
        width = logical.width();
    else if (qMax(logical.width(), logical.height()) > 1000)
        width = logical.width() / 1.2;
    qCDebug(lcGui).noquote() << " ->" << physicalSize.width() << width;
    // A width of 0 or below keeps the previous scale rather than dividing by zero.
    if (width > 0)
        scale_ = logical.width() / width;
}

double ScreenAdapter::designWidthFor(QSizeF size)
{
    return size.width() > size.height() ? 896 : 414;
}

} // namespace tolvane
