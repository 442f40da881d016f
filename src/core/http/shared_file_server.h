#pragma once

#include "request_handler.h"

#include <memory>

namespace tolvane::http {

class HttpServer;

// The shared-file server (port 8001). Every file registration asks for it with app() as
// the handler; the first request binds the port and answers for every file registered
// before or after. Later requests are dropped, as a second bind on the held port would
// fail; after a failed bind (the port held by another program) the next request tries again.
class SharedFileServer final {
public:
    // True when the server listens after the call.
    static bool serve(const std::shared_ptr<IRequestHandler>& handler);

    // Another port for the binding request (the command line, tests); Config::shelfPort
    // otherwise. 0 picks a free port; server()->serverPort() tells which.
    static void setPort(quint16 port);
    static quint16 port();
    static HttpServer* server();
};

} // namespace tolvane::http
