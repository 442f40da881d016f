/*
 * Owns the process-wide servers: the file-system HTTP server, the shared-file HTTP server, the
 * chat server and network discovery. Each server keeps a ServiceState, and each failure goes out
 * as a stateChanged signal and a coded Notice instead of an exception. Windows reach these through
 * one ServicesWindowAdapter from windowServices(). Shared files and zips are routes on the single
 * router_, and the shared-file server is only started when the first route is added. start() must
 * first set up the program's folders, because the chat server takes its web folder from them.
 */
#include "services.h"

#include "controller/chat_socket.h"
#include "discovery/global.h"
#include "file_size_utils.h"
#include "http/http_server.h"
#include "http/shelf_router.h"
#include "http/shelf_static.h"
#include "http/static_handler.h"
#include "http/zip_stream.h"
#include "logging.h"
#include "model/message_file_info.h"
#include "platform.h"
#include "platform_util.h"
#include "runtime_envir.h"
#include "server/chat_server.h"
#include "server/socket_page.h"
#include "server/upload_sink.h"
#include "startup/web_bundle.h"

#include <QDir>
#include <QFileInfo>

namespace tolvane {
namespace {

// What a window asks of the process, answered by the one Services object.
class ServicesWindowAdapter final : public WindowServices {
public:
    // Forwards every WindowServices call to the Services object, whose pointer it keeps without
    // owning it.
    explicit ServicesWindowAdapter(Services* services)
        : services_(services)
    {
    }

