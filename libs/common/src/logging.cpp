#include "logging.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>

Q_LOGGING_CATEGORY(lcStartup, "tolvane.startup")
Q_LOGGING_CATEGORY(lcNet, "tolvane.net")
Q_LOGGING_CATEGORY(lcHttp, "tolvane.http")
Q_LOGGING_CATEGORY(lcChat, "tolvane.chat")
Q_LOGGING_CATEGORY(lcTransfer, "tolvane.transfer")
Q_LOGGING_CATEGORY(lcDiscovery, "tolvane.discovery")
Q_LOGGING_CATEGORY(lcShell, "tolvane.shell")
Q_LOGGING_CATEGORY(lcFileManager, "tolvane.filemanager")
Q_LOGGING_CATEGORY(lcGui, "tolvane.gui")

namespace tolvane::logging {
namespace {
Level currentLevel = Level::Info;

// Lines logged on the application's thread while its event loop runs wait here and go out
// together when the loop is about to wait for events: a busy server then writes its
// per-request lines with one system call per round of the loop instead of one per line.
// Everywhere else (before the loop runs, after it ended, other threads, error lines) a line
// goes out at once, after whatever waits, so the order is kept.
struct Pending {
    std::mutex mutex;
    QByteArray bytes;
    qint64 firstAtMs = 0; // when the oldest waiting line was logged
    QPointer<QAbstractEventDispatcher> flushedByDispatcher;
    QPointer<QCoreApplication> flushedAtQuitOf;
};

// Never destroyed: lines logged while static objects are torn down still find it.
Pending& pending()
{
    static Pending* instance = new Pending;
    return *instance;
}

// A loop that keeps finding work never goes idle; lines are not held back longer than this
// nor in greater amounts.
constexpr qint64 maxWaitMs = 100;
constexpr qsizetype maxPendingBytes = 32 * 1024;

// Whole lines, in writes of at most this size where a line allows: such a write to a pipe
// is never interleaved with another process's writes to it (PIPE_BUF is 4096 on Linux).
constexpr qsizetype atomicWriteBytes = 4096;

void writeLines(QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        qsizetype size = bytes.size();
        if (size > atomicWriteBytes) {
            size = bytes.first(atomicWriteBytes).lastIndexOf('\n') + 1;
            if (size == 0)
                size = bytes.indexOf('\n') + 1; // one long line goes whole
            if (size == 0)
                size = bytes.size();
        }
        std::fwrite(bytes.data(), 1, static_cast<size_t>(size), stderr);
        bytes = bytes.sliced(size);
    }
    std::fflush(stderr);
}

void flushLocked(Pending& state)
{
    if (state.bytes.isEmpty())
        return;
    writeLines(state.bytes);
    state.bytes.resize(0); // keeps the allocation for the next round
}

void flushAll()
{
    Pending& state = pending();
    const std::lock_guard lock(state.mutex);
    flushLocked(state);
}

// True when the line may wait: logged on the application's thread inside its running
// event loop. Makes sure that loop flushes when it goes idle and when the application quits.
// Only that thread gets past the first checks, so the hook fields need no lock.
bool mayWait(Pending& state)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    QThread* thread = app->thread();
    if (QThread::currentThread() != thread || thread->loopLevel() == 0)
        return false;
    QAbstractEventDispatcher* dispatcher = thread->eventDispatcher();
    if (!dispatcher)
        return false;
    if (state.flushedByDispatcher != dispatcher) {
        state.flushedByDispatcher = dispatcher;
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, flushAll);
    }
    if (state.flushedAtQuitOf != app) {
        state.flushedAtQuitOf = app;
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, flushAll);
    }
    return true;
}

const char* typeName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
    case QtFatalMsg:
        return "error";
    }
    return "info";
}

// "HH:mm:ss.zzz" in local time; the part up to the seconds is worked out once a second.
QByteArray timeText(qint64 msecs)
{
    thread_local qint64 cachedSecond = std::numeric_limits<qint64>::min();
    thread_local QByteArray cachedText;
    const qint64 second = msecs >= 0 ? msecs / 1000 : (msecs - 999) / 1000;
    if (second != cachedSecond) {
        cachedSecond = second;
        cachedText = QDateTime::fromSecsSinceEpoch(second).toString(QStringLiteral("HH:mm:ss.")).toLatin1();
    }
    const int millis = int(msecs - second * 1000);
    QByteArray text = cachedText;
    text += char('0' + millis / 100);
    text += char('0' + millis / 10 % 10);
    text += char('0' + millis % 10);
    return text;
}

void writeToStderr(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QByteArray line = timeText(now) + ' ' + typeName(type) + ' ' +
                            (context.category ? context.category : "default") + ": " + message.toUtf8() + '\n';
    Pending& state = pending();
    // Error lines go out at once: they may be the last thing a failing process says.
    const bool wait = type != QtCriticalMsg && type != QtFatalMsg && mayWait(state);
    const std::lock_guard lock(state.mutex);
    if (!wait) {
        state.bytes += line;
        flushLocked(state);
        return;
    }
    if (!state.bytes.isEmpty() &&
        (now - state.firstAtMs >= maxWaitMs || state.bytes.size() + line.size() > maxPendingBytes))
        flushLocked(state);
    if (state.bytes.isEmpty())
        state.firstAtMs = now;
    state.bytes += line;
}
} // namespace

std::optional<Level> parseLevel(const QString& text)
{
    const QString t = text.trimmed().toLower();
    if (t == u"verbose")
        return Level::Verbose;
    if (t == u"debug")
        return Level::Debug;
    if (t == u"info")
        return Level::Info;
    if (t == u"warning" || t == u"warn")
        return Level::Warning;
    if (t == u"error")
        return Level::Error;
    if (t == u"off")
        return Level::Off;
    return std::nullopt;
}

QString levelName(Level level)
{
    switch (level) {
    case Level::Verbose:
        return QStringLiteral("verbose");
    case Level::Debug:
        return QStringLiteral("debug");
    case Level::Info:
        return QStringLiteral("info");
    case Level::Warning:
        return QStringLiteral("warning");
    case Level::Error:
        return QStringLiteral("error");
    case Level::Off:
        return QStringLiteral("off");
    }
    return {};
}

void install(Level level)
{
    currentLevel = level;
    static const bool flushesAtExit = std::atexit(flushAll) == 0;
    Q_UNUSED(flushesAtExit)
    qInstallMessageHandler(writeToStderr);
    QString rules;
    if (level > Level::Debug)
        rules += QStringLiteral("tolvane.*.debug=false\n");
    if (level > Level::Info)
        rules += QStringLiteral("tolvane.*.info=false\n");
    if (level > Level::Warning)
        rules += QStringLiteral("tolvane.*.warning=false\n");
    if (level > Level::Error)
        rules += QStringLiteral("tolvane.*.critical=false\n");
    // QT_LOGGING_RULES from the environment still applies on top of these.
    QLoggingCategory::setFilterRules(rules);
}

void flush()
{
    flushAll();
}

Level level()
{
    return currentLevel;
}

bool verboseEnabled()
{
    return currentLevel == Level::Verbose;
}

} // namespace tolvane::logging
