/*
 * Picks the directory lister for the running platform: Windows uses the system directory API,
 * macOS a lister that returns nothing, and Android an ls run in a shell.
 */
#include "directory.h"

#include "directory_browser.h"
#include "directory_unix.h"
#include "directory_windows.h"
#include "kep_process.h"
#include "platform.h"

#include <stdexcept>

namespace tolvane::filemanager {

DirectoryPtr Directory::getPlatformDirectory(const QString& path, const QString& info)
{
    switch (currentPlatform()) {
    case Platform::Windows:
        return std::make_shared<DirectoryWindows>(path, info);
    case Platform::MacOS:
        return std::make_shared<DirectoryBrowser>(path, info);
    case Platform::Android:
        // Each call builds a fresh KepProcess, so every Android directory entry carries a shell of
        // its own.
        return std::make_shared<DirectoryUnix>(path, info, std::make_shared<KepProcess>());
    // Any other platform, Linux included, reaches the throw.
    default:
        throw std::runtime_error("没有平台对应的实现");
    }
}

} // namespace tolvane::filemanager
