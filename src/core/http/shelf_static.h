#pragma once

#include "platform.h"

#include <QString>

namespace tolvane::http {

class HttpServer;

// The file-system server (port 8000): the device's files as browsable listings, started
// once per process at start-up and running until the process ends.
class ShelfStatic final {
public:
    // The first call serves the platform's root on 0.0.0.0 and port(); later calls return at
    // once. Throws std::invalid_argument when the root is missing and std::runtime_error when
    // the port cannot be bound (on Windows a bind failure is dropped, as its bind is not
    // awaited there).
    static void start();

    // Another port for the next start() (the command line, tests); Config::shelfAllPort
    // otherwise. 0 picks a free port; server()->serverPort() tells which.
    static void setPort(quint16 port);
    // Whether the next start() lists and serves hidden entries (names beginning with ".");
    // it does not by default.
    static void setShowHidden(bool show);
    static quint16 port();
    // The listening server once start() has bound it, else nullptr.
    static HttpServer* server();

    // "/" on desktop systems, "/sdcard" on Android, "E:\\" on Windows.
    static QString rootFor(Platform platform);
};

} // namespace tolvane::http
