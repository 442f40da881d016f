/*
 * Gives the multicast tests a network namespace of their own, plus the tools to look at traffic
 * inside it. The namespace check compares the id read from /proc/self/ns/net with an id passed
 * down in an environment variable. The re-exec step records that id and then replaces the process
 * with `unshare --net` running this same binary. The new process therefore sees two different ids.
 * Once inside, loopback and veth pairs are set up by running the ip tool through QProcess. Capture
 * is a shared-port UDP socket that logs each datagram with its arrival time, so tests can wait for
 * datagrams and inspect them.
 */
#include "netns_support.h"

#include <QNetworkDatagram>
#include <QProcess>
#include <QTest>
#include <QUdpSocket>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace tolvane::test {

QByteArray networkNamespaceId()
{
    char link[128] = {};
    // readlink adds no terminating zero, so the returned length, not the buffer contents, bounds
    // the id.
    const ssize_t length = ::readlink("/proc/self/ns/net", link, sizeof link - 1);
    return length > 0 ? QByteArray(link, length) : QByteArray();
}

bool inPrivateNetworkNamespace()
{
    const QByteArray machine = qgetenv(machineNamespaceVariable);
    const QByteArray own = networkNamespaceId();
    // Before the re-exec the variable is unset, so the first run answers false. Under unshare, the
    // recorded id and the new namespace's id differ.
    return !machine.isEmpty() && !own.isEmpty() && machine != own;
}

int reexecInOwnNamespace(char** argv)
{
    // A set variable here means this process is already the relaunched one and is still in the
    // original namespace. Relaunching again would repeat without end.
    if (qEnvironmentVariableIsSet(machineNamespaceVariable)) {
        std::fprintf(stderr, "unshare left the test in the machine's network namespace; refusing to run\n");
        return 1;
    }
    const QByteArray machine = networkNamespaceId();
    if (machine.isEmpty()) {
        std::fprintf(stderr, "cannot tell this process's network namespace; refusing to run\n");
        return 1;
    }
    ::setenv(machineNamespaceVariable, machine.constData(), 1);
    char self[4096] = {};
    // Uses the binary's own path rather than argv[0], so the relaunch depends on neither PATH nor
    // the working directory.
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
        std::fprintf(stderr, "cannot find this test binary: %s\n", std::strerror(errno));
        return 1;
    }
    std::vector<char*> arguments = {const_cast<char*>("unshare"), const_cast<char*>("--net"), const_cast<char*>("--"),
                                    self};
    // argv[0] is replaced by the path above. Every later argument is passed on, so test filters
    // survive the relaunch.
    for (char** argument = argv + 1; *argument; ++argument)
        arguments.push_back(*argument);
    // execvp needs a null-terminated argument list.
    arguments.push_back(nullptr);
    ::execvp("unshare", arguments.data());
    // execvp returns only when it could not replace the process.
    std::fprintf(stderr, "cannot run unshare: %s\n", std::strerror(errno));
    return 1;
}

bool setUpLoopback()
{
    if (!ip({"link", "set", "lo", "up"}) || !ip({"link", "set", "lo", "multicast", "on"}) ||
        !ip({"route", "add", "224.0.0.0/4", "dev", "lo"})) {
        std::fprintf(stderr, "cannot set up the test's network namespace\n");
        return false;
    }
    return true;
}

bool ip(const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("ip"), arguments);
    // The wait is bounded at 10 seconds. A crash or a non-zero exit also counts as failure, and
    // the merged channels put stderr into the logged output.
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning().noquote() << "ip" << arguments.join(u' ') << "failed:" << process.readAll();
        return false;
    }
    return true;
}

bool addVethPair(const QString& nameA, const QString& addressA, const QString& nameB, const QString& addressB)
{
    return ip({"link", "add", nameA, "type", "veth", "peer", "name", nameB}) &&
           ip({"address", "add", addressA, "dev", nameA}) && ip({"address", "add", addressB, "dev", nameB}) &&
           ip({"link", "set", nameA, "up"}) && ip({"link", "set", nameB, "up"});
}

Capture::Capture(quint16 port)
    : socket_(new QUdpSocket(this))
{
    clock_.start();
    // Sharing the address lets the capture bind the same port as the Multicast instances under
    // test. The group is joined only when the bind worked.
    if (socket_->bind(QHostAddress::AnyIPv4, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        socket_->joinMulticastGroup(QHostAddress(QStringLiteral("224.0.0.251")));
    }
    // Drains every pending datagram on each readyRead, then emits received once for the batch.
    connect(socket_, &QUdpSocket::readyRead, this, [this] {
        while (socket_->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = socket_->receiveDatagram();
            datagrams_.append({datagram.data(), datagram.senderAddress().toString(),
                               datagram.destinationAddress().toString(), clock_.elapsed()});
        }
        Q_EMIT received();
    });
}

Capture::~Capture() = default;

bool Capture::isBound() const
{
    return socket_->state() == QAbstractSocket::BoundState;
}

QList<Capture::Datagram> Capture::to(const QString& destination) const
{
    QList<Datagram> result;
    for (const Datagram& datagram : datagrams_) {
        if (datagram.destination == destination)
            result.append(datagram);
    }
    return result;
}

bool Capture::waitFor(const QString& destination, qsizetype count, int timeoutMs)
{
    // qWaitFor keeps the event loop running, so readyRead is handled while waiting. It returns
    // false on timeout.
    return QTest::qWaitFor([&] { return to(destination).size() >= count; }, timeoutMs);
}

quint16 freeUdpPort()
{
    QUdpSocket probe;
    // Port 0 makes the system pick a free port. The probe socket closes on return, which releases
    // the port for the caller.
    probe.bind(QHostAddress::AnyIPv4, 0);
    return probe.localPort();
}

} // namespace tolvane::test
