#include "logging.h"

#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTimer>
#include <cstdio>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace tolvane::logging;

namespace {
// Standard error goes to a temporary file while this lives.
class StderrCapture {
public:
    StderrCapture()
    {
        EXPECT_TRUE(file_.open());
        std::fflush(stderr);
        saved_ = ::dup(2);
        ::dup2(file_.handle(), 2);
    }
    ~StderrCapture()
    {
        flush();
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
    }
    QByteArray text() const
    {
        QFile file(file_.fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryFile file_;
    int saved_ = -1;
};

// `text` is exactly the lines "line 0" to "line count-1" as warnings of tolvane.http, each
// whole, in order.
testing::AssertionResult holdsLinesInOrder(const QByteArray& text, int count)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} warning tolvane\\.http: line (\\d+)$"));
    if (!text.isEmpty() && !text.endsWith('\n'))
        return testing::AssertionFailure() << "ends inside a line";
    const QList<QByteArray> lines = text.isEmpty() ? QList<QByteArray>() : text.chopped(1).split('\n');
    if (lines.size() != count)
        return testing::AssertionFailure() << lines.size() << " lines instead of " << count;
    for (int i = 0; i < count; ++i) {
        const auto match = pattern.match(QString::fromUtf8(lines.at(i)));
        if (!match.hasMatch() || match.captured(1).toInt() != i)
            return testing::AssertionFailure() << "line " << i << " is \"" << lines.at(i).constData() << '"';
    }
    return testing::AssertionSuccess();
}

QByteArray lineText(int i)
{
    return QByteArrayLiteral("line ") + QByteArray::number(i) + '\n';
}

void logLines(int from, int to)
{
    for (int i = from; i < to; ++i)
        qCWarning(lcHttp).noquote() << "line" << i;
}

// Runs `work` inside a running event loop, then lets the loop go idle until `done` holds
// (at most five seconds).
void runInEventLoop(const std::function<void()>& work, const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    QTimer::singleShot(0, &loop, [&] {
        work();
        poll.start(5);
    });
    loop.exec();
}

TEST(Logging, LevelsParseByName)
{
    EXPECT_EQ(parseLevel("verbose"), Level::Verbose);
    EXPECT_EQ(parseLevel("DEBUG"), Level::Debug);
    EXPECT_EQ(parseLevel("info"), Level::Info);
    EXPECT_EQ(parseLevel("warning"), Level::Warning);
    EXPECT_EQ(parseLevel("error"), Level::Error);
    EXPECT_FALSE(parseLevel("loud").has_value());
}

TEST(Logging, LevelFiltersTheSubsystemCategories)
{
    install(Level::Warning);
    EXPECT_FALSE(lcHttp().isInfoEnabled());
    EXPECT_TRUE(lcHttp().isWarningEnabled());
    EXPECT_FALSE(verboseEnabled());
    install(Level::Verbose);
    EXPECT_TRUE(lcChat().isDebugEnabled());
    EXPECT_TRUE(verboseEnabled());
    install(Level::Info);
    EXPECT_FALSE(lcChat().isDebugEnabled());
    EXPECT_TRUE(lcChat().isInfoEnabled());
}

} // namespace

// Lines logged while the loop is busy wait (the last of a burst always does) and come out,
// whole and in order, once it goes idle; a large burst goes out in whole lines meanwhile.
TEST(LoggingBufferTest, HoldsLinesUntilTheLoopGoesIdle)
{
    for (const int count : {10, 3000}) {
        StderrCapture capture;
        install(Level::Info);
        QByteArray rightAfter;
        runInEventLoop(
            [&] {
                logLines(0, count);
                rightAfter = capture.text();
            },
            [&] { return capture.text().count('\n') >= count; });
        EXPECT_FALSE(rightAfter.contains(lineText(count - 1))) << count;
        EXPECT_TRUE(rightAfter.isEmpty() || rightAfter.endsWith('\n')) << count;
        if (count > 1000) {
            EXPECT_FALSE(rightAfter.isEmpty()) << "a large burst does not wait whole";
        }
        EXPECT_TRUE(holdsLinesInOrder(capture.text(), count)) << count;
    }
}

// An error line, and everything logged before it, goes out at once; so does a line of
// another thread, and a line logged where no event loop runs.
TEST(LoggingBufferTest, WritesAtOnceWhereALineCannotWait)
{
    StderrCapture capture;
    install(Level::Info);
    QByteArray afterError;
    QByteArray afterWorker;
    runInEventLoop(
        [&] {
            logLines(0, 3);
            qCCritical(lcHttp) << "failed";
            afterError = capture.text();
            logLines(3, 5);
            std::thread([] { qCWarning(lcHttp).noquote() << "from a worker"; }).join();
            afterWorker = capture.text();
        },
        [] { return true; });
    const QList<QByteArray> errorLines = afterError.split('\n');
    ASSERT_EQ(errorLines.size(), 5) << afterError.constData();
    EXPECT_TRUE(errorLines.at(2).endsWith("warning tolvane.http: line 2"));
    EXPECT_TRUE(errorLines.at(3).endsWith("error tolvane.http: failed"));
    const QList<QByteArray> workerLines = afterWorker.split('\n');
    ASSERT_EQ(workerLines.size(), 8) << afterWorker.constData();
    EXPECT_TRUE(workerLines.at(4).endsWith("warning tolvane.http: line 3"));
    EXPECT_TRUE(workerLines.at(5).endsWith("warning tolvane.http: line 4"));
    EXPECT_TRUE(workerLines.at(6).endsWith("warning tolvane.http: from a worker"));

    logLines(5, 6);
    EXPECT_TRUE(capture.text().endsWith("warning tolvane.http: line 5\n")) << "no loop runs here";
}

// A program that logs inside its loop and ends, by quitting the loop as a terminating
// signal does or by exit() from inside it, loses none of the lines that were still waiting.
TEST(LoggingBufferTest, WritesWaitingLinesWhenTheProgramEnds)
{
    constexpr int count = 2000;
    for (const char* how : {"quit", "exit"}) {
        QProcess child;
        child.start(QStringLiteral(LOGGING_CHILD), {QString::fromLatin1(how), QString::number(count)});
        ASSERT_TRUE(child.waitForFinished(10000)) << how;
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << how;
        EXPECT_EQ(child.exitCode(), 0) << how;
        QByteArray err = child.readAllStandardError();
        const qsizetype mark = err.indexOf("MARK\n");
        ASSERT_GE(mark, 0) << how;
        EXPECT_FALSE(err.first(mark).contains(lineText(count - 1)))
            << how << ": the last lines were still waiting when the loop ended";
        err.remove(mark, 5);
        EXPECT_TRUE(holdsLinesInOrder(err, count)) << how;
    }
}
