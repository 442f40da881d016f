#pragma once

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

    const QStringList& history() const { return history_; }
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
    QStringList history_;
    quint64 nextNumber_ = 1;
};

} // namespace tolvane
