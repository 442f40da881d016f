#pragma once

#include <QLoggingCategory>
#include <QString>
#include <optional>

// One category per subsystem, so that QT_LOGGING_RULES can open one subsystem's
// detail without the rest ("tolvane.http.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcStartup)
Q_DECLARE_LOGGING_CATEGORY(lcNet)
Q_DECLARE_LOGGING_CATEGORY(lcHttp)
Q_DECLARE_LOGGING_CATEGORY(lcChat)
Q_DECLARE_LOGGING_CATEGORY(lcTransfer)
Q_DECLARE_LOGGING_CATEGORY(lcDiscovery)
Q_DECLARE_LOGGING_CATEGORY(lcShell)
Q_DECLARE_LOGGING_CATEGORY(lcFileManager)
Q_DECLARE_LOGGING_CATEGORY(lcGui)

namespace tolvane::logging {

// Off shows nothing at all: an interactive terminal window tells people what they
// must know in its own lines.
enum class Level { Verbose, Debug, Info, Warning, Error, Off };

std::optional<Level> parseLevel(const QString& text);
QString levelName(Level level);

// Installs the standard-error writer and the filter for the given level. Nothing is
// ever written to files. Lines logged inside the application's running event loop are
// buffered and written, whole and in order, when the loop goes idle, when the application
// quits and at exit; error lines (and everything before them) go out at once.
void install(Level level);
// Writes out every buffered line now.
void flush();
Level level();
bool verboseEnabled();

} // namespace tolvane::logging

// Verbose lines are debug lines that only appear at the verbose level.
#define qCVerbose(category)                                                                                            \
    if (!tolvane::logging::verboseEnabled()) {                                                                         \
    } else                                                                                                             \
        qCDebug(category).noquote() << "[verbose]"
