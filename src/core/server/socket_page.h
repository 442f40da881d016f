#pragma once

#include "chat_limits.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWebSocketProtocol>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

class QWebSocket;

namespace tolvane {

// The "/chat" route: every open connection, the rooms, and the history of every
// relayed text. Texts are relayed unchanged; only the history request and the join
// event are read. Everything a peer can make it hold is bounded by its ChatLimits.
class SocketPage final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SocketPage)

public:
    explicit SocketPage(QObject* parent = nullptr);
    ~SocketPage() override;

    // Takes over an open connection (and its ownership).
    void addConnection(QWebSocket* socket);
    // Says goodbye to every connection with this close code and reason, and sends it out
    // at once: the process is about to end.
    void closeAll(QWebSocketProtocol::CloseCode code, const QString& reason);
    // A text of the server's own (a relay's upload), stored and sent to every connection
    // as if a member had said it.
    void post(const QByteArray& utf8);

    const ChatLimits& limits() const { return limits_; }
    // Applies at once to the history and to every connection, open or to come.
    void setLimits(const ChatLimits& limits);

    // A copy of the stored texts, oldest first.
    QStringList history() const;
    qsizetype historySize() const { return static_cast<qsizetype>(history_.size()); }
    int connectionCount() const { return static_cast<int>(connections_.size()); }
    int roomCount() const { return static_cast<int>(rooms_.size()); }

    // What the relay reads of a text: its "type", and "data" for a join. The rest is
    // relayed as it came.
    struct Reading {
        bool object = false;
        QString error; // why the text is not a JSON object
        QString type;
        std::optional<QString> room;
    };
    static Reading read(const QByteArray& utf8);

Q_SIGNALS:
    void connectionAdded();
    void connectionRemoved();

private:
    // What waits to go out on a connection behind a history replay that is still being
    // written: the replay itself, then whatever came for the connection meanwhile.
    struct Pending {
        bool isReplay = false;
        QString text; // a relayed text or a notice
        qint64 bytes = 0;
        quint64 next = 0; // a replay: the next entry to send, by its sequence number,
        quint64 end = 0;  // and the first one not to (the history's end when asked)
    };

    struct Connection {
        QWebSocket* socket = nullptr;
        quint64 number = 0;
        bool open = true;
        bool draining = false;
        std::deque<Pending> pending;
        qint64 pendingBytes = 0;
        qsizetype rooms = 0;
        // Sequence number of the first text stored after this connection came: from there
        // on it got every text live or sent it itself, so a replay stops before it.
        quint64 joinedAt = 0;
    };

    void onText(Connection& from, const QString& text);
    void store(QByteArray utf8);
    void trimHistory();
    void sendHistory(Connection& to);
    void relay(const Connection& from, const QString& text, qint64 bytes);
    void deliver(Connection& to, const QString& text, qint64 bytes);
    void drain(Connection& connection);
    void dropIfStalled(Connection& connection);
    void join(Connection& connection, const QString& room);
    void remove(Connection& connection);
    void applyLimits(QWebSocket* socket) const;

    ChatLimits limits_;
    // In the order they connected. A closed connection moves to closed_ until the event
    // loop comes round, so that a loop holding it when it closes still can look at it.
    std::vector<std::unique_ptr<Connection>> connections_;
    std::vector<std::unique_ptr<Connection>> closed_;
    QHash<QString, QList<Connection*>> rooms_; // a room goes with its last member
    std::deque<QByteArray> history_;           // UTF-8: half the memory of QString for the usual texts
    quint64 historyStart_ = 0;                 // sequence number of history_.front()
    qint64 historyBytes_ = 0;
    quint64 nextNumber_ = 1;
    static constexpr int flushEvery = 64;
    int sinceFlush_ = 0; // texts relayed since the buffers were last written out
};

} // namespace tolvane
