#include "tiny_file_server.h"

#include <QFile>
#include <QTcpSocket>
#include <QUrl>

namespace tolvane::test {

TinyFileServer::TinyFileServer(QString root, QObject* parent) : QTcpServer(parent), root_(std::move(root))
{
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QString TinyFileServer::base() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

void TinyFileServer::serve(QTcpSocket* socket)
{
    if (!socket->canReadLine() || socket->property("served").toBool())
        return;
    const QList<QByteArray> requestLine = socket->readLine().trimmed().split(' ');
    socket->setProperty("served", true);
    if (requestLine.size() < 2)
        return socket->disconnectFromHost();
    requests_.append(QString::fromUtf8(requestLine.at(1)));
    const QUrl url(QString::fromUtf8(requestLine.at(1)));
    QFile file(root_ + url.path(QUrl::FullyDecoded));
    if (!file.open(QIODevice::ReadOnly)) {
        socket->write("HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nNot Found");
        socket->disconnectFromHost();
        return;
    }
    QByteArray body = file.readAll();
    socket->write("HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                  + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n");
    if (stallAfter_ >= 0 && stallAfter_ < body.size()) {
        socket->write(body.left(stallAfter_));
        return; // keep the connection open, mid-body
    }
    socket->write(body);
    socket->disconnectFromHost();
}

} // namespace tolvane::test
