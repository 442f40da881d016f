#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace tolvane::filemanager {

// Settings of the file manager library.
class FileManagerConfig final {
public:
    // The library's own package name; inside another application its pictures live
    // under a prefix of their own.
    static QString packageName();

    // When on, the Unix lister logs its intermediate results.
    static bool enableLog();
    static void setEnableLog(bool on);

    // Put before the library's picture paths ("assets/icon/zip.svg").
    static QString assetPrefix();
    static void setAssetPrefix(const QString& prefix);
    // Inside another application on a phone the pictures come from "packages/ferrule/".
    static void applyAssetPrefixRule();

    // The lister program and its fixed leading arguments: "ls", or "/system/bin/ls" on
    // Android, unless overridden (tests ask GNU ls for the phone's date format).
    static QStringList listerCommand();
    static void setListerOverride(std::optional<QStringList> command);

    // Where the select pages start browsing: the phone's shared storage, unless overridden.
    static QString initPath();
    static void setInitPathOverride(std::optional<QString> path);
};

} // namespace tolvane::filemanager
