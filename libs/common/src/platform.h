#pragma once

#include <QString>
#include <optional>

namespace tolvane {

enum class Platform { Linux, MacOS, Windows, Android, IOS, Other };

// The one place that says which platform the program runs on. Tests override it so
// that the Android and Windows behaviour is exercised on Linux.
Platform currentPlatform();
void setPlatformOverride(std::optional<Platform> platform);

// Absolute path of the running executable, links resolved; tests may override it.
QString executablePath();
void setExecutablePathOverride(std::optional<QString> path);

QString platformName(Platform platform);

} // namespace tolvane
