#pragma once

#include <QString>
#include <QStringList>

namespace tolvane {

// What a sharing window needs from the rest of the process: addresses, discovery, the
// chat server and the shared-file server. The process-wide implementation wires the
// singletons; tests replace the parts that would reach the network.
class WindowServices {
public:
    virtual ~WindowServices() = default;

    virtual QStringList localAddress() = 0;

    virtual void disableShowDialog() = 0;
    virtual void enableShowDialog() = 0;
    virtual void startSendBoardcast(const QString& text) = 0;
    virtual void stopSendBoradcast() = 0;

    // Starts this process's chat server once; later calls reuse it.
    virtual void createChatServer() = 0;
    virtual quint16 chatPort() const = 0;

    // Registers a local file with the shared-file server under "/" + urlPath and makes
    // sure that server runs. Throws std::runtime_error when the file cannot be shared.
    virtual void serveFile(const QString& path, const QString& urlPath) = 0;
    virtual quint16 shelfPort() const = 0;
};

} // namespace tolvane
