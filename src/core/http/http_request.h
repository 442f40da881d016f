#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <utility>

namespace tolvane::http {

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

// One request head as the handlers see it. Bodies are never handed to handlers: none of
// our routes takes one, and the server discards what a client sends.
class HttpRequest {
public:
    QByteArray method; // as sent, e.g. "GET"
    QByteArray target; // the request target as sent: "/a%20b.txt?download=true"
    int version = 11;  // 10 for HTTP/1.0, 11 for HTTP/1.1
    HeaderList headers;
    bool keepAlive = true;
    QHostAddress localAddress;
    quint16 localPort = 0;
    QHostAddress peerAddress;
    quint16 peerPort = 0;

    // First value of a header, names compared case-insensitively; nullopt when absent.
    std::optional<QByteArray> header(QByteArrayView name) const;
    bool isHead() const { return method == "HEAD"; }

    // The path of the target as sent, still percent-encoded, starting with "/".
    QByteArray encodedPath() const;
    // The query without its "?", still percent-encoded; empty when absent.
    QByteArray encodedQuery() const;
    // Decoded value of the first query parameter of that name.
    std::optional<QString> queryValue(const QString& name) const;
    // Decoded path segments, empty ones left out ("/a//b/" gives a, b).
    QStringList pathSegments() const;
    // The absolute URI the client asked for: scheme, the Host header (or the local address),
    // path and query.
    QUrl requestedUri() const;
};

} // namespace tolvane::http
