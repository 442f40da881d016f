#include "kep_process.h"

#include "logging.h"
#include "platform.h"
#include "platform_util.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTimer>

namespace tolvane {
namespace {
std::optional<QString> shellOverride;

const QString markerWord = QStringLiteral("process_exit");

// Completion is handed over from the event loop rather than from inside a pipe
// handler, so a caller may drop the last reference to this runner in its continuation.
void deliver(std::shared_ptr<QPromise<QString>> promise, QString result)
{
    QTimer::singleShot(0, [promise = std::move(promise), result = std::move(result)] {
        promise->addResult(result);
        promise->finish();
    });
}

void deliverError(std::shared_ptr<QPromise<QString>> promise, const QString& reason)
{
    QTimer::singleShot(0, [promise = std::move(promise), reason] {
        promise->setException(std::make_exception_ptr(ShellError(reason)));
        promise->finish();
    });
}
} // namespace

KepProcess::KepProcess(QMap<QString, QString> extraEnvironment, QObject* parent)
    : QObject(parent)
    , extraEnvironment_(std::move(extraEnvironment))
{
}

KepProcess::~KepProcess()
{
    if (current_)
        deliverError(current_->promise, QStringLiteral("shell discarded"));
    for (const Call& call : waiting_)
        deliverError(call.promise, QStringLiteral("shell discarded"));
    current_.reset();
    waiting_.clear();
    if (shell_) {
        shell_->disconnect(this);
        // The shell ends by itself once its input closes; kill only a stuck one.
        shell_->closeWriteChannel();
        if (!shell_->waitForFinished(500))
            shell_->kill();
        shell_->waitForFinished(500);
        delete shell_;
    }
}

QString KepProcess::shPath()
{
    if (shellOverride)
        return *shellOverride;
    switch (currentPlatform()) {
    case Platform::Windows:
        return QStringLiteral("wsl");
    case Platform::Android:
        return QStringLiteral("/system/bin/sh");
    default:
        return QStringLiteral("sh");
    }
}

void KepProcess::setShellOverride(std::optional<QString> program)
{
    shellOverride = std::move(program);
}

QFuture<QString> KepProcess::exec(const QString& script)
{
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QFuture<QString> future = promise->future();
    waiting_.push_back(Call{script, std::move(promise)});
    startNext();
    return future;
}

void KepProcess::startNext()
{
    if (current_ || waiting_.empty())
        return;
    current_ = std::move(waiting_.front());
    waiting_.pop_front();
    currentWritten_ = false;
    if (!shell_) {
        startShell();
        return;
    }
    if (shellStarted_)
        writeCurrent();
}

void KepProcess::startShell()
{
    QProcessEnvironment environment;
    try {
        const QMap<QString, QString> base = PlatformUtil::environment();
        for (auto it = base.cbegin(); it != base.cend(); ++it)
            environment.insert(it.key(), it.value());
    } catch (const std::exception& e) {
        failCurrent(QString::fromUtf8(e.what()));
        return;
    }
    for (auto it = extraEnvironment_.cbegin(); it != extraEnvironment_.cend(); ++it)
        environment.insert(it.key(), it.value());

    shell_ = new QProcess(this);
    shellStarted_ = false;
    shell_->setProcessEnvironment(environment);
    shell_->setProcessChannelMode(QProcess::SeparateChannels);
    connect(shell_, &QProcess::started, this, [this] {
        shellStarted_ = true;
        qCVerbose(lcShell) << "shell started:" << shell_->program();
        if (current_ && !currentWritten_)
            writeCurrent();
    });
    connect(shell_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        const QString reason =
            QStringLiteral("cannot start the shell %1: %2").arg(shell_->program(), shell_->errorString());
        dropShell();
        failCurrent(reason);
    });
    connect(shell_, &QProcess::finished, this, [this](int exitCode) {
        const QString reason = QStringLiteral("the shell exited with status %1").arg(exitCode);
        dropShell();
        if (current_)
            failCurrent(reason);
    });
    connect(shell_, &QProcess::readyReadStandardOutput, this, &KepProcess::readStdout);
    connect(shell_, &QProcess::readyReadStandardError, this, &KepProcess::readStderr);
    shell_->start(shPath(), {});
}

void KepProcess::writeCurrent()
{
    QString script = current_->script;
    if (!script.endsWith(u'\n'))
        script += u'\n';
    // A marker of its own per call: output that happens to contain the marker word (a
    // file named process_exit) can then neither cut this call short nor leak into the
    // next one.
    marker_ = markerWord + u'_' + QString::number(QRandomGenerator::global()->generate64(), 16);
    buffer_.clear();
    stdoutDecoder_ = QStringDecoder(QStringDecoder::Utf8);
    currentWritten_ = true;
    shell_->write(script.toUtf8());
    shell_->write(QByteArray("echo ") + marker_.toUtf8() + '\n');
}

void KepProcess::readStdout()
{
    const QByteArray data = shell_->readAllStandardOutput();
    // Output that belongs to no call (a background job of an earlier script) is dropped.
    if (!current_ || !currentWritten_)
        return;
    buffer_ += stdoutDecoder_.decode(data);
    if (stdoutDecoder_.hasError()) {
        // The rest of this script's output may still be in the pipe; a fresh shell keeps
        // it away from the next call.
        dropShell();
        failCurrent(QStringLiteral("the shell printed text that is not UTF-8"));
        return;
    }
    const qsizetype end = buffer_.indexOf(marker_ + u'\n');
    if (end < 0)
        return;
    completeCurrent(buffer_.left(end).trimmed());
}

void KepProcess::readStderr()
{
    const QString text = stderrDecoder_.decode(shell_->readAllStandardError());
    if (!text.isEmpty())
        qCCritical(lcShell).noquote() << text;
}

void KepProcess::completeCurrent(const QString& result)
{
    deliver(current_->promise, result);
    current_.reset();
    buffer_.clear();
    startNext();
}

void KepProcess::failCurrent(const QString& reason)
{
    qCWarning(lcShell).noquote() << reason;
    if (current_)
        deliverError(current_->promise, reason);
    current_.reset();
    buffer_.clear();
    // The next call starts a new shell.
    startNext();
}

void KepProcess::dropShell()
{
    if (!shell_)
        return;
    QProcess* shell = shell_;
    shell_ = nullptr;
    shellStarted_ = false;
    shell->disconnect(this);
    if (shell->state() != QProcess::NotRunning)
        shell->kill();
    shell->deleteLater();
}

} // namespace tolvane
