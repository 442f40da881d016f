#pragma once

#include <QString>
#include <QStringList>

namespace tolvane {

// What a sharing window needs from the rest of the process: addresses, discovery, the
// chat server and the shared-file server. The process's Services answer them; tests
// replace the parts that would reach the network.
class WindowServices {
public:
    virtual ~WindowServices() = default;

    virtual QStringList localAddress() = 0;

    virtual void disableShowDialog() = 0;
    virtual void enableShowDialog() = 0;
    virtual void startSendBoardcast(const QString& text) = 0;
    virtual void stopSendBoradcast() = 0;

    // Starts this process's chat server once; later calls reuse it. Empty when it
    // listens, else why it does not.
    virtual QString createChatServer() = 0;
    virtual quint16 chatPort() const = 0;

    // Registers a local file with the shared-file server under "/" + urlPath and makes
    // sure that server runs. Empty on success, else why the file cannot be shared.
    virtual QString serveFile(const QString& path, const QString& urlPath) = 0;
    virtual quint16 shelfPort() const = 0;
};

} // namespace tolvane
