#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace tolvane {

struct UploadSink;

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
    // Serves a zip of `entries` (name inside the archive, path on disk, size; folders'
    // names end in "/") under "/" + urlPath. Empty on success, else why not.
    struct ZipItem {
        QString name;
        QString path;
        qint64 size = 0;
    };
    virtual QString serveZip(const QString& urlPath, const QString& archiveName, const QList<ZipItem>& entries)
    {
        Q_UNUSED(urlPath);
        Q_UNUSED(archiveName);
        Q_UNUSED(entries);
        return QStringLiteral("no zip here");
    }
    // Takes the route back from the shared-file server; its file is no longer served.
    virtual void unserveFile(const QString& urlPath) { Q_UNUSED(urlPath); }

    // Opens the chat server's upload route into `sink` (a host's window). False when the
    // route cannot open here.
    virtual bool openUploads(std::shared_ptr<const UploadSink> sink)
    {
        Q_UNUSED(sink);
        return false;
    }
    // Closes it again if `sink` is the one open; running uploads stop and leave nothing.
    virtual void closeUploads(const UploadSink* sink) { Q_UNUSED(sink); }
    // The folder that holds every window's uploads; empty when there is none.
    virtual QString uploadsFolder() { return {}; }
};

} // namespace tolvane
