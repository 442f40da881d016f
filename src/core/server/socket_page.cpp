#include "socket_page.h"

#include "logging.h"
#include "model/json.h"

#include <QVarLengthArray>
#include <QWebSocket>
#include <algorithm>

namespace tolvane {
namespace {

const QString historyTip = QStringLiteral(R"({"msgType":"tip","content":"以上是历史消息"})");

} // namespace

SocketPage::Reading SocketPage::read(const QByteArray& utf8)
{
    Reading reading;
    if (!json::withinDepth(utf8)) {
        reading.error = QStringLiteral("nested deeper than %1 levels").arg(json::maxDepth);
        return reading;
    }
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
        reading.error = QStringLiteral("not a JSON object: %1").arg(json::logPrefix(utf8));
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

SocketPage::SocketPage(QObject* parent)
    : QObject(parent)
{
}

SocketPage::~SocketPage()
{
    for (const auto& connection : connections_) {
        connection->socket->disconnect(this);
        connection->socket->deleteLater();
    }
}

void SocketPage::setLimits(const ChatLimits& limits)
{
    limits_ = limits;
    trimHistory();
    for (const auto& connection : connections_)
        applyLimits(connection->socket);
}

void SocketPage::applyLimits(QWebSocket* socket) const
{
    // Both: a frame past the limit is refused from its header, before its payload is read.
    socket->setMaxAllowedIncomingMessageSize(static_cast<quint64>(limits_.maxTextBytes));
    socket->setMaxAllowedIncomingFrameSize(static_cast<quint64>(limits_.maxTextBytes));
}

void SocketPage::closeAll(QWebSocketProtocol::CloseCode code, const QString& reason)
{
    QList<QWebSocket*> sockets;
    for (const auto& connection : connections_)
        sockets.append(connection->socket);
    for (QWebSocket* socket : sockets) {
        socket->close(code, reason);
        socket->flush();
    }
}

void SocketPage::addConnection(QWebSocket* socket)
{
    // Upgraded connections leave the HTTP layer's count: they are bounded here.
    const QHostAddress peer = socket->peerAddress();
    const auto fromPeer = std::count_if(connections_.cbegin(), connections_.cend(), [&](const auto& connection) {
        return connection->open && connection->socket->peerAddress() == peer;
    });
    if (connections_.size() >= size_t(limits_.maxConnections) || fromPeer >= limits_.maxConnectionsPerPeer) {
        qCInfo(lcChat).noquote() << "refused a chat connection from" << peer.toString() << "- too many";
        socket->abort();
        socket->deleteLater();
        return;
    }
    socket->setParent(this);
    applyLimits(socket);
    auto owned = std::make_unique<Connection>();
    Connection* connection = owned.get();
    connection->socket = socket;
    connection->number = nextNumber_++;
    connection->joinedAt = historyStart_ + history_.size();
    connections_.push_back(std::move(owned));
    qCVerbose(lcChat) << connection->number << "已连接";

    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, connection](const QString& text) { onText(*connection, text); });
    // Binary frames are not part of the chat: not connected, so they are dropped.
    // As the connection takes its data, what waits behind a replay follows.
    connect(socket, &QWebSocket::bytesWritten, this, [this, connection] {
        if (!connection->pending.empty())
            drain(*connection);
    });
    connect(socket, &QWebSocket::disconnected, this, [this, connection] {
        const QString reason = connection->socket->closeReason();
        remove(*connection);
        qCInfo(lcChat).noquote() << "socket has closed. Reason:"
                                 << (reason.isEmpty() ? QStringLiteral("Connection closed") : reason);
    });
    Q_EMIT connectionAdded();
}

void SocketPage::onText(Connection& from, const QString& text)
{
    if (text.isEmpty())
        return;
    QByteArray utf8 = text.toUtf8();
    const Reading reading = read(utf8);
    if (reading.type == u"getHistory") {
        qCVerbose(lcChat) << "客户端请求获取历史消息";
        sendHistory(from);
        return;
    }
    if (!reading.object)
        qCCritical(lcChat).noquote() << "e ->" << reading.error;

    qCVerbose(lcChat) << "服务端收到消息:" << json::logPrefix(utf8);
    const qint64 bytes = utf8.size();
    store(std::move(utf8));
    relay(from, text, bytes);

    if (reading.type == u"join" && reading.room)
        join(from, *reading.room);
}

void SocketPage::post(const QByteArray& utf8)
{
    const QString text = QString::fromUtf8(utf8);
    store(utf8);
    QVarLengthArray<Connection*, 256> targets;
    for (const auto& connection : connections_)
        targets.append(connection.get());
    for (Connection* connection : targets)
        deliver(*connection, text, utf8.size());
}

void SocketPage::store(QByteArray utf8)
{
    historyBytes_ += utf8.size();
    history_.push_back(std::move(utf8));
    trimHistory();
}

// The newest texts within both bounds stay.
void SocketPage::trimHistory()
{
    while (!history_.empty() && (historySize() > limits_.maxHistoryTexts || historyBytes_ > limits_.maxHistoryBytes)) {
        historyBytes_ -= history_.front().size();
        history_.pop_front();
        ++historyStart_;
    }
}

// The replay goes out as the connection takes it (see drain), so a long history never
// sits whole in the buffer of a joiner, however many ask at once. Nothing relayed
// meanwhile comes between its texts and the closing tip.
void SocketPage::sendHistory(Connection& to)
{
    // Only what was said before the asker came: the rest reached it already, and a client
    // that asks a moment after it connects would list those texts twice.
    const quint64 end = std::min<quint64>(historyStart_ + history_.size(), to.joinedAt);
    if (end <= historyStart_)
        return;
    Pending replay;
    replay.isReplay = true;
    replay.bytes = sizeof(Pending); // a peer asking again and again without reading must reach the bound too
    replay.next = historyStart_;
    replay.end = end;
    to.pending.push_back(std::move(replay));
    to.pendingBytes += sizeof(Pending);
    drain(to);
    dropIfStalled(to);
}

