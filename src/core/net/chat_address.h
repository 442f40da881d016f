#pragma once

#include "config/config.h"

#include <QString>

namespace tolvane {

// The base address of a chat server, cleaned from what a person typed or pasted.
struct ChatAddress {
    enum class Error {
        None,
        Empty,  // nothing but blanks
        Scheme, // a scheme other than http
        Invalid // no host, a bad port, a path or blanks inside
    };

    QString address; // "http://host:port", when error is None
    Error error = Error::None;
};

// Trims blanks, accepts a missing or any-case "http://", keeps a port that is given and
// adds the chat port only when none is, and drops trailing slashes and a trailing
// "/chat" (the route the client adds itself). So "192.168.1.20" and
// "HTTP://192.168.1.20/" both give "http://192.168.1.20:7000", "host:8000" stays on 8000.
ChatAddress cleanChatAddress(const QString& typed, quint16 chatPort = Config::chatPort);

} // namespace tolvane
