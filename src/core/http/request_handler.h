#pragma once

#include "http_request.h"
#include "http_response.h"

#include <QtGlobal>

class QTcpSocket;

namespace tolvane::http {

// Turns requests into responses, apart from any socket, so that handlers are tested
// without a server and the server without real handlers.
class IRequestHandler {
public:
    virtual ~IRequestHandler() = default;

    // Answers one request on the event loop. A handler that throws gets a 500 answer.
    virtual HttpResponse handleRequest(const HttpRequest& request) = 0;

    // A request that waits behind the one being answered (a client sending requests ahead,
    // pipelined): work its answer will need before it can start, such as a file's digest,
    // may begin now, off the event loop, so that the answer goes out as soon as its turn
    // comes. Nothing is answered here; the request is handed to handleRequest() later.
    virtual void prepare(const HttpRequest& request) { Q_UNUSED(request); }

    // Asked for every request head before any byte of that request is consumed: true when
    // the connection is to be handed over (a WebSocket upgrade) instead of answered.
    virtual bool wantsConnection(const HttpRequest& request) const
    {
        Q_UNUSED(request);
        return false;
    }

    // False when wantsConnection() never says yes. The server may then read and write the
    // socket descriptor itself, without QTcpSocket (less work per request), and does not
    // ask wantsConnection().
    virtual bool mayTakeConnections() const { return true; }

    // Receives the connection after wantsConnection() said yes. By then the server has
    // removed all of its connections to the socket's signals, stopped its timers and given
    // up ownership (the socket has no parent); it never touches the socket again. The
    // request's bytes are still unread in the socket, so QWebSocketServer::handleConnection()
    // can read the handshake itself. The receiver owns the socket from here on.
    virtual void takeConnection(const HttpRequest& request, QTcpSocket* socket)
    {
        Q_UNUSED(request);
        Q_UNUSED(socket);
    }
};

} // namespace tolvane::http
