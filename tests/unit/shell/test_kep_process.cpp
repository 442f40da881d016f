#include "future_wait.h"
#include "kep_process.h"
#include "platform.h"
#include "runtime_envir.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tolvane;
using tolvane::test::waitFor;

namespace {

QString run(KepProcess& process, const QString& script)
{
    QFuture<QString> future = process.exec(script);
    EXPECT_TRUE(waitFor(future)) << script.toStdString();
    return future.result();
}

QStringList shellErrors;

void captureShellErrors(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtCriticalMsg && context.category && QByteArray(context.category) == "tolvane.shell")
        shellErrors << message;
}

class KepProcessTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RuntimeEnvir::initEnvirWithPackageName(QStringLiteral("tolvane.test")); }
    void TearDown() override
    {
        KepProcess::setShellOverride(std::nullopt);
        setPlatformOverride(std::nullopt);
    }
};

struct OutputCase {
    const char* script;
    const char* expected;
};

class KepProcessOutput : public KepProcessTest, public ::testing::WithParamInterface<OutputCase> {};

} // namespace

// Output comes back trimmed at both ends, inner blanks and line feeds kept; a final
// line feed on the script makes no difference.
TEST_P(KepProcessOutput, ReturnsTrimmedStandardOutput)
{
    KepProcess process;
    EXPECT_EQ(run(process, QString::fromUtf8(GetParam().script)), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Scripts, KepProcessOutput,
                         ::testing::Values(OutputCase{"echo hello", "hello"}, OutputCase{"echo hello\n", "hello"},
                                           OutputCase{"true", ""},
                                           OutputCase{"printf '  a  b\\n\\nc\\n\\n'", "a  b\n\nc"},
                                           OutputCase{"printf 'no newline'", "no newline"},
                                           OutputCase{"echo 'héllo 你好'", "héllo 你好"},
                                           // The marker word in a script's own output is plain text.
                                           OutputCase{"echo before process_exit after", "before process_exit after"},
                                           OutputCase{"echo process_exit", "process_exit"}));

// The shell persists between calls: state set by one script is seen by the next.
TEST_F(KepProcessTest, KeepsOneShellAcrossCalls)
{
    KepProcess process;
    run(process, QStringLiteral("X=kept; cd /"));
    EXPECT_EQ(run(process, QStringLiteral("echo $X; pwd")), QStringLiteral("kept\n/"));
}

TEST_F(KepProcessTest, ExtraEnvironmentReachesTheShell)
{
    KepProcess process({{QStringLiteral("TOLVANE_EXTRA"), QStringLiteral("value")}});
    EXPECT_EQ(run(process, QStringLiteral("echo $TOLVANE_EXTRA")), QStringLiteral("value"));
}

// Calls made at once run one after another, each seeing only its own output, even when
// the first is slow and the second is quick.
TEST_F(KepProcessTest, ConcurrentCallsDoNotOverlap)
{
    KepProcess process;
    QFuture<QString> first = process.exec(QStringLiteral("sleep 0.3; echo first"));
    QFuture<QString> second = process.exec(QStringLiteral("echo second"));
    QFuture<QString> third = process.exec(QStringLiteral("printf third"));
    ASSERT_TRUE(waitFor(third));
    ASSERT_TRUE(first.isFinished());
    ASSERT_TRUE(second.isFinished());
    EXPECT_EQ(first.result(), QStringLiteral("first"));
    EXPECT_EQ(second.result(), QStringLiteral("second"));
    EXPECT_EQ(third.result(), QStringLiteral("third"));
}

// The second call's script must not reach the shell before the first has returned:
// the first script reads a line from its standard input, which would otherwise be the
// second script.
TEST_F(KepProcessTest, SecondCallWritesNothingUntilFirstCompletes)
{
    KepProcess process;
    QFuture<QString> first = process.exec(QStringLiteral("sleep 0.2; read -t 1 line; echo \"read:$line\""));
    QFuture<QString> second = process.exec(QStringLiteral("echo second"));
    ASSERT_TRUE(waitFor(second));
    // What the first script read is its own end-marker command, never the second script.
    EXPECT_FALSE(first.result().contains(QStringLiteral("second")));
    EXPECT_EQ(second.result(), QStringLiteral("second"));
}

TEST_F(KepProcessTest, StandardErrorIsLoggedAndNeverReturned)
{
    shellErrors.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureShellErrors);
    KepProcess process;
    const QString result = run(process, QStringLiteral("echo oops-on-stderr >&2; ls /no/such/dir; echo out"));
    // Standard error travels in its own pipe and may arrive after the marker.
    const bool logged =
        QTest::qWaitFor([] { return shellErrors.join(u'\n').contains(QStringLiteral("oops-on-stderr")); }, 5000);
    qInstallMessageHandler(previous);
    EXPECT_EQ(result, QStringLiteral("out"));
    EXPECT_TRUE(logged);
}

