#pragma once

#include "command_runner.h"

#include <QMap>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QStringDecoder>
#include <deque>
#include <memory>
#include <optional>

class QProcess;

namespace tolvane {

// One interactive shell kept running as a child process; scripts are written to its
// standard input one at a time, each followed by an echo of an end marker, and the
// output is collected until the marker comes back. Spares a process start per command.
class KepProcess final : public QObject, public CommandRunner {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KepProcess)

public:
    // Starts nothing; the shell starts with the first exec.
    explicit KepProcess(QMap<QString, QString> extraEnvironment = {}, QObject* parent = nullptr);
    // Fails the calls still waiting and ends the shell.
    ~KepProcess() override;

    // Calls are served one after another in the order they were made.
    QFuture<QString> exec(const QString& script) override;

    // The shell executable of the current platform.
    static QString shPath();
    // Replaces shPath for every instance started afterwards; tests run the phone's
    // behaviour on a machine without /system/bin/sh.
    static void setShellOverride(std::optional<QString> program);

private:
    struct Call {
        QString script;
        std::shared_ptr<QPromise<QString>> promise;
    };

    void startNext();
    void startShell();
    void writeCurrent();
    void readStdout();
    void readStderr();
    void completeCurrent(const QString& result);
    void failCurrent(const QString& reason);
    void dropShell();

    QMap<QString, QString> extraEnvironment_;
    QProcess* shell_ = nullptr;
    bool shellStarted_ = false;
    std::deque<Call> waiting_;
    // The call that owns the shell right now; none means the shell is free.
    std::optional<Call> current_;
    bool currentWritten_ = false;
    QString marker_;
    QString buffer_;
    QStringDecoder stdoutDecoder_{QStringDecoder::Utf8};
    QStringDecoder stderrDecoder_{QStringDecoder::Utf8};
};

} // namespace tolvane
