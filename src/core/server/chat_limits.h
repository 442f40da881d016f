#pragma once

#include <QtGlobal>

namespace tolvane {

// What one device of the network can make the chat server hold. Any browser on the
// network may connect, so none of these may grow with what a peer sends or fails to read.
struct ChatLimits {
    // One incoming text; a longer one closes its connection with 1009 (message too big).
    // A window's texts are short: file contents never travel through the chat.
    qint64 maxTextBytes = qint64(1) << 20;
    // The history keeps the newest texts within both bounds, dropping the oldest.
    qint64 maxHistoryBytes = qint64(64) << 20;
    qsizetype maxHistoryTexts = 100'000;
    // Data queued for one connection and not yet taken by the kernel; a connection past
    // it has stopped reading and is dropped, so that it holds neither memory nor others.
    qint64 maxUnsentBytes = qint64(16) << 20;
    // A history replay is written in steps of about this much as the connection drains,
    // so that a long history never sits whole in one connection's buffer.
    qint64 replayStepBytes = qint64(1) << 20;
    // Open chat connections: in all, and from one address (a browser holds one).
    int maxConnections = 1024;
    int maxConnectionsPerPeer = 32;
    // Rooms one connection can be in; later joins are relayed like any text but join nothing.
    qsizetype maxRoomsPerConnection = 64;
};

} // namespace tolvane
