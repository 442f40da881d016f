#pragma once

#include "config/config.h"
#include "controller/window_services.h"

namespace tolvane {

// The window services of a running program: the process's discovery, chat server and
// shared-file server singletons. Ports other than the fixed ones serve the terminal's
// options and tests.
class ProcessWindowServices : public WindowServices {
public:
    explicit ProcessWindowServices(quint16 chatPort = Config::chatPort, quint16 shelfPort = Config::shelfPort);

    QStringList localAddress() override;
    void disableShowDialog() override;
    void enableShowDialog() override;
    void startSendBoardcast(const QString& text) override;
    void stopSendBoradcast() override;
    void createChatServer() override;
    quint16 chatPort() const override { return chatPort_; }
    void serveFile(const QString& path, const QString& urlPath) override;
    quint16 shelfPort() const override { return shelfPort_; }

private:
    quint16 chatPort_;
    quint16 shelfPort_;
};

} // namespace tolvane
