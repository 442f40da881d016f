#pragma once

#include "platform.h"

#include <QString>

namespace tolvane::http {

// The file-system server (port 8000) serves the device's files as browsable listings;
// the process's Services run it. This tells which folder it serves by default.
class ShelfStatic final {
public:
    // "/" on desktop systems, "/sdcard" on Android, "E:\\" on Windows.
    static QString rootFor(Platform platform);
};

} // namespace tolvane::http
