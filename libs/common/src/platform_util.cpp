/*
 * Gathers facts about the host: its non-loopback, non-link-local addresses per interface, the IPv4
 * texts among them, phone or desktop, and the environment for child processes. The address
 * selection takes a given interface list, so it also runs without real hardware.
 */
#include "platform_util.h"

#include "logging.h"
#include "platform.h"
#include "runtime_envir.h"

#include <QNetworkInterface>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace tolvane {

QList<InterfaceAddresses> PlatformUtil::interfaces()
{
    QList<InterfaceAddresses> result;
    const auto all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : all) {
        InterfaceAddresses entry{iface.name(), {}};
        for (const QNetworkAddressEntry& address : iface.addressEntries()) {
            const QHostAddress ip = address.ip();
            if (ip.isLoopback() || ip.isLinkLocal())
                continue;
            entry.addresses.append(ip);
        }
        // Interfaces left without an address are dropped, so every entry holds at least one.
        if (!entry.addresses.isEmpty())
            result.append(entry);
    }
    return result;
}

QStringList PlatformUtil::localAddressFrom(const QList<InterfaceAddresses>& interfaces)
{
    // Four dot-separated numbers of 0 to 255; an IPv6 text such as 2001:db8::1 has no such run and
    // is skipped.
    static const QRegularExpression ipv4(
        QStringLiteral(R"(((2(5[0-5]|[0-4]\d))|[0-1]?\d{1,2})(\.((2(5[0-5]|[0-4]\d))|[0-1]?\d{1,2})){3})"));
    QStringList result;
    for (const InterfaceAddresses& iface : interfaces) {
        // Each interface name is logged, even one that yields no IPv4 address.
        qCInfo(lcNet).noquote() << "netInterface name -> " + iface.name;
        for (const QHostAddress& address : iface.addresses) {
            const QString text = address.toString();
            if (ipv4.match(text).hasMatch())
                result.append(text);
        }
    }
    return result;
}

QStringList PlatformUtil::localAddress()
{
    return localAddressFrom(interfaces());
}

bool PlatformUtil::isMobilePhone()
{
    const Platform p = currentPlatform();
    return p == Platform::Android || p == Platform::IOS;
}

bool PlatformUtil::isDesktop()
{
    // Every platform other than Android and iOS counts as desktop, Other included.
    return !isMobilePhone();
}

QMap<QString, QString> PlatformUtil::environment()
{
    QMap<QString, QString> map;
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& key : env.keys())
        map.insert(key, env.value(key));
    // binPath throws std::logic_error before RuntimeEnvir is initialised; the persistent shell
    // catches that and fails its call.
    const QString separator = currentPlatform() == Platform::Windows ? QStringLiteral(";") : QStringLiteral(":");
    const QString inherited = map.value(QStringLiteral("PATH"));
    // The bin folder goes first, so its programs win over same-named ones later in PATH: bin
    // /opt/x/data/usr/bin with PATH /usr/bin gives "/opt/x/data/usr/bin:/usr/bin". With no
    // inherited PATH it is the bin folder alone.
    map.insert(QStringLiteral("PATH"),
               inherited.isEmpty() ? RuntimeEnvir::binPath() : RuntimeEnvir::binPath() + separator + inherited);
    return map;
}

} // namespace tolvane
