#pragma once

#include "config/config.h"

#include <QString>
#include <QStringList>

namespace tolvane {

struct StartupOptions {
    // The file-system server exposes the whole root to the network; a front end may
    // keep it closed.
    bool fileSystemServer = true;
    quint16 fsPort = Config::shelfAllPort;
};

struct StartupReport {
    bool fileSystemServer = false;
    QString fileSystemRoot;
    // One browse address per local address.
    QStringList fileSystemAddresses;
};

// What every front end starts with: the program's folders, the file-system server (on
// phones and desktop systems), the discovery listener and the browser client unpacked
// into the files folder. Only the folders are waited for.
StartupReport startServices(const StartupOptions& options);

} // namespace tolvane