// A shell that splits its output arbitrarily: the end marker arrives in two pieces
// with a pause between them, and the call still ends at the marker.
TEST_F(KepProcessTest, MarkerSplitAcrossChunksStillEndsTheCall)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fake = dir.filePath(QStringLiteral("slow-sh"));
    QFile file(fake);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n"
               "while IFS= read -r line; do\n"
               "  case \"$line\" in\n"
               "    'echo process_exit'*) m=${line#echo }; head=${m%????????}; printf '%s' \"$head\";\n"
               "      sleep 0.3; printf '%s\\n' \"${m#\"$head\"}\";;\n"
               "    *) eval \"$line\";;\n"
               "  esac\n"
               "done\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    KepProcess::setShellOverride(fake);

    KepProcess process;
    EXPECT_EQ(run(process, QStringLiteral("echo split")), QStringLiteral("split"));
    EXPECT_EQ(run(process, QStringLiteral("echo again")), QStringLiteral("again"));
}

// A shell that cannot start fails the call; the next call tries again.
TEST_F(KepProcessTest, StartFailureFailsTheCallAndRetriesLater)
{
    KepProcess::setShellOverride(QStringLiteral("/no/such/shell"));
    KepProcess process;
    QFuture<QString> failed = process.exec(QStringLiteral("echo never"));
    ASSERT_TRUE(waitFor(failed));
    EXPECT_THROW(failed.result(), ShellError);

    KepProcess::setShellOverride(std::nullopt);
    EXPECT_EQ(run(process, QStringLiteral("echo works")), QStringLiteral("works"));
}

// A shell that dies during a call ends the call with an error; the next call gets a
// new shell and only its own output.
TEST_F(KepProcessTest, ShellDeathFailsTheCall)
{
    KepProcess process;
    QFuture<QString> dying = process.exec(QStringLiteral("echo partial; exit 3"));
    ASSERT_TRUE(waitFor(dying));
    EXPECT_THROW(dying.result(), ShellError);
    EXPECT_EQ(run(process, QStringLiteral("echo next")), QStringLiteral("next"));
}

// Output that is not UTF-8 fails the call; whatever the script prints afterwards must
// not show up in the next call's result.
TEST_F(KepProcessTest, UndecodableOutputFailsTheCallWithoutLeaking)
{
    KepProcess process;
    QFuture<QString> bad = process.exec(QStringLiteral("printf 'ok\\377\\376'; sleep 0.3; echo leaked"));
    ASSERT_TRUE(waitFor(bad));
    EXPECT_THROW(bad.result(), ShellError);
    EXPECT_EQ(run(process, QStringLiteral("sleep 0.5; echo clean")), QStringLiteral("clean"));
}

TEST_F(KepProcessTest, DiscardingTheInstanceFailsWaitingCalls)
{
    auto process = std::make_unique<KepProcess>();
    QFuture<QString> pending = process->exec(QStringLiteral("sleep 5"));
    QFuture<QString> queued = process->exec(QStringLiteral("echo queued"));
    process.reset();
    ASSERT_TRUE(waitFor(queued));
    ASSERT_TRUE(waitFor(pending));
    EXPECT_THROW(pending.result(), ShellError);
    EXPECT_THROW(queued.result(), ShellError);
}

struct ShellCase {
    Platform platform;
    const char* shell;
};

class KepProcessShell : public KepProcessTest, public ::testing::WithParamInterface<ShellCase> {};

TEST_P(KepProcessShell, PicksTheShellOfThePlatform)
{
    setPlatformOverride(GetParam().platform);
    EXPECT_EQ(KepProcess::shPath(), QString::fromUtf8(GetParam().shell));
}

INSTANTIATE_TEST_SUITE_P(Platforms, KepProcessShell,
                         ::testing::Values(ShellCase{Platform::Linux, "sh"}, ShellCase{Platform::MacOS, "sh"},
                                           ShellCase{Platform::Windows, "wsl"},
                                           ShellCase{Platform::Android, "/system/bin/sh"},
                                           ShellCase{Platform::Other, "sh"}));
