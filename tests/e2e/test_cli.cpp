#include "test_support.h"

#include <gtest/gtest.h>

using namespace tolvane::test;

namespace {

// Help and version work on a machine without any display.
TEST(Cli, HelpAndVersionNeedNoDisplay)
{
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

} // namespace
