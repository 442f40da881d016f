#include "tiny_file_server.h"

#include <QFile>
#include <QTcpSocket>
#include <QUrl>

namespace tolvane::test {

TinyFileServer::TinyFileServer(QString root, QObject* parent)
    : QTcpServer(parent)
    , root_(std::move(root))
{
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = nextPendingConnection()) {
            ++connections_;
            connect(socket, &QTcpSocket::readyRead, this,
                    [this, socket] { keepAlive_ ? serveKeepAlive(socket) : serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QString TinyFileServer::base() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(serverPort());
}

QByteArray TinyFileServer::answer(const QByteArray& target, bool keepAlive, bool* stall)
{
    requests_.append(QString::fromUtf8(target));
    const QUrl url(QString::fromUtf8(target));
    const QByteArray version = keepAlive ? "HTTP/1.1" : "HTTP/1.0";
    const QByteArray connection = keepAlive ? "" : "Connection: close\r\n";
    QFile file(root_ + url.path(QUrl::FullyDecoded));
    if (!file.open(QIODevice::ReadOnly))
        return version + " 404 Not Found\r\nContent-Length: 9\r\n" + connection + "\r\nNot Found";
    QByteArray body = file.readAll();
    const QByteArray head = version + " 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                            QByteArray::number(body.size()) + "\r\n" + connection + "\r\n";
    *stall = stallAfter_ >= 0 && stallAfter_ < body.size();
    return head + (*stall ? body.left(stallAfter_) : body);
}

void TinyFileServer::serve(QTcpSocket* socket)
{
    if (!socket->canReadLine() || socket->property("served").toBool())
        return;
    const QList<QByteArray> requestLine = socket->readLine().trimmed().split(' ');
    socket->setProperty("served", true);
    if (requestLine.size() < 2)
        return socket->disconnectFromHost();
    bool stall = false;
    socket->write(answer(requestLine.at(1), false, &stall));
    if (!stall) // else keep the connection open, mid-body
        socket->disconnectFromHost();
}

void TinyFileServer::serveKeepAlive(QTcpSocket* socket)
{
    QByteArray pending = socket->property("pending").toByteArray() + socket->readAll();
    int answered = socket->property("answered").toInt();
    mostPipelined_ = std::max(mostPipelined_, int(pending.count("\r\n\r\n")));
    qsizetype end = 0;
    while (socket->state() == QAbstractSocket::ConnectedState && (end = pending.indexOf("\r\n\r\n")) >= 0) {
        const QByteArray head = pending.left(end);
        pending.remove(0, end + 4);
        const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
        if (requestLine.size() < 3)
            return socket->disconnectFromHost();
        bool stall = false;
        socket->write(answer(requestLine.at(1), true, &stall));
        ++answered;
        if (stall)
            return; // mid-body for good: later requests stay unanswered
        if (closeAfter_ > 0 && answered == closeAfter_)
            socket->disconnectFromHost();
    }
    socket->setProperty("pending", pending);
    socket->setProperty("answered", answered);
}

} // namespace tolvane::test
