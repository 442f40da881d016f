#pragma once

#include <QString>

namespace tolvane {

// Program-wide constants. Ports are fixed; the command line and tests may pass other
// ports to the servers directly, nothing changes these.
struct Config {
    static inline const QString packageName = QStringLiteral("com.quenlo.tolvane");
    static constexpr quint16 chatPort = 7000;
    static constexpr quint16 shelfPort = 8001;
    static constexpr quint16 shelfAllPort = 8000;
    static constexpr quint16 discoveryPort = 4545;
    // Put in front of the program's own asset paths; the file manager changes it.
    static inline QString assetPrefix;
};

struct Assets {
    static inline const QString dir = QStringLiteral("assets/icon/directory.svg");
};

} // namespace tolvane
