#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace tolvane::cli {

// One subcommand of the program ("serve", "relay", ...). `run` gets the arguments
// after the subcommand's name and returns the exit code; it may run the event loop.
struct Command {
    QString name;
    QString summary;
    std::function<int(const QStringList& arguments)> run;
};

const QList<Command>& commands();
bool isCommand(const QString& name);

// The terminal entry point: global options (--help, --version, --log-level), then the
// subcommand. Creates the application object itself. Without a command it opens a
// window ("create") when `createWithoutCommand`, else it prints the usage.
int run(int argc, char** argv, bool createWithoutCommand = false);

// Removes "--log-level X" / "--log-level=X" wherever it stands and applies it; false
// (with a message printed) on an unknown level.
bool takeLogLevel(QStringList& arguments);
// Whether the command line chose the level (else it is the default).
bool logLevelGiven();

QString usage();

// The one rule for every port option: a decimal number up to 65535, and 0 (any free
// port) only where `allowAnyPort`. Otherwise prints "tolvane COMMAND: invalid port 'X'
// (1-65535)" to standard error and gives nothing.
std::optional<quint16> parsePort(const QString& command, const QString& text, bool allowAnyPort);

} // namespace tolvane::cli
