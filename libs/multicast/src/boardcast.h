#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QStringList>
#include <functional>

class QUdpSocket;

namespace tolvane {

// The local IPv4 addresses that one announcement cycle broadcasts to.
using AddressSource = std::function<QStringList()>;

// One announcement cycle and the address rules it uses.
namespace Boardcast {

// The discovery group (the mDNS group, which every LAN host lets through).
const QHostAddress& mDnsAddressIPv4();

// The cycle: the bytes to the group at once, then, 10 ms later, to the /24 directed
// broadcast address of every address that `localAddress` gives at that moment. The
// delayed part is bound to the socket: once the socket is gone, nothing more leaves.
void boardcast(QUdpSocket& socket, const QByteArray& bytes, quint16 port, const AddressSource& localAddress);

// The local IPv4 addresses, stricter than PlatformUtil::localAddress: only whole
// dotted quads, loopback and link-local left out, in interface order.
QStringList localAddress();
QStringList localAddressFrom(const QList<QHostAddress>& addresses);
// Whether the whole text is a dotted quad; false for a null text.
bool hasMatch(const QString& text);
// 192.168.1.20 gives 192.168.1.255, whatever the real netmask.
QString directedBroadcastAddress(const QString& address);

} // namespace Boardcast
} // namespace tolvane
