#pragma once

#include <QtGlobal>

namespace tolvane::http {

// What one client may cost the server. A request outside these gets a clear 4xx and its
// connection closes, so a bad client can neither pin memory nor hold a slot for good.
struct HttpLimits {
    qsizetype maxHeadBytes = 16 * 1024; // request line and headers: else 431
    int maxHeaderCount = 100;           // else 431
    qint64 maxBodyBytes = 1024 * 1024;  // none of our routes takes a body; larger ones get 413
    int headTimeoutMs = 10'000;         // from the first byte of a head to its end: else 408
    int firstRequestTimeoutMs = 5'000;  // a new connection that has sent no whole head yet
    int idleTimeoutMs = 60'000;         // a kept-alive connection between requests
    int sendStallTimeoutMs = 60'000;    // a response the client stops reading
    int maxConnections = 512;           // beyond this, new connections wait in the backlog
    int maxConnectionsPerPeer = 32;     // one address's further connections are closed at once
};

} // namespace tolvane::http
