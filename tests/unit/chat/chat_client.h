#pragma once

#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QUrl>
#include <QWebSocket>
#include <memory>

namespace tolvane::test {

// A WebSocket client of the tests that records every text it receives.
class ChatClient {
public:
    ChatClient()
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket,
                         [this](const QString& text) { received.append(text); });
    }

    // True once connected; false as soon as the handshake fails.
    bool open(const QUrl& url)
    {
        QSignalSpy connected(&socket, &QWebSocket::connected);
        QSignalSpy gone(&socket, &QWebSocket::disconnected);
        QSignalSpy failed(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error));
        socket.open(url);
        (void)QTest::qWaitFor([&] { return !connected.isEmpty() || !gone.isEmpty() || !failed.isEmpty(); }, 5000);
        return !connected.isEmpty();
    }

    void send(const QString& text) { socket.sendTextMessage(text); }

    // Waits until `count` texts have arrived in all.
    bool waitFor(int count, int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&] { return received.size() >= count; }, timeoutMs);
    }

    QWebSocket socket;
    QStringList received;
};

} // namespace tolvane::test
