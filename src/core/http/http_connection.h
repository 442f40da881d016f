#pragma once

#include "http_head_parser.h"
#include "http_limits.h"
#include "request_handler.h"

#include <QObject>
#include <QTimer>
#include <memory>

class QSocketNotifier;
class QTcpSocket;

namespace tolvane::http {

// One client connection of HttpServer: reads request heads, asks the handler, writes the
// responses one after another (keep-alive), streams bodies with back-pressure and closes
// on errors and time-outs. Deletes itself when the connection ends or is taken over.
class HttpConnection final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpConnection)

public:
    HttpConnection(QTcpSocket* socket, std::shared_ptr<IRequestHandler> handler, const HttpLimits& limits,
                   QObject* parent = nullptr);
    ~HttpConnection() override;

Q_SIGNALS:
    void finished();

private:
    enum class State { ReadingHead, DiscardingBody, Writing, Closing };

    void readyRead();
    void parseHead();
    void discardBody();
    void dispatch();
    void respond();
    void handOver();
    void answerAndClose(int status, const QByteArray& text);
    void startResponse(HttpResponse response);
    bool writeOut(const QByteArray& bytes);
    void pump();
    bool pumpFile();
    bool pumpStream();
    void finishResponse();
    void closeConnection();
    void closeConnectionShort();
    void abortConnection();
    void armTimeout(int ms);
    void timerFired();
    void timedOut();
    static qint64 nowMs();
    void end();

    QTcpSocket* socket_;
    std::shared_ptr<IRequestHandler> handler_;
    HttpLimits limits_;
    State state_ = State::ReadingHead;
    HttpHeadParser::Result head_;
    QByteArray headBuffer_; // what parseHead() peeked
    QByteArray outBuffer_;  // a response head and a small body, built for one write
    quint64 bodyLeft_ = 0;
    QTimer timer_;        // idle, head, or send-stall time-out, whichever applies now
    qint64 deadline_ = 0; // when that time-out ends (nowMs())
    qint64 timerDue_ = 0; // the deadline timer_ was last started for
    bool headStarted_ = false;
    bool keepAlive_ = true;

    // The response being written.
    HttpResponse::Body body_;
    bool chunked_ = false;
    bool bodyEnded_ = false;
    qint64 fileSent_ = 0;
    bool useSendfile_ = false;
    QSocketNotifier* writeNotifier_ = nullptr; // socket writable again, while sendfile waits
    bool ended_ = false;
};

} // namespace tolvane::http
