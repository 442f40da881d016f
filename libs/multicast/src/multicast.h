#pragma once

#include "boardcast.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QUdpSocket;

namespace tolvane {

// Announces this device's sharing window on the local network and hears the
// announcements of others. It carries an opaque text: what the text means is the
// business of its one user (Global). Both halves run on the event loop.
class Multicast final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Multicast)

public:
    static constexpr quint16 defaultPort = 4545;
    // Called with the datagram's text and the numeric text of its sender's address.
    using Listener = std::function<void(const QString& message, const QString& address)>;

    // `localAddress` picks the addresses whose /24 broadcast each cycle reaches; by
    // default the interfaces' own.
    explicit Multicast(quint16 port = defaultPort, AddressSource localAddress = {}, QObject* parent = nullptr);
    ~Multicast() override;

    // Announces `message` now and then every second until stopped. While announcing,
    // further starts are ignored: the running loop keeps its message.
    void startSendBoardcast(const QString& message);
    // Ends the running announcement for good: nothing of it leaves after this returns,
    // also when a new start follows at once.
    void stopSendBoardcast();
    // Adds a callback; the first call starts listening for the rest of the process.
    // There is no way to remove one.
    void addListener(Listener callback);

    quint16 port() const { return port_; }
    bool isStartSend() const { return isStartSend_; }
    bool isStartReceive() const { return isStartReceive_; }
    // Whether the listening socket holds the port (false before the first listener
    // and when another program holds the port without sharing it).
    bool isListening() const;
    // Why the last start or the listener could not bind, for the log and the terminal.
    QString lastError() const { return lastError_; }

private:
    void receiveBoardcast();
    void readDatagrams();
    void notifiAll(const QString& message, const QString& address);

    const quint16 port_;
    const AddressSource localAddress_;
    QList<Listener> listeners_;
    // The sending socket of the current start; its timers die with it, which is what
    // keeps a stopped loop silent.
    QPointer<QUdpSocket> socket_;
    QUdpSocket* receiveSocket_ = nullptr;
    bool isStartSend_ = false;
    bool isStartReceive_ = false;
    QString lastError_;
};

} // namespace tolvane
