#pragma once

#include "http_head_parser.h"
#include "http_limits.h"
#include "request_handler.h"

#include <QHostAddress>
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
#ifdef Q_OS_UNIX
    // A connected socket descriptor read and written directly, without QTcpSocket: for
    // handlers that never take connections over (IRequestHandler::mayTakeConnections()).
    // The connection owns and closes the descriptor.
    HttpConnection(int descriptor, std::shared_ptr<IRequestHandler> handler, const HttpLimits& limits,
                   QObject* parent = nullptr);
#endif
    ~HttpConnection() override;

Q_SIGNALS:
    void finished();

private:
    enum class State { ReadingHead, DiscardingBody, Writing, Closing };

    void setUp();
    // Hands the requests already buffered behind the current one to the handler's prepare().
    void prepareAhead();
    // The socket, whichever way it is held.
    int descriptor() const;
    qint64 inputAvailable() const;
    void consumeInput(qint64 count);
    bool fillInput();
    qint64 bytesToWrite() const;
    void queueOut(const char* data, qint64 size);
    void queueOut(const QByteArray& bytes)
    {
        queueOut(bytes.constData(), bytes.size());
    }
    void flushOut();
    void writtenOut();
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

    QTcpSocket* socket_ = nullptr;
    // Descriptor mode: the socket, what has been read and not consumed, what waits to be
    // written, and the peer's address.
    bool raw_ = false;
    int fd_ = -1;
    QByteArray input_;
    qsizetype preparedUpTo_ = 0; // input_ bytes of requests already handed to prepare()
    QByteArray output_;
    QSocketNotifier* readNotifier_ = nullptr;
    bool peerClosed_ = false;
    QHostAddress localAddress_;
    quint16 localPort_ = 0;
    QHostAddress peerAddress_;
    quint16 peerPort_ = 0;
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
    QSocketNotifier* writeNotifier_ = nullptr; // socket writable again, while sendfile or output_ waits
    bool ended_ = false;
};

} // namespace tolvane::http
