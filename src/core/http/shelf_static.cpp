/*
 * Names the default folder of the file-system server per platform; every platform other than
 * Windows and Android gets "/".
 */
#include "shelf_static.h"

namespace tolvane::http {

QString ShelfStatic::rootFor(Platform platform)
{
    switch (platform) {
    case Platform::Windows:
        return QStringLiteral("E:\\");
    case Platform::Android:
        return QStringLiteral("/sdcard");
    default:
        return QStringLiteral("/");
    }
}

} // namespace tolvane::http
