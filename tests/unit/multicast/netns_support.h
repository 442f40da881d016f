#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QStringList>

class QUdpSocket;

namespace tolvane::test {

// The variable through which the test main hands the namespace it started in to its
// re-executed self.
inline constexpr const char* machineNamespaceVariable = "TOLVANE_TEST_MACHINE_NETNS";

// The id of this process's network namespace ("net:[4026531833]"), empty if unknown.
QByteArray networkNamespaceId();
// Whether this process runs in a network namespace other than the one its test binary
// was started in.
bool inPrivateNetworkNamespace();

// Re-runs this test binary under `unshare --net` with the same arguments (the process
// is replaced); returns only on failure, with the exit code to end with.
int reexecInOwnNamespace(char** argv);
// Inside the private namespace: loopback up, with multicast routed over it.
bool setUpLoopback();

// Runs `ip ARGS...` in the current namespace; false (with the output logged) on failure.
bool ip(const QStringList& arguments);

// Adds a veth pair to the test's private namespace with the given addresses (one per
// end, with prefix), brought up. Used to give the namespace non-loopback addresses.
bool addVethPair(const QString& nameA, const QString& addressA, const QString& nameB, const QString& addressB);

// A plain socket that records every datagram reaching a port (group and broadcasts
// included), independent of the code under test.
class Capture final : public QObject {
    Q_OBJECT

public:
    struct Datagram {
        QByteArray data;
        QString sender;
        QString destination;
        qint64 atMs; // since the capture started
    };

    explicit Capture(quint16 port);
    ~Capture() override;
    bool isBound() const;
    const QList<Datagram>& datagrams() const { return datagrams_; }
    // The datagrams to `destination`, in arrival order.
    QList<Datagram> to(const QString& destination) const;
    // Waits (bounded) until `count` datagrams to `destination` have arrived.
    bool waitFor(const QString& destination, qsizetype count, int timeoutMs = 5000);

Q_SIGNALS:
    void received();

private:
    QUdpSocket* socket_;
    QElapsedTimer clock_;
    QList<Datagram> datagrams_;
};

// A free UDP port on the wildcard address (probed, then released).
quint16 freeUdpPort();

} // namespace tolvane::test