    QStringList localAddress() override { return services_->localAddresses(); }
    void disableShowDialog() override { services_->discovery().disableShowDialog(); }
    void enableShowDialog() override { services_->discovery().enableShowDialog(); }
    void startSendBoardcast(const QString& text) override { services_->discovery().startSendBoardcast(text); }
    void stopSendBoradcast() override { services_->discovery().stopSendBoradcast(); }
    // Follows the convention of the file-serving calls below: an empty string means success,
    // otherwise the error text is returned.
    QString createChatServer() override
    {
        const ServiceState& state = services_->startChatServer();
        return state.running ? QString() : state.error;
    }
    quint16 chatPort() const override { return services_->chatServerState().port; }
    QString serveFile(const QString& path, const QString& urlPath) override
    {
        return services_->serveFile(path, urlPath);
    }
    quint16 shelfPort() const override { return services_->sharedFileServer().port; }
    void unserveFile(const QString& urlPath) override { services_->unserveFile(urlPath); }
    QString serveZip(const QString& urlPath, const QString& archiveName, const QList<ZipItem>& entries) override
    {
        return services_->serveZip(urlPath, archiveName, entries);
    }
    bool openUploads(std::shared_ptr<const UploadSink> sink) override
    {
        return services_->openUploads(std::move(sink));
    }
    void closeUploads(const UploadSink* sink) override { services_->closeUploads(sink); }
    QString uploadsFolder() override { return services_->uploadsFolder(); }

private:
    Services* services_;
};

// For example "chat server: cannot listen on port 7000: " followed by the socket's error string.
QString listenError(const char* what, quint16 port, const QString& why)
{
    return QStringLiteral("%1: cannot listen on port %2: %3").arg(QLatin1String(what)).arg(port).arg(why);
}

} // namespace

// Each state starts with its configured port, so addresses can be shown before listening; a
// successful listen replaces it with the bound port, which matters when 0 was asked for.
Services::Services(ServicesOptions options, QObject* parent)
    : QObject(parent)
    , options_(std::move(options))
    , router_(std::make_shared<http::ShelfRouter>())
    , discovery_(new Global(options_.discoveryPort, {}, this))
{
    // Registered so that Notice values can travel through queued signal connections.
    qRegisterMetaType<Notice>();
    fileSystem_.port = options_.fsPort;
    chat_.port = options_.chatPort;
    shared_.port = options_.sharePort;
}

Services::~Services()
{
    // Members of a window this process hosted learn that it closed, not that the
    // network failed.
    if (chatServer_)
        chatServer_->page().closeAll(QWebSocketProtocol::CloseCodeGoingAway, ChatSocket::windowClosedReason);
}

// Emits stateChanged before notice, so a slot reacting to the notice already sees the failed
// state; the notice carries no subject and no entry.
void Services::fail(ServiceState& state, const QString& code, const QString& text)
{
    state.running = false;
    state.error = text;
    // The front end tells the person; the log keeps it for whoever asks for detail.
    qCDebug(lcStartup).noquote() << text;
    Q_EMIT stateChanged();
    Q_EMIT notice({Notice::Severity::Error, text, code, {}, -1});
}

// Returns false only when the folders cannot be set up; a server that fails to listen is reported
// by a notice and start() still returns true.
bool Services::start()
{
    try {
        RuntimeEnvir::initEnvirWithPackageName(Config::packageName);
    } catch (const std::exception& error) {
        // Without its folders the program still shows its screens; nothing else starts.
        const QString text = QStringLiteral("cannot set up the program's folders: ") + QString::fromUtf8(error.what());
        qCCritical(lcStartup).noquote() << text;
        Q_EMIT notice({Notice::Severity::Error, text, QStringLiteral("folders"), {}, -1});
        return false;
    }
    // The file-system server is started only on desktop platforms or Android, and only when it was
    // not switched off in the options.
    if (options_.fileSystemServer && (PlatformUtil::isDesktop() || currentPlatform() == Platform::Android))
        startFileSystemServer();
    if (options_.discovery)
        startDiscovery();
    // The browser client must be in place before a browser asks the chat server for it;
    // unpacking a few hundred kilobytes takes milliseconds.
    if (!unpack())
        Q_EMIT notice({Notice::Severity::Warning,
                       QStringLiteral("the browser client could not be unpacked completely"),
                       QStringLiteral("webClient"),
                       {},
                       -1});
    return true;
}

QString Services::fileSystemRoot() const
{
    return options_.fileSystemRoot.isEmpty() ? http::ShelfStatic::rootFor(currentPlatform()) : options_.fileSystemRoot;
}

// A second call is harmless while the server runs; creating the static handler can throw, and that
// is turned into a failure notice.
bool Services::startFileSystemServer()
{
    if (fileSystemServer_)
        return true;
    std::shared_ptr<http::IRequestHandler> handler;
    try {
        handler = http::createStaticHandler(fileSystemRoot(), options_.showHidden);
    } catch (const std::exception& error) {
        fail(fileSystem_, QStringLiteral("fileSystemServer"),
             QStringLiteral("file-system server: ") + QString::fromUtf8(error.what()));
        return false;
    }
    fileSystemServer_ = listen(std::move(handler), options_.fsPort, fileSystem_, "file-system server",
                               QStringLiteral("fileSystemServer"));
    return fileSystemServer_ != nullptr;
}

// On success the whole state is replaced, which also clears an error left over from an earlier
// attempt.
std::unique_ptr<http::HttpServer> Services::listen(std::shared_ptr<http::IRequestHandler> handler, quint16 port,
                                                   ServiceState& state, const char* what, const QString& code)
{
    auto server = std::make_unique<http::HttpServer>(std::move(handler));
    if (!server->listen(options_.address, port)) {
        fail(state, code, listenError(what, port, server->errorString()));
        return nullptr;
    }
    state = {true, server->serverPort(), {}};
    qCInfo(lcHttp).noquote() << what << "listening on port" << state.port;
    Q_EMIT stateChanged();
    return server;
}

// The error is cleared too, so a server that was switched off is not shown as one that failed.
void Services::stopFileSystemServer()
{
    if (!fileSystemServer_)
        return;
    // Closing drops the open connections too: switched off means nobody reads on.
    fileSystemServer_.reset();
    fileSystem_.running = false;
    fileSystem_.error.clear();
    qCInfo(lcHttp) << "file-system server stopped";
    Q_EMIT stateChanged();
}

QStringList Services::fileSystemAddresses() const
{
    QStringList addresses;
    if (!fileSystem_.running)
        return addresses;
    const QStringList hosts = options_.address == QHostAddress(QHostAddress::AnyIPv4)
                                  ? localAddresses()
                                  : QStringList{options_.address.toString()};
    for (const QString& host : hosts)
        addresses.append(QStringLiteral("http://%1:%2/").arg(host).arg(fileSystem_.port));
    return addresses;
}

// chatStarted_ is set only once the folders are known; after that, a later call returns the stored
// state even when listening failed, and no second attempt is made.
const ServiceState& Services::startChatServer()
{
    if (chatStarted_)
        return chat_;
    qCDebug(lcChat) << "chat server starting...";
    QString webFolder;
    try {
        webFolder = RuntimeEnvir::filesPath();
    } catch (const std::exception& error) {
        // Not started: a later call, once the folders exist, may still start it.
        fail(chat_, QStringLiteral("chatServer"), QStringLiteral("chat server: ") + QString::fromUtf8(error.what()));
        return chat_;
    }
    chatStarted_ = true;
    // The server object stays allocated after a failed listen, which is why openUploads also
    // checks chat_.running.
    chatServer_ = new ChatServer(webFolder, this);
    if (chatServer_->listen(options_.address, options_.chatPort)) {
        chat_ = {true, chatServer_->serverPort(), {}};
        qCInfo(lcChat).noquote() << "Server started on:"
                                 << QStringLiteral("%1:%2").arg(options_.address.toString()).arg(chat_.port);
        Q_EMIT stateChanged();
    } else {
        fail(chat_, QStringLiteral("chatServer"),
             listenError("chat server", options_.chatPort, chatServer_->errorString()));
    }
    return chat_;
}

const ServiceState& Services::startSharedFileServer()
{
    if (sharedServer_)
        return shared_;
    // A failure is tried again with the next shared file: the port may be free by then.
    sharedServer_ =
        listen(router_, options_.sharePort, shared_, "shared-file server", QStringLiteral("sharedFileServer"));
    return shared_;
}

// The route is added before the server starts, so a route that throws never starts the server; if
// listening then fails, the route stays on the router.
QString Services::serveFile(const QString& path, const QString& urlPath)
{
    try {
        http::addFileRoute(*router_, path, urlPath);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    const ServiceState& state = startSharedFileServer();
    return state.running ? QString() : state.error;
}

QString Services::serveZip(const QString& urlPath, const QString& archiveName,
                           const QList<WindowServices::ZipItem>& entries)
{
    // Each item is copied field by field into the HTTP layer's entry type.
    QList<http::ZipEntry> zipEntries;
    zipEntries.reserve(entries.size());
    for (const WindowServices::ZipItem& item : entries)
        zipEntries.append({item.name, item.path, item.size});
    // Router paths carry a leading slash, which the window's URL paths lack.
    http::addZipRoute(*router_, "/" + urlPath.toUtf8(), archiveName, std::move(zipEntries));
    const ServiceState& state = startSharedFileServer();
    return state.running ? QString() : state.error;
}

void Services::unserveFile(const QString& urlPath)
{
    // The same slash is added as in serveZip, so this removes the route that serveZip added.
    router_->remove("/" + urlPath.toUtf8());
}

bool Services::openUploads(std::shared_ptr<const UploadSink> sink)
{
    // Uploads need a chat server that is actually listening, not just created.
    if (!chatServer_ || !chat_.running)
        return false;
    chatServer_->setUploadSink(std::move(sink));
    return true;
}

void Services::closeUploads(const UploadSink* sink)
{
    if (chatServer_)
        chatServer_->clearUploadSink(sink);
}

QString Services::uploadsFolder() const
{
    // Empty when the environment has no DATA entry.
    const QString data = RuntimeEnvir::environment().value(QStringLiteral("DATA"));
    return data.isEmpty() ? QString() : QDir(data).filePath(QStringLiteral("uploads"));
}

// Accepts uploads into the folder for a relay without a window of its own: each uploaded file is
// served on the shared-file server and announced in the chat page as a file record. A file that
// cannot be served is only logged and is never announced.
bool Services::openRelayUploads(const QString& folder, const UploadLimits& limits)
{
    if (!QDir().mkpath(folder))
        return false;
    auto sink = std::make_shared<UploadSink>();
    sink->folder = QFileInfo(folder).absoluteFilePath();
    sink->limits = limits;
    sink->uploaded = [this](const UploadedFile& file) {
        const QString url = ChatController::urlPathOf(file.path);
        const QString error = serveFile(file.path, url);
        if (!error.isEmpty()) {
            qCWarning(lcChat).noquote() << "cannot share the upload" << file.path << '-' << error;
            return;
        }
        // The relay has no window of its own: the room hears of the file as from a member.
        MessageFileInfo record;
        record.fileName = file.name;
        record.filePath = ChatController::slashPath(file.path);
        record.fileSize = FileSizeUtils::getFileSize(file.size);
        // The record lists one base address per local address on the shared-file server's port,
        // the port that serveFile has just made sure is open.
        record.url = ChatController::baseAddressList(localAddresses(), shared_.port);
        chatServer_->page().post(record.toText());
    };
    if (!openUploads(sink))
        return false;
    // The sink is kept only when the chat server took it, so a failed call leaves relaySink_ as it
    // was.
    relaySink_ = std::move(sink);
    return true;
}

bool Services::startDiscovery()
{
    discovery_->initGlobal();
    // A discovery socket that is not listening is only a warning: the servers keep working without
    // discovery.
    if (!discovery_->multicast().isListening()) {
        const QString text = QStringLiteral("discovery: cannot listen on UDP port %1: %2")
                                 .arg(options_.discoveryPort)
                                 .arg(discovery_->multicast().lastError());
        qCWarning(lcDiscovery).noquote() << text;
        Q_EMIT notice({Notice::Severity::Warning, text, QStringLiteral("discovery"), {}, -1});
        return false;
    }
    return true;
}

QStringList Services::localAddresses() const
{
    QStringList addresses = PlatformUtil::localAddress();
    // With the filter on, every address that starts with "10." is dropped.
    if (mobileAddressFilter_)
        addresses.removeIf([](const QString& address) { return address.startsWith(QStringLiteral("10.")); });
    return addresses;
}

// Created on first use; every window opened afterwards shares this one adapter.
std::shared_ptr<WindowServices> Services::windowServices()
{
    if (!windowServices_)
        windowServices_ = std::make_shared<ServicesWindowAdapter>(this);
    return windowServices_;
}

// Each call gives a new controller that the caller owns, built on the shared adapter.
std::unique_ptr<ChatController> Services::openWindow(ChatOptions options, QObject* parent)
{
    return std::make_unique<ChatController>(std::move(options), windowServices(), parent);
}

} // namespace tolvane
