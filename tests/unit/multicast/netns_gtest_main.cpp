// The main of test binaries that send announcements: it moves the whole process into a
// network namespace of its own before any test runs, with loopback up and multicast
// routed over it, so sends to the group stay inside this process's namespace.
#include "netns_support.h"

#include <QCoreApplication>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gmock/gmock.h>
#include <unistd.h>
#include <vector>

namespace {
int reexecInOwnNamespace(char** argv)
{
    if (qEnvironmentVariableIsSet(tolvane::test::machineNamespaceVariable)) {
        std::fprintf(stderr, "unshare left the test in the machine's network namespace; refusing to run\n");
        return 1;
    }
    const QByteArray machine = tolvane::test::networkNamespaceId();
    if (machine.isEmpty()) {
        std::fprintf(stderr, "cannot tell this process's network namespace; refusing to run\n");
        return 1;
    }
    ::setenv(tolvane::test::machineNamespaceVariable, machine.constData(), 1);
    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
        std::fprintf(stderr, "cannot find this test binary: %s\n", std::strerror(errno));
        return 1;
    }
    std::vector<char*> arguments = {const_cast<char*>("unshare"), const_cast<char*>("--net"), const_cast<char*>("--"),
                                    self};
    for (char** argument = argv + 1; *argument; ++argument)
        arguments.push_back(*argument);
    arguments.push_back(nullptr);
    ::execvp("unshare", arguments.data());
    std::fprintf(stderr, "cannot run unshare: %s\n", std::strerror(errno));
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    if (!tolvane::test::inPrivateNetworkNamespace())
        return reexecInOwnNamespace(argv);

    QCoreApplication app(argc, argv);
    using tolvane::test::ip;
    if (!ip({"link", "set", "lo", "up"}) || !ip({"link", "set", "lo", "multicast", "on"}) ||
        !ip({"route", "add", "224.0.0.0/4", "dev", "lo"})) {
        std::fprintf(stderr, "cannot set up the test's network namespace\n");
        return 1;
    }
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
