#pragma once

#include "app/notice.h"
#include "config/config.h"
#include "controller/chat_controller.h"
#include "server/upload_sink.h"

#include <QHostAddress>
#include <QObject>
#include <QStringList>
#include <memory>

namespace tolvane {

class ChatServer;
class Global;
namespace http {
class HttpServer;
class IRequestHandler;
class ShelfRouter;
} // namespace http

struct ServicesOptions {
    // The file-system server exposes the whole root to the network; a front end may
    // keep it closed.
    bool fileSystemServer = true;
    // Served by the file-system server; empty: the platform's root.
    QString fileSystemRoot;
    // Hidden entries (names beginning with ".") are kept out of it unless asked for.
    bool showHidden = false;
    // Ports other than the fixed ones serve the command line and tests; 0 picks a free one.
    quint16 fsPort = Config::shelfAllPort;
    quint16 sharePort = Config::shelfPort;
    quint16 chatPort = Config::chatPort;
    quint16 discoveryPort = Config::discoveryPort;
    // The discovery listener (a standing relay has no use for prompts).
    bool discovery = true;
    // Where the TCP servers listen.
    QHostAddress address = QHostAddress(QHostAddress::AnyIPv4);
};

// How one server stands: the port it really bound, or why it is not running.
struct ServiceState {
    bool running = false;
    quint16 port = 0;
    QString error;
};

// The running services of the process: the discovery listener, the file-system server,
// the shared-file server and the chat server, each created once and owned here. Every
// front end stands on one instance; nothing else starts a server. A server that cannot
// start is reported (state and notice), never only logged.
class Services final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Services)

public:
    explicit Services(ServicesOptions options = {}, QObject* parent = nullptr);
    ~Services() override;

    const ServicesOptions& options() const { return options_; }

    // Start-up: the program's folders, then the file-system server (desktop systems and
    // phones), the discovery listener and the browser client. A step that fails is
    // reported and the others go on; without folders nothing after them starts.
    // False when the folders could not be made.
    bool start();

    // The file-system server; the settings switch stops and starts it while running.
    bool startFileSystemServer();
    void stopFileSystemServer();
    const ServiceState& fileSystemServer() const { return fileSystem_; }
    QString fileSystemRoot() const;
    // One "http://A:port/" per local address while it runs.
    QStringList fileSystemAddresses() const;

    // The chat server. The first call starts it on the chat port; later calls keep it,
    // whatever became of that start (the first registration wins).
    const ServiceState& startChatServer();
    const ServiceState& chatServerState() const { return chat_; }
    ChatServer* chatServer() const { return chatServer_; }

    // Registers a local file with the shared-file server under "/" + urlPath and makes
    // sure that server listens. Empty on success, else why the file cannot be shared.
    QString serveFile(const QString& path, const QString& urlPath);
    const ServiceState& sharedFileServer() const { return shared_; }
    http::ShelfRouter& router() { return *router_; }
    // Listens without registering anything (tolvane serve --share does its own routes).
    const ServiceState& startSharedFileServer();
    // A folder's zip under "/" + urlPath (see WindowServices::serveZip).
    QString serveZip(const QString& urlPath, const QString& archiveName, const QList<WindowServices::ZipItem>& entries);
    // Takes a file's route back; the file is no longer served.
    void unserveFile(const QString& urlPath);

    // The upload route of the chat server, open while a window hosted here is (or a relay
    // asked for it). False without a running chat server.
    bool openUploads(std::shared_ptr<const UploadSink> sink);
    void closeUploads(const UploadSink* sink);
    // The data folder's "uploads" folder, where windows keep their uploads; empty before
    // the folders are set up.
    QString uploadsFolder() const;
    // A standing relay's uploads: into `folder`, shared by the shared-file server and
    // announced in the room as files of this device. False when the route cannot open.
    bool openRelayUploads(const QString& folder, const UploadLimits& limits = {});

    // The discovery listener and announcer.
    Global& discovery() { return *discovery_; }
    bool startDiscovery();

    // This device's addresses, afresh on every call, without the filtered ones.
    QStringList localAddresses() const;
    // Leaves addresses beginning "10." (taken for mobile data) out of localAddresses, and
    // so out of everything this device offers: links, join notices, announcements.
    void setMobileAddressFilter(bool enabled) { mobileAddressFilter_ = enabled; }
    bool mobileAddressFilter() const { return mobileAddressFilter_; }

    // A sharing window on these services.
    std::unique_ptr<ChatController> openWindow(ChatOptions options, QObject* parent = nullptr);
    // What a window needs of this object; shared by every window of the process.
    std::shared_ptr<WindowServices> windowServices();

Q_SIGNALS:
    // A server started, stopped or failed.
    void stateChanged();
    void notice(const tolvane::Notice& notice);

private:
    void fail(ServiceState& state, const QString& code, const QString& text);
    // A server for `handler` on `port`, or none with the failure told.
    std::unique_ptr<http::HttpServer> listen(std::shared_ptr<http::IRequestHandler> handler, quint16 port,
                                             ServiceState& state, const char* what, const QString& code);

    ServicesOptions options_;
    ServiceState fileSystem_;
    ServiceState chat_;
    ServiceState shared_;
    std::unique_ptr<http::HttpServer> fileSystemServer_;
    std::unique_ptr<http::HttpServer> sharedServer_;
    std::shared_ptr<http::ShelfRouter> router_;
    ChatServer* chatServer_ = nullptr;
    bool chatStarted_ = false;
    bool mobileAddressFilter_ = false;
    Global* discovery_;
    std::shared_ptr<WindowServices> windowServices_;
    std::shared_ptr<UploadSink> relaySink_;
};

} // namespace tolvane
