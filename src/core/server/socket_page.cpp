#include "socket_page.h"

#include "logging.h"
#include "model/json.h"

#include <QWebSocket>
#include <algorithm>

namespace tolvane {
namespace {

const QString historyTip = QStringLiteral(R"({"msgType":"tip","content":"以上是历史消息"})");

// What the server reads of a text: its "type", and "data" for a join.
struct Reading {
    bool object = false;
    QString error; // why the text is not a JSON object
    QString type;
    std::optional<QString> room;
};

Reading read(const QByteArray& utf8)
{
    Reading reading;
    Json value = Json::parse(utf8.cbegin(), utf8.cend(), nullptr, false);
    if (value.is_discarded()) {
        try {
            [[maybe_unused]] const Json unused = Json::parse(utf8.cbegin(), utf8.cend());
        } catch (const std::exception& e) {
            reading.error = QString::fromUtf8(e.what());
        }
        return reading;
    }
    if (!value.is_object()) {
        reading.error = QStringLiteral("not a JSON object: %1").arg(QString::fromUtf8(utf8));
        return reading;
    }
    reading.object = true;
    const auto type = value.find("type");
    if (type != value.end() && type->is_string())
        reading.type = QString::fromStdString(type->get<std::string>());
    const auto data = value.find("data");
    if (data != value.end() && data->is_string())
        reading.room = QString::fromStdString(data->get<std::string>());
    return reading;
}

} // namespace

SocketPage::SocketPage(QObject* parent)
    : QObject(parent)
{
}

SocketPage::~SocketPage()
{
    for (const Connection& connection : connections_) {
        connection.socket->disconnect(this);
        connection.socket->deleteLater();
    }
}

void SocketPage::addConnection(QWebSocket* socket)
{
    socket->setParent(this);
    const Connection connection{socket, nextNumber_++};
    connections_.push_back(connection);
    qCVerbose(lcChat) << connection.number << "已连接";

    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, connection](const QString& text) { onText(connection, text); });
    // Binary frames are not part of the chat: not connected, so they are dropped.
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        const QString reason = socket->closeReason();
        remove(socket);
        qCInfo(lcChat).noquote() << "socket has closed. Reason:"
                                 << (reason.isEmpty() ? QStringLiteral("Connection closed") : reason);
        socket->deleteLater();
    });
    Q_EMIT connectionAdded();
}

void SocketPage::onText(const Connection& from, const QString& text)
{
    if (text.isEmpty())
        return;
    const QByteArray utf8 = text.toUtf8();
    const Reading reading = read(utf8);
    if (reading.type == u"getHistory") {
        qCVerbose(lcChat) << "客户端请求获取历史消息";
        sendHistory(from.socket);
        return;
    }
    if (!reading.object)
        qCCritical(lcChat).noquote() << "e ->" << reading.error;

    qCVerbose(lcChat) << "服务端收到消息:" << text;
    history_.append(utf8);
    relay(from.socket, text);

    if (reading.type == u"join" && reading.room)
        join(from, *reading.room);
}

void SocketPage::sendHistory(QWebSocket* to)
{
    if (history_.isEmpty())
        return;
    // One uninterrupted run on the event loop: nothing relayed can come between.
    for (const QByteArray& text : std::as_const(history_))
        to->sendTextMessage(QString::fromUtf8(text));
    to->sendTextMessage(historyTip);
}

QStringList SocketPage::history() const
{
    QStringList texts;
    texts.reserve(history_.size());
    for (const QByteArray& text : history_)
        texts.append(QString::fromUtf8(text));
    return texts;
}

void SocketPage::relay(QWebSocket* from, const QString& text)
{
    for (const Connection& connection : connections_) {
        if (connection.socket != from && connection.socket->state() == QAbstractSocket::ConnectedState)
            connection.socket->sendTextMessage(text);
    }
    // A burst of texts read in one go would otherwise pile up in every connection's
    // buffer until the event loop writes them out; handing them to the kernel every
    // few texts keeps the relay's memory flat at a small cost in system calls.
    if (++sinceFlush_ >= flushEvery) {
        sinceFlush_ = 0;
        for (const Connection& connection : connections_)
            connection.socket->flush();
    }
}

void SocketPage::join(const Connection& connection, const QString& room)
{
    qCInfo(lcChat).noquote() << "val ->" << room;
    auto it = rooms_.find(room);
    if (it == rooms_.end()) {
        qCInfo(lcChat).noquote() << "Room [" + room + "] don't exists, creating it";
        it = rooms_.insert(room, {});
    }
    if (it->contains(connection.socket))
        return;
    it->append(connection.socket);
    const QString notice = QStringLiteral("socket: %1 join to room").arg(connection.number);
    for (QWebSocket* member : std::as_const(*it))
        member->sendTextMessage(notice);
}

void SocketPage::remove(QWebSocket* socket)
{
    std::erase_if(connections_, [socket](const Connection& c) { return c.socket == socket; });
    for (auto& members : rooms_)
        members.removeAll(socket);
    Q_EMIT connectionRemoved();
}

} // namespace tolvane
