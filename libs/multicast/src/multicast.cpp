#include "multicast.h"

#include "logging.h"

#include <QNetworkDatagram>
#include <QStringDecoder>
#include <QTimer>
#include <QUdpSocket>
#include <QVariant>
#include <chrono>

namespace tolvane {
namespace {
constexpr auto cyclePause = std::chrono::seconds(1);
constexpr int multicastTtl = 255;

// Address reuse on (several instances on one machine share the port), port reuse off.
constexpr QUdpSocket::BindMode bindMode = QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint;
} // namespace

Multicast::Multicast(quint16 port, AddressSource localAddress, QObject* parent)
    : QObject(parent)
    , port_(port)
    , localAddress_(localAddress ? std::move(localAddress) : AddressSource(&Boardcast::localAddress))
{
}

Multicast::~Multicast() = default;

void Multicast::startSendBoardcast(const QString& message)
{
    if (isStartSend_)
        return;
    isStartSend_ = true;

    auto* socket = new QUdpSocket(this);
    socket_ = socket;
    // Qt turns SO_BROADCAST on for every UDP socket it creates, which the directed
    // broadcasts need.
    if (!socket->bind(QHostAddress::AnyIPv4, 0, bindMode)) {
        // Counts as running, silently, until the next stop: later starts stay ignored
        // just as while announcing.
        lastError_ = socket->errorString();
        qCWarning(lcDiscovery).noquote() << "announcing failed:" << lastError_;
        return;
    }
    socket->setSocketOption(QAbstractSocket::MulticastTtlOption, QVariant(multicastTtl));

    const QByteArray bytes = message.toUtf8();
    auto* timer = new QTimer(socket);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(cyclePause);
    const auto cycle = [socket, bytes, port = port_, source = localAddress_] {
        Boardcast::boardcast(*socket, bytes, port, source);
    };
    connect(timer, &QTimer::timeout, socket, cycle);
    cycle();
    timer->start();
}

void Multicast::stopSendBoardcast()
{
    if (!isStartSend_)
        return;
    isStartSend_ = false;
    // Deleting the socket also deletes its cycle timer and cancels the pending 10 ms
    // step of a cycle, so no datagram of this start can follow.
    delete socket_.data();
}

void Multicast::addListener(Listener callback)
{
    if (!isStartReceive_) {
        receiveBoardcast();
        isStartReceive_ = true;
    }
    listeners_.append(std::move(callback));
}

bool Multicast::isListening() const
{
    return receiveSocket_ && receiveSocket_->state() == QAbstractSocket::BoundState;
}

void Multicast::receiveBoardcast()
{
    receiveSocket_ = new QUdpSocket(this);
    if (!receiveSocket_->bind(QHostAddress::AnyIPv4, port_, bindMode)) {
        // Discovery stays silent for this process; there is nothing to retry against.
        lastError_ = receiveSocket_->errorString();
        qCWarning(lcDiscovery).noquote() << "cannot listen for announcements on UDP port" << port_ << ":" << lastError_;
        return;
    }
    receiveSocket_->setSocketOption(QAbstractSocket::MulticastTtlOption, QVariant(multicastTtl));
    // The group on the interface the system picks; directed broadcasts still arrive
    // when joining fails (no multicast route, for example).
    if (!receiveSocket_->joinMulticastGroup(Boardcast::mDnsAddressIPv4())) {
        qCWarning(lcDiscovery).noquote() << "cannot join" << Boardcast::mDnsAddressIPv4().toString() << ":"
                                         << receiveSocket_->errorString();
    }
    connect(receiveSocket_, &QUdpSocket::readyRead, this, &Multicast::readDatagrams);
}

void Multicast::readDatagrams()
{
    while (receiveSocket_->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = receiveSocket_->receiveDatagram();
        if (!datagram.isValid())
            continue;
        // Strict UTF-8: a malformed datagram is dropped whole. A leading BOM is kept
        // as text, so callbacks see exactly what was sent.
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        const QString text = decoder(datagram.data());
        if (decoder.hasError()) {
            qCDebug(lcDiscovery).noquote()
                << "dropped a datagram that is not UTF-8 from" << datagram.senderAddress().toString();
            continue;
        }
        notifiAll(text, datagram.senderAddress().toString());
    }
}

void Multicast::notifiAll(const QString& message, const QString& address)
{
    // A copy, so that a callback adding another cannot invalidate this iteration.
    const QList<Listener> callbacks = listeners_;
    for (const Listener& callback : callbacks)
        callback(message, address);
}

} // namespace tolvane
