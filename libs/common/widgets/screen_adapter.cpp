#include "screen_adapter.h"

#include "platform_util.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtGlobal>

namespace tolvane {

ScreenAdapter& ScreenAdapter::instance()
{
    static ScreenAdapter adapter;
    return adapter;
}

void ScreenAdapter::init(double designWidth)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const double ratio = screen->devicePixelRatio();
    init(designWidth, QSizeF(screen->size()) * ratio, ratio);
}

void ScreenAdapter::init(double designWidth, QSizeF physicalSize, double devicePixelRatio)
{
    const QSizeF logical = physicalSize / devicePixelRatio;
    double width = designWidth;
    if (PlatformUtil::isDesktop())
        width = logical.width();
    else if (qMax(logical.width(), logical.height()) > 1000)
        width = logical.width() / 1.2;
    qInfo().noquote() << " ->" << physicalSize.width() << width;
    if (width > 0)
        scale_ = logical.width() / width;
}

} // namespace tolvane
