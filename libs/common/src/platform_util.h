#pragma once

#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace tolvane {

// What the operating system reports for one interface, with loopback and link-local
// addresses already left out.
struct InterfaceAddresses {
    QString name;
    QList<QHostAddress> addresses;
};

class PlatformUtil final {
public:
    // The device's IPv4 address texts in interface order, asked afresh every time.
    static QStringList localAddress();
    // The selection rule of localAddress over a given enumeration.
    static QStringList localAddressFrom(const QList<InterfaceAddresses>& interfaces);
    static QList<InterfaceAddresses> interfaces();

    static bool isMobilePhone();
    static bool isDesktop();

    // The process environment with the program's bin folder first in PATH; the
    // environment of the persistent shell.
    static QMap<QString, QString> environment();
};

} // namespace tolvane
