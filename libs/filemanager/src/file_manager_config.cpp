/*
 * Holds the library's settings as plain process-wide variables that are read on every call, so a
 * change shows on the next listing. Each override that is left unset falls back to a built-in
 * default.
 */
#include "file_manager_config.h"

#include "platform.h"
#include "runtime_envir.h"

namespace tolvane::filemanager {
namespace {
bool logOn = false;
QString prefix;
// An override holding an empty list is still returned as the whole lister command.
std::optional<QStringList> listerOverride;
std::optional<QString> initPathOverride;
} // namespace

QString FileManagerConfig::packageName()
{
    return QStringLiteral("com.example.ferrule");
}

bool FileManagerConfig::enableLog()
{
    return logOn;
}

void FileManagerConfig::setEnableLog(bool on)
{
    logOn = on;
}

QString FileManagerConfig::assetPrefix()
{
    return prefix;
}

void FileManagerConfig::setAssetPrefix(const QString& value)
{
    prefix = value;
}

void FileManagerConfig::applyAssetPrefixRule()
{
    const Platform platform = currentPlatform();
    // Desktop platforms never get the prefix; other platforms get it only when the running package
    // name differs from the library's own.
    const bool desktop = platform == Platform::MacOS || platform == Platform::Windows || platform == Platform::Linux;
    // The rule only ever sets the prefix and never clears it, so a prefix set earlier stays when
    // the condition fails.
    if (RuntimeEnvir::packageName() != packageName() && !desktop)
        prefix = QStringLiteral("packages/ferrule/");
}

QStringList FileManagerConfig::listerCommand()
{
    if (listerOverride)
        return *listerOverride;
    // The Android default names the program by its full path, so the shell's PATH does not choose
    // which ls runs.
    return {currentPlatform() == Platform::Android ? QStringLiteral("/system/bin/ls") : QStringLiteral("ls")};
}

void FileManagerConfig::setListerOverride(std::optional<QStringList> command)
{
    listerOverride = std::move(command);
}

QString FileManagerConfig::initPath()
{
    // An override that is set always wins over the shared-storage default.
    return initPathOverride.value_or(QStringLiteral("/storage/emulated/0"));
}

void FileManagerConfig::setInitPathOverride(std::optional<QString> path)
{
    initPathOverride = std::move(path);
}

} // namespace tolvane::filemanager
