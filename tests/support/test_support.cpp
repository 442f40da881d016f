/*
 * Helpers for tests: locate the built program, run child processes with time limits, write and
 * read files, and poll conditions while the event loop runs.
 */
#include "test_support.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

namespace tolvane::test {

QString tolvaneBinary()
{
    return qEnvironmentVariable("TOLVANE_BIN");
}

ProcessResult runProcess(const QString& program, const QStringList& arguments, int timeoutMs)
{
    QProcess process;
    process.start(program, arguments);
    ProcessResult result;
    // A program that never starts returns exitCode -1 with empty output.
    if (!process.waitForStarted(timeoutMs))
        return result;
    // On timeout the child is killed and reaped, so it never outlives the call. The wait after
    // kill has its own default limit.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
    }
    // A crash or a kill gives -1 rather than Qt's exit code for it.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

bool writeFile(const QString& path, const QByteArray& content)
{
    // Creates the missing parent folders first. A short write counts as failure.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    // Polls every 10 ms, running events in between. The condition is checked once more before
    // expiry is tested, so a zero timeout still passes if it already holds.
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}

} // namespace tolvane::test
