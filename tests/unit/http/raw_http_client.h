#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpSocket>
#include <optional>
#include <utility>

namespace tolvane::test {

// One HTTP response as it came off the wire.
struct RawResponse {
    int status = 0;
    QList<std::pair<QByteArray, QByteArray>> headers; // in wire order
    QByteArray body;                                  // de-chunked
    QByteArray rawBody;                               // as sent
    std::optional<QByteArray> header(QByteArrayView name) const;
};

// A byte-level HTTP client on the event loop, for tests that must see exactly what the
// server sends (and send what no well-behaved client would).
class RawHttpClient {
public:
    bool connectTo(quint16 port, int timeoutMs = 5000);
    void send(const QByteArray& bytes);
    // Reads one response; a HEAD response has no body whatever its headers say.
    std::optional<RawResponse> readResponse(bool headRequest = false, int timeoutMs = 5000);
    // Convenience: GET/HEAD/... of `target` with a Host header and extra header lines.
    std::optional<RawResponse> request(const QByteArray& method, const QByteArray& target,
                                       const QByteArray& extraHeaders = {}, int timeoutMs = 5000);
    // True once the server closed the connection (all its bytes read into buffered()).
    bool waitClosed(int timeoutMs = 5000);
    QByteArray& buffered() { return buffer_; }
    QTcpSocket& socket() { return socket_; }

private:
    bool fill(int deadlineMs);
    QTcpSocket socket_;
    QByteArray buffer_;
    quint16 port_ = 0;
};

} // namespace tolvane::test
