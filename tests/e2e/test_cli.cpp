/*
 * Runs the tolvane binary as a child process and checks exit codes and output. Help and version
 * must work without any display. Usage errors such as unknown commands, log levels, ports and join
 * addresses exit with 2 and a fixed message. A port another program holds exits with 1 and names
 * the port. Each test starts its own processes.
 */
#include "test_support.h"

#include <QTcpServer>
#include <gtest/gtest.h>

using namespace tolvane::test;

namespace {

// Help and version work on a machine without any display.
TEST(Cli, HelpAndVersionNeedNoDisplay)
{
    // Removes the display variables from this process's environment before any start, so help and
    // version must work with none set.
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("QT_QPA_PLATFORM");

    const ProcessResult help = runProcess(tolvaneBinary(), {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("Usage: tolvane")) << help.out.toStdString();

    const ProcessResult version = runProcess(tolvaneBinary(), {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith("tolvane ")) << version.out.toStdString();
}

TEST(Cli, BadInvocationsFailClearly)
{
    const ProcessResult unknown = runProcess(tolvaneBinary(), {"frobnicate"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.err.contains("unknown command 'frobnicate'"));

    const ProcessResult level = runProcess(tolvaneBinary(), {"--log-level", "loud", "--help"});
    EXPECT_EQ(level.exitCode, 2);
    EXPECT_TRUE(level.err.contains("unknown log level"));
}

// Every port option follows one rule and says it in one wording.
TEST(Cli, PortOptionsShareOneRule)
{
    struct Case {
        QStringList arguments;
        const char* message;
    };
    // Each case pairs arguments with the expected stderr text. Every port option accepts 0-65535,
    // reached through out-of-range values (70000, 65536, -1), trailing letters, a '+' in the
    // --opt=value form and an empty value; only discover --port excludes 0, so its range reads
    // 1-65535.
    const Case cases[] = {
        {{"serve", "--fs-port", "70000"}, "tolvane serve: invalid port '70000' (0-65535)"},
        {{"serve", "--share-port", "80x"}, "tolvane serve: invalid port '80x' (0-65535)"},
        {{"relay", "--chat-port", "-1"}, "tolvane relay: invalid port '-1' (0-65535)"},
        {{"relay", "--chat-port=+80"}, "tolvane relay: invalid port '+80' (0-65535)"},
        {{"create", "--chat-port", "65536"}, "tolvane create: invalid port '65536' (0-65535)"},
        {{"join", "--fs-port", "", "http://127.0.0.1:1"}, "tolvane join: invalid port '' (0-65535)"},
        {{"discover", "--port", "0"}, "tolvane discover: invalid port '0' (1-65535)"},
    };
    for (const Case& c : cases) {
        const ProcessResult result = runProcess(tolvaneBinary(), c.arguments);
        EXPECT_EQ(result.exitCode, 2) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(result.err.contains(c.message)) << result.err.toStdString();
    }
}

// join cleans its address with the desktop program's rule and refuses what is none.
TEST(Cli, JoinRefusesWhatIsNotAnAddress)
{
    struct Case {
        QString address;
        const char* message;
    };
    // https is refused by its scheme, a path after the port makes the text no address, and blanks
    // alone are reported without echoing the input.
    const Case cases[] = {
        {"https://192.168.1.20:7000", "tolvane join: only http:// addresses are supported"},
        {"192.168.1.20:7000/index.html", "tolvane join: not an address: 192.168.1.20:7000/index.html"},
        {"  ", "tolvane join: not an address"},
    };
    for (const Case& c : cases) {
        const ProcessResult result = runProcess(tolvaneBinary(), {"join", c.address});
        EXPECT_EQ(result.exitCode, 2) << c.address.toStdString();
        EXPECT_TRUE(result.err.contains(c.message)) << result.err.toStdString();
    }
}

// A port another program holds ends the command with the port named, not a log line.
TEST(Cli, ATakenPortEndsTheCommandClearly)
{
    // The holder keeps a system-chosen port bound through the loop; both commands must exit with
    // 1, not the usage code 2, and name that port.
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
    const QString port = QString::number(holder.serverPort());
    const QList<QStringList> commands = {
        {"relay", "--chat-port", port},
        {"serve", "--fs-port", port, "--address", "127.0.0.1"},
    };
    for (const QStringList& command : commands) {
        const ProcessResult result = runProcess(tolvaneBinary(), command, 10000);
        EXPECT_EQ(result.exitCode, 1) << command.join(' ').toStdString();
        EXPECT_TRUE(result.err.contains(QByteArray("cannot listen on port " + port.toUtf8())))
            << result.err.toStdString();
    }
}

} // namespace
