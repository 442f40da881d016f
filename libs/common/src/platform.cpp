/*
 * Tells which platform and executable the program runs as. Each answer comes from a test override
 * when one is set, and otherwise from the build target or the running process. The overrides are
 * plain globals with no lock.
 */
#include "platform.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace tolvane {
namespace {
std::optional<Platform> platformOverride;
std::optional<QString> executableOverride;

// Android is tested before Linux because Qt defines Q_OS_LINUX on Android as well.
Platform compiledPlatform()
{
#if defined(Q_OS_ANDROID)
    return Platform::Android;
#elif defined(Q_OS_IOS)
    return Platform::IOS;
#elif defined(Q_OS_MACOS)
    return Platform::MacOS;
#elif defined(Q_OS_WIN)
    return Platform::Windows;
#elif defined(Q_OS_LINUX)
    return Platform::Linux;
#else
    return Platform::Other;
#endif
}
} // namespace

Platform currentPlatform()
{
    return platformOverride.value_or(compiledPlatform());
}

void setPlatformOverride(std::optional<Platform> platform)
{
    platformOverride = platform;
}

QString executablePath()
{
    if (executableOverride)
        return *executableOverride;
    // Without an application object, the Linux /proc/self/exe link gives the path; where that link
    // does not exist the path comes back empty.
    QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    // canonicalFilePath resolves links and "..", and is empty for a missing file; the unresolved
    // path is returned then.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

void setExecutablePathOverride(std::optional<QString> path)
{
    executableOverride = std::move(path);
}

QString platformName(Platform platform)
{
    switch (platform) {
    case Platform::Linux:
        return QStringLiteral("linux");
    case Platform::MacOS:
        return QStringLiteral("macos");
    case Platform::Windows:
        return QStringLiteral("windows");
    case Platform::Android:
        return QStringLiteral("android");
    case Platform::IOS:
        return QStringLiteral("ios");
    case Platform::Other:
        // Other falls through to "other", as does any value outside the enum.
        break;
    }
    return QStringLiteral("other");
}

} // namespace tolvane
