#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

class QWebSocket;

namespace tolvane {

// The "/chat" route: every open connection, the rooms, and the history of every
// relayed text. Texts are relayed unchanged; only the history request and the join
// event are read.
class SocketPage final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SocketPage)

public:
    explicit SocketPage(QObject* parent = nullptr);
    ~SocketPage() override;

    // Takes over an open connection (and its ownership).
    void addConnection(QWebSocket* socket);

    // A copy of the stored texts, oldest first.
    QStringList history() const;
    qsizetype historySize() const { return history_.size(); }
    int connectionCount() const { return static_cast<int>(connections_.size()); }

Q_SIGNALS:
    void connectionAdded();
    void connectionRemoved();

private:
    struct Connection {
        QWebSocket* socket;
        quint64 number;
    };

    void onText(const Connection& from, const QString& text);
    void sendHistory(QWebSocket* to);
    void relay(QWebSocket* from, const QString& text);
    void join(const Connection& connection, const QString& room);
    void remove(QWebSocket* socket);

    std::vector<Connection> connections_; // in the order they connected
    QHash<QString, QList<QWebSocket*>> rooms_;
    QList<QByteArray> history_; // UTF-8: half the memory of QString for the usual texts
    quint64 nextNumber_ = 1;
    static constexpr int flushEvery = 64;
    int sinceFlush_ = 0; // texts relayed since the buffers were last written out
};

} // namespace tolvane
