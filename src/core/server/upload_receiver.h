#pragma once

#include "upload_sink.h"

#include <QFile>
#include <QObject>
#include <QTimer>
#include <memory>

class QTcpSocket;

namespace tolvane {

// One upload on the chat port, from the request head to the answer: the body is written
// to a hidden file of the sink's folder as it arrives (the socket's buffer is small, so a
// fast sender waits for the disk), and only a complete body is renamed to a free name
// and handed to the sink. Whatever ends it early (a refusal, a stalled or cut body, the
// window closing) leaves no file behind. Deletes itself when done.
class UploadReceiver final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UploadReceiver)

public:
    // Takes `socket` over with the request head still unread in it. `overPeerLimit`: the
    // sender already has as many uploads running as it may; this one is refused.
    UploadReceiver(QTcpSocket* socket, std::shared_ptr<const UploadSink> sink, bool overPeerLimit,
                   QObject* parent = nullptr);
    ~UploadReceiver() override;

    const QString& peer() const { return peer_; }
    const UploadSink* sink() const { return sink_.get(); }
    // The window closed: the upload stops now and its file goes.
    void cancel();

    // Bytes read from the socket in one step; also the most the socket buffers.
    static constexpr qint64 stepBytes = 256 * 1024;
    // After an answer, what the client still sends is read and dropped for this long, so
    // that it gets to read the answer instead of a reset.
    static constexpr int lingerMs = 2000;

Q_SIGNALS:
    void finished();

private:
    enum class State { Head, Body, Lingering, Done };

    void readyRead();
    void readHead();
    void readBody();
    void complete();
    void refuse(int status, const char* code, const QString& message);
    void answer(int status, const QByteArray& json);
    void discardFile();
    void end();

    QTcpSocket* socket_;
    std::shared_ptr<const UploadSink> sink_;
    bool overPeerLimit_;
    QString peer_;
    State state_ = State::Head;
    QString name_;
    QFile file_;
    qint64 expected_ = 0;
    qint64 received_ = 0;
    QTimer stall_;
    QByteArray buffer_;
};

} // namespace tolvane
