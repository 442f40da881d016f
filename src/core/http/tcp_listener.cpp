/*
 * In descriptor mode accepted sockets are queued as plain descriptors instead of being handed to
 * QTcpServer; any still queued when the listener is destroyed are closed.
 */
#include "tcp_listener.h"

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace tolvane::http {

TcpListener::~TcpListener()
{
#ifdef Q_OS_UNIX
    for (const int descriptor : std::as_const(descriptors_))
        ::close(descriptor);
#endif
}

void TcpListener::incomingConnection(qintptr socketDescriptor)
{
#ifdef Q_OS_UNIX
    if (descriptorMode_) {
        descriptors_.append(int(socketDescriptor));
        return;
    }
#endif
    QTcpServer::incomingConnection(socketDescriptor);
}

} // namespace tolvane::http
