/*
 * Runs the terminal side of the program. run builds the application object and strips --log-level
 * through takeLogLevel. It installs the system language unless --json appears, handles help and
 * version, then hands the remaining arguments to the matching entry of the fixed list that
 * commands holds. The desktop path also calls takeLogLevel, and levelGiven records for
 * logLevelGiven whether the command line chose a level. parsePort is the shared port check the
 * subcommands call, and out and err wrap standard output and error in streams built on first use.
 */
#include "cli.h"

#include "app/language.h"
#include "commands.h"
#include "logging.h"
#include "quit_signals.h"

#include <QCoreApplication>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

namespace tolvane::cli {
namespace {
QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}
} // namespace

const QList<Command>& commands()
{
    // Built once on the first call; usage lists the commands in this order.
    static const QList<Command> all = {createCommand(), joinCommand(), serveCommand(), relayCommand(),
                                       discoverCommand()};
    return all;
}

bool isCommand(const QString& name)
{
    for (const Command& command : commands()) {
        if (command.name == name)
            return true;
    }
    return false;
}

QString usage()
{
    QString text =
        QStringLiteral("Tolvane shares texts, files and directories between the devices of a local network.\n\n"
                       "Usage: tolvane [--log-level LEVEL] [COMMAND [ARGS...]]\n\n"
                       "Without a command the desktop program starts when a display is available.\n\n"
                       "Options:\n"
                       "  -h, --help           show this help\n"
                       "  -v, --version        show the version\n"
                       "  --log-level LEVEL    verbose, debug, info (default), warning, error or off\n");
    if (!commands().isEmpty()) {
        text += QStringLiteral("\nCommands:\n");
        for (const Command& command : commands())
            text += QStringLiteral("  %1%2\n").arg(command.name, -21).arg(command.summary);
        text += QStringLiteral("\n'tolvane COMMAND --help' tells more about each.\n");
    }
    return text;
}

std::optional<quint16> parsePort(const QString& command, const QString& text, bool allowAnyPort)
{
    bool ok = false;
    const uint value = text.toUInt(&ok, 10);
    const uint lowest = allowAnyPort ? 0 : 1;
    // toUInt takes a leading "+" and blanks; a port is digits only.
    const bool digits = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
    // With allowAnyPort false, "0" fails because lowest is 1. "70000" parses but fails the upper
    // bound, and "+80" fails the digit test.
    if (ok && digits && value >= lowest && value <= 65535)
        return quint16(value);
    err() << "tolvane " << command << ": invalid port '" << text << "' (" << lowest << "-65535)\n";
    err().flush();
    return std::nullopt;
}

namespace {
bool levelGiven = false;
}

bool logLevelGiven()
{
    return levelGiven;
}

bool takeLogLevel(QStringList& arguments)
{
    logging::Level level = logging::Level::Info;
    // The index advances only past other arguments, because remove shifts the later ones down onto
    // i. Several level options may stand on the line, and the last valid one wins.
    for (int i = 0; i < arguments.size();) {
        const QString& argument = arguments.at(i);
        QString value;
        if (argument == u"--log-level") {
            if (i + 1 >= arguments.size()) {
                err() << "tolvane: --log-level needs a value\n";
                return false;
            }
            value = arguments.at(i + 1);
            arguments.remove(i, 2);
        } else if (argument.startsWith(u"--log-level=")) {
            // 12 is the length of "--log-level=".
            value = argument.mid(12);
            arguments.remove(i);
        } else {
            ++i;
            continue;
        }
        const auto parsed = logging::parseLevel(value);
        if (!parsed) {
            err() << "tolvane: unknown log level '" << value << "' (verbose, debug, info, warning, error, off)\n";
            return false;
        }
        level = *parsed;
        levelGiven = true;
    }
    // Also runs when no option was given, with Info as the level. An early false return installs
    // nothing.
    logging::install(level);
    return true;
}

int run(int argc, char** argv, bool createWithoutCommand)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tolvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TOLVANE_VERSION));
    // mid(1) drops the program name.
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (!takeLogLevel(arguments))
        return 2;
    // What scripts read (--json) stays in the program's own words whatever the system's
    // language; people get theirs.
    if (!arguments.contains(QStringLiteral("--json")))
        language::installForSystem();

    // Only on the path without a display: "create" stands in for an empty command line.
    if (arguments.isEmpty() && createWithoutCommand)
        arguments.append(QStringLiteral("create"));
    if (arguments.isEmpty() || arguments.first() == u"-h" || arguments.first() == u"--help") {
        out() << usage();
        out().flush();
        return 0;
    }
    if (arguments.first() == u"-v" || arguments.first() == u"--version") {
        out() << "tolvane " << TOLVANE_VERSION << "\n";
        out().flush();
        return 0;
    }
    const QString name = arguments.takeFirst();
    for (const Command& command : commands()) {
        if (command.name == name) {
            // Signal handling is set up only when a real subcommand runs, not for help, version or
            // an unknown name.
            quitOnSignals();
            return command.run(arguments);
        }
    }
    // An unknown name exits with 2, the same code as a bad log level, and the usage follows the
    // message.
    err() << "tolvane: unknown command '" << name << "'\n\n" << usage();
    return 2;
}

} // namespace tolvane::cli
