// A test peer for the discovery end-to-end tests, run inside a network namespace:
//
//   discovery_peer announce PORT MESSAGE
//       announces MESSAGE through Global; reads commands from standard input: "stop",
//       "start MESSAGE"; answers "started" / "stopped"; ends at end of input.
//   discovery_peer capture PORT
//       a plain socket on PORT (group joined) that prints "ready", then one line per
//       datagram: "EPOCH_MS DESTINATION SENDER HEX_OF_BYTES".
#include "discovery/global.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QNetworkDatagram>
#include <QSocketNotifier>
#include <QTextStream>
#include <QUdpSocket>
#include <unistd.h>

namespace {

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

int announce(quint16 port, const QString& message)
{
    tolvane::Global global(port);
    global.startSendBoardcast(message);
    out() << "started" << Qt::endl;

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &input, [&] {
        char buffer[512];
        const ssize_t length = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (length <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, length);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            if (line == u"stop") {
                global.stopSendBoradcast();
                out() << "stopped" << Qt::endl;
            } else if (line.startsWith(u"start ")) {
                global.startSendBoardcast(line.mid(6));
                out() << "started" << Qt::endl;
            }
        }
    });
    return QCoreApplication::exec();
}

int capture(quint16 port)
{
    QUdpSocket socket;
    if (!socket.bind(QHostAddress::AnyIPv4, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint) ||
        !socket.joinMulticastGroup(QHostAddress(QStringLiteral("224.0.0.251")))) {
        QTextStream(stderr) << "capture: " << socket.errorString() << Qt::endl;
        return 1;
    }
    QObject::connect(&socket, &QUdpSocket::readyRead, &socket, [&] {
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram datagram = socket.receiveDatagram();
            out() << QDateTime::currentMSecsSinceEpoch() << ' ' << datagram.destinationAddress().toString() << ' '
                  << datagram.senderAddress().toString() << ' ' << QString::fromLatin1(datagram.data().toHex())
                  << Qt::endl;
        }
    });
    out() << "ready" << Qt::endl;
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const quint16 port = arguments.size() > 2 ? arguments.at(2).toUShort() : 0;
    if (arguments.size() == 4 && arguments.at(1) == u"announce" && port)
        return announce(port, arguments.at(3));
    if (arguments.size() == 3 && arguments.at(1) == u"capture" && port)
        return capture(port);
    QTextStream(stderr) << "usage: discovery_peer announce PORT MESSAGE | capture PORT\n";
    return 2;
}
