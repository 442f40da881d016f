/*
 * Sends one announcement cycle. The datagram goes to the mDNS group at once, then, after a 10 ms
 * single-shot timer tied to the socket, to the .255 address of each local IPv4 address.
 * localAddress filters interface addresses through hasMatch, and directedBroadcastAddress replaces
 * the last part of each one, so any other AddressSource must also give whole dotted quads.
 */
#include "boardcast.h"

#include "logging.h"
#include "platform_util.h"

#include <QRegularExpression>
#include <QTimer>
#include <QUdpSocket>
#include <chrono>

namespace tolvane::Boardcast {
namespace {
constexpr auto groupToBroadcastPause = std::chrono::milliseconds(10);

void send(QUdpSocket& socket, const QByteArray& bytes, const QHostAddress& to, quint16 port)
{
    // A refused send (an unreachable network, say) costs only this datagram; the rest
    // of the cycle and the next cycles still go out.
    if (socket.writeDatagram(bytes, to, port) < 0) {
        qCDebug(lcDiscovery).noquote() << "announcement to" << to.toString() << "refused:" << socket.errorString();
    }
}
} // namespace

const QHostAddress& mDnsAddressIPv4()
{
    static const QHostAddress address(QStringLiteral("224.0.0.251"));
    return address;
}

void boardcast(QUdpSocket& socket, const QByteArray& bytes, quint16 port, const AddressSource& localAddress)
{
    send(socket, bytes, mDnsAddressIPv4(), port);
    // The lambda copies bytes, port and the source because the caller's arguments may be gone when
    // the timer fires. The source is asked only then, so it gives the addresses of that moment.
    // Capturing the socket by reference holds only because the socket is the timer's context.
    QTimer::singleShot(groupToBroadcastPause, &socket, [&socket, bytes, port, localAddress] {
        for (const QString& address : localAddress())
            send(socket, bytes, QHostAddress(directedBroadcastAddress(address)), port);
    });
}

QStringList localAddress()
{
    QList<QHostAddress> addresses;
    for (const InterfaceAddresses& iface : PlatformUtil::interfaces())
        addresses += iface.addresses;
    return localAddressFrom(addresses);
}

QStringList localAddressFrom(const QList<QHostAddress>& addresses)
{
    QStringList result;
    for (const QHostAddress& address : addresses) {
        // Loopback and link-local addresses are dropped before the text test. IPv6 addresses never
        // pass hasMatch, because their text has colons.
        if (address.isLoopback() || address.isLinkLocal())
            continue;
        const QString text = address.toString();
        if (hasMatch(text))
            result.append(text);
    }
    return result;
}

bool hasMatch(const QString& text)
{
    static const QRegularExpression dottedQuad(QStringLiteral(R"(^(?:(?:^|\.)(?:2(?:5[0-5]|[0-4]\d)|1?\d?\d)){4}$)"));
    return !text.isNull() && dottedQuad.match(text).hasMatch();
}

QString directedBroadcastAddress(const QString& address)
{
    QStringList parts = address.split(u'.');
    parts.removeLast();
    return parts.join(u'.') + QStringLiteral(".255");
}

} // namespace tolvane::Boardcast
