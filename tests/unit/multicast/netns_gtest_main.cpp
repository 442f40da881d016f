// The main of test binaries that send announcements: it moves the whole process into a
// network namespace of its own before any test runs, with loopback up and multicast
// routed over it, so sends to the group stay inside this process's namespace.
#include "netns_support.h"

#include <QCoreApplication>
#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    if (!tolvane::test::inPrivateNetworkNamespace())
        return tolvane::test::reexecInOwnNamespace(argv);

    QCoreApplication app(argc, argv);
    if (!tolvane::test::setUpLoopback())
        return 1;
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
