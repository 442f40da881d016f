#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <deque>
#include <memory>

class QTcpSocket;

namespace tolvane {

class HttpDownload;
class HttpResponseParser;

// A small HTTP/1.1 client for downloads, on one keep-alive connection and the event loop
// of its thread. GET requests for the queued downloads are written ahead (pipelined, up
// to maxInFlight) while the responses come back in order, each body going straight into
// its download's file. When the server closes the connection between responses, the
// unanswered requests go out again on a new one. Every failure ends the downloads with a
// clear error: refused, reset, no data for stallTimeout, a short or malformed answer.
class HttpClient final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpClient)

public:
    static constexpr int defaultStallTimeoutMs = 30'000;
    static constexpr int defaultMaxInFlight = 8;

    explicit HttpClient(QObject* parent = nullptr);
    ~HttpClient() override;

    // How long a connection may stay silent while an answer is due.
    void setStallTimeout(int ms) { stallTimeoutMs_ = ms; }
    int stallTimeout() const { return stallTimeoutMs_; }
    void setMaxInFlight(int requests) { maxInFlight_ = std::max(1, requests); }
    int maxInFlight() const { return maxInFlight_; }

    // Ends every queued download with error and closes the connection.
    void abort(const QString& error);

private:
    friend class HttpDownload;

    void enqueue(HttpDownload* download);
    // Takes a download out of the queue. If its request is already on the wire the
    // connection closes (its answer cannot be skipped), and the others go out again.
    void remove(HttpDownload* download);

    void schedulePump();
    void pump();
    void connectTo(const QUrl& url);
    void sendRequests();
    void readSocket();
    bool parseBuffer();
    bool finishResponse();
    void connectionLost(const QString& why);
    void dropFront(const QString& error);
    // retryable: the network failed (refused, reset, stalled, cut short), so what arrived is kept.
    void failAll(const QString& error, bool retryable = false);
    void dropConnection();
    void checkStall();
    bool sameOrigin(const QUrl& url) const;
    QString origin() const;

    std::deque<HttpDownload*> queue_; // in answer order; a download leaves it before it ends
    QTcpSocket* socket_ = nullptr;
    QString host_;
    quint16 port_ = 0;
    bool connected_ = false;
    std::size_t sent_ = 0;                       // the first sent_ downloads have their request on this connection
    int answered_ = 0;                           // complete answers on this connection
    quint64 epoch_ = 0;                          // counts connections, so a loop can tell its connection went away
    std::unique_ptr<HttpResponseParser> parser_; // the front download's answer
    std::unique_ptr<char[]> buffer_;             // bytes read but not yet parsed; only while connected
    qsizetype begin_ = 0;
    qsizetype end_ = 0;
    int stallTimeoutMs_ = defaultStallTimeoutMs;
    int maxInFlight_ = defaultMaxInFlight;
    QTimer stallTimer_;
    QTimer resumeTimer_; // reading again once the front download's hashing has caught up
    QElapsedTimer lastActivity_;
    bool pumpScheduled_ = false;
};

} // namespace tolvane