// Writes what waits for the connection while its buffer holds less than one replay step.
void SocketPage::drain(Connection& connection)
{
    if (connection.draining)
        return;
    connection.draining = true;
    QWebSocket* const socket = connection.socket;
    while (connection.open && !connection.pending.empty() && socket->bytesToWrite() < limits_.replayStepBytes) {
        Pending& front = connection.pending.front();
        if (front.isReplay) {
            // Texts dropped from the history since the request are gone: the replay
            // goes on with the oldest still kept.
            front.next = std::max(front.next, historyStart_);
            while (connection.open && front.next < front.end && socket->bytesToWrite() < limits_.replayStepBytes) {
                socket->sendTextMessage(QString::fromUtf8(history_[front.next - historyStart_]));
                ++front.next;
            }
            if (front.next < front.end)
                break;
            socket->sendTextMessage(historyTip);
        } else {
            socket->sendTextMessage(front.text);
        }
        connection.pendingBytes -= front.bytes;
        connection.pending.pop_front();
    }
    connection.draining = false;
}

QStringList SocketPage::history() const
{
    QStringList texts;
    texts.reserve(historySize());
    for (const QByteArray& text : history_)
        texts.append(QString::fromUtf8(text));
    return texts;
}

void SocketPage::relay(const Connection& from, const QString& text, qint64 bytes)
{
    // A connection can be dropped on the way (it stopped reading), which takes it out of
    // connections_ at once: walk a copy. Dropped ones stay valid until the loop is over.
    QVarLengthArray<Connection*, 256> targets;
    for (const auto& connection : connections_)
        targets.append(connection.get());

    for (Connection* connection : targets) {
        if (connection != &from)
            deliver(*connection, text, bytes);
    }
    // A burst of texts read in one go would otherwise pile up in every connection's
    // buffer until the event loop writes them out; handing them to the kernel every
    // few texts keeps the relay's memory flat at a small cost in system calls.
    if (++sinceFlush_ >= flushEvery) {
        sinceFlush_ = 0;
        for (Connection* connection : targets) {
            if (connection->open)
                connection->socket->flush();
        }
    }
}

// Sends at once, or behind a replay still being written; a connection whose unsent
// data passes the bound is dropped, so it never holds the others back.
void SocketPage::deliver(Connection& to, const QString& text, qint64 bytes)
{
    if (!to.open || to.socket->state() != QAbstractSocket::ConnectedState)
        return;
    if (to.pending.empty()) {
        to.socket->sendTextMessage(text);
    } else {
        Pending later;
        later.text = text;
        later.bytes = bytes;
        to.pending.push_back(std::move(later));
        to.pendingBytes += bytes;
    }
    dropIfStalled(to);
}

void SocketPage::dropIfStalled(Connection& connection)
{
    if (!connection.open)
        return;
    const qint64 unsent = connection.socket->bytesToWrite() + connection.pendingBytes;
    if (unsent <= limits_.maxUnsentBytes)
        return;
    qCWarning(lcChat).noquote()
        << QStringLiteral("%1 stopped reading (%2 bytes unsent); dropping it").arg(connection.number).arg(unsent);
    // Not a close frame: a peer that does not read would never see it.
    connection.socket->abort();
    if (connection.open)
        remove(connection); // in case the socket reports its end only later
}

void SocketPage::join(Connection& connection, const QString& room)
{
    if (!connection.open)
        return;
    qCInfo(lcChat).noquote() << "val ->" << room;
    auto it = rooms_.find(room);
    if (it != rooms_.end() && it->contains(&connection))
        return;
    if (connection.rooms >= limits_.maxRoomsPerConnection) {
        qCWarning(lcChat).noquote() << connection.number << "is in too many rooms; not joining" << room;
        return;
    }
    if (it == rooms_.end()) {
        qCInfo(lcChat).noquote() << "Room [" + room + "] don't exists, creating it";
        it = rooms_.insert(room, {});
    }
    it->append(&connection);
    ++connection.rooms;
    // Delivering can drop a member, which changes the room (or removes it): walk a copy.
    const QList<Connection*> members = *it;
    const QString notice = QStringLiteral("socket: %1 join to room").arg(connection.number);
    for (Connection* member : members)
        deliver(*member, notice, notice.size());
}

void SocketPage::remove(Connection& connection)
{
    if (!connection.open)
        return;
    connection.open = false;
    connection.socket->disconnect(this);
    connection.socket->deleteLater();
    if (connection.rooms > 0) {
        for (auto it = rooms_.begin(); it != rooms_.end();) {
            it->removeAll(&connection);
            it = it->isEmpty() ? rooms_.erase(it) : std::next(it);
        }
    }
    // Kept until the event loop comes round: the caller, or a loop further up, may still
    // hold it.
    const auto found = std::find_if(connections_.begin(), connections_.end(),
                                    [&connection](const auto& c) { return c.get() == &connection; });
    if (found != connections_.end()) {
        if (closed_.empty())
            QMetaObject::invokeMethod(
                this, [this] { closed_.clear(); }, Qt::QueuedConnection);
        closed_.push_back(std::move(*found));
        connections_.erase(found);
    }
    Q_EMIT connectionRemoved();
}

} // namespace tolvane
