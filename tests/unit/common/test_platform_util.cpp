/*
 * Tests the platform helpers: how interface address lists become address texts, that the live
 * enumeration shows no loopback or link-local address, which platforms count as phones or
 * desktops, and how the child-process environment puts the runtime bin folder at the front of
 * PATH. Platform and executable path are forced through override calls and the runtime environment
 * is initialised by package name. The test that sets these resets them at its end, together with
 * PATH, because they are global state that later tests would otherwise inherit.
 */
#include "platform.h"
#include "platform_util.h"
#include "runtime_envir.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tolvane;

namespace {

// Builds an address from Latin-1 text, keeping the interface lists below short.
QHostAddress ip(const char* text)
{
    return QHostAddress(QString::fromLatin1(text));
}

TEST(LocalAddress, KeepsIpv4TextsInInterfaceOrderWithoutDeduplicating)
{
    const QList<InterfaceAddresses> interfaces = {
        {"eth0", {ip("192.168.1.20"), ip("fe80::1"), ip("2001:db8::5")}},
        {"wlan0", {ip("10.8.0.3")}},
        {"br0", {ip("192.168.1.20")}},
    };
    EXPECT_EQ(PlatformUtil::localAddressFrom(interfaces), QStringList({"192.168.1.20", "10.8.0.3", "192.168.1.20"}));
}

// The search is unanchored, so a mapped address keeps its colons.
TEST(LocalAddress, MappedIpv6KeepsItsWholeText)
{
    const QList<InterfaceAddresses> interfaces = {{"eth0", {ip("::ffff:192.168.1.7")}}};
    const QStringList found = PlatformUtil::localAddressFrom(interfaces);
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(found.first().contains(u':'));
    EXPECT_TRUE(found.first().endsWith("192.168.1.7"));
}

TEST(LocalAddress, RealEnumerationHasNoLoopbackOrLinkLocal)
{
    // Runs on the host's own interfaces, so it can only check what is absent; an empty list
    // passes.
    for (const QString& address : PlatformUtil::localAddress()) {
        EXPECT_FALSE(address.startsWith("127.")) << address.toStdString();
        EXPECT_FALSE(address.startsWith("169.254.")) << address.toStdString();
    }
    // The interface list itself is checked as well, not only the texts derived from it.
    for (const InterfaceAddresses& iface : PlatformUtil::interfaces()) {
        for (const QHostAddress& address : iface.addresses)
            EXPECT_FALSE(address.isLoopback() || address.isLinkLocal());
    }
}

TEST(PlatformQueries, PhonesAreAndroidAndIosOnly)
{
    const std::pair<Platform, bool> cases[] = {{Platform::Android, true},  {Platform::IOS, true},
                                               {Platform::Linux, false},   {Platform::MacOS, false},
                                               {Platform::Windows, false}, {Platform::Other, false}};
    // Each platform is forced in turn; isDesktop must be the exact opposite of isMobilePhone, so
    // Other counts as a desktop.
    for (const auto& [platform, phone] : cases) {
        setPlatformOverride(platform);
        EXPECT_EQ(PlatformUtil::isMobilePhone(), phone) << platformName(platform).toStdString();
        EXPECT_EQ(PlatformUtil::isDesktop(), !phone);
    }
    // nullopt removes the override so later tests see the real platform.
    setPlatformOverride(std::nullopt);
}

TEST(PlatformQueries, EnvironmentPutsTheBinFolderFirst)
{
    QTemporaryDir dir;
    setPlatformOverride(Platform::Linux);
    setExecutablePathOverride(dir.path() + "/prog");
    // Initialised once here, so the bin folder is dir/data/usr/bin for both checks below.
    RuntimeEnvir::initEnvirWithPackageName("com.quenlo.tolvane");
    const QByteArray saved = qgetenv("PATH");

    qputenv("PATH", "/usr/bin:/bin");
    // The bin folder is prepended with the platform's list separator: a colon on Linux, then a
    // semicolon once the platform is switched to Windows, without initialising again.
    EXPECT_EQ(PlatformUtil::environment().value("PATH"), dir.path() + "/data/usr/bin:/usr/bin:/bin");
    setPlatformOverride(Platform::Windows);
    qputenv("PATH", "C:\\W");
    EXPECT_EQ(PlatformUtil::environment().value("PATH"), dir.path() + "/data/usr/bin;C:\\W");

    // Restores the caller's PATH and every override, since all of them outlive this test.
    qputenv("PATH", saved);
    RuntimeEnvir::resetForTesting();
    setPlatformOverride(std::nullopt);
    setExecutablePathOverride(std::nullopt);
}

} // namespace
