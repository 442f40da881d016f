/*
 * Implements the discover subcommand. parseArguments reads the port, and discover creates a Global
 * on it, connects printing handlers to its windowAnnounced and joinPromptRequested signals and
 * calls initGlobal. It then checks that the Multicast listener holds the port before running the
 * event loop. Every piece of network text passes through printable before it reaches standard
 * output.
 */
#include "commands.h"
#include "discovery/global.h"
#include "printable.h"

#include <QCoreApplication>
#include <QTextStream>
#include <memory>
#include <optional>

namespace tolvane::cli {
namespace {
const char* const discoverHelp = "Usage: tolvane discover [--port PORT]\n\n"
                                 "Listens for sharing windows announced on the local network and prints each new\n"
                                 "window once: its id and announced addresses, then a join address for every\n"
                                 "announced address on one of this device's networks. Runs until interrupted.\n\n"
                                 "  --port PORT   UDP port to listen on (default 4545)\n";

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

// Announcements come from anyone on the network: control characters are shown as
// escapes, never handed to the terminal.
// The port from "--port N" / "--port=N"; nullopt (with a message) on bad input.
std::optional<quint16> parseArguments(const QStringList& arguments, bool& help)
{
    quint16 port = Config::discoveryPort;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        QString value;
        // Help ends parsing at once, so options after it are not checked, while a bad option
        // before it has already returned nullopt.
        if (argument == u"-h" || argument == u"--help") {
            help = true;
            return port;
        }
        if (argument == u"--port") {
            if (i + 1 >= arguments.size()) {
                err() << "tolvane discover: --port needs a value\n";
                return std::nullopt;
            }
            value = arguments.at(++i);
        } else if (argument.startsWith(u"--port=")) {
            value = argument.mid(7);
        } else {
            err() << "tolvane discover: unexpected argument '" << argument << "'\n";
            return std::nullopt;
        }
        const std::optional<quint16> parsed = cli::parsePort(QStringLiteral("discover"), value, false);
        if (!parsed)
            return std::nullopt;
        // A repeated --port is accepted; the last one counts.
        port = *parsed;
    }
    return port;
}

int discover(const QStringList& arguments)
{
    bool help = false;
    const std::optional<quint16> port = parseArguments(arguments, help);
    if (help) {
        out() << discoverHelp;
        out().flush();
        return 0;
    }
    if (!port)
        return 2;

    // The unique_ptr keeps the Global alive for the whole event loop, because exec returns only
    // when the loop quits. The handlers use global as their context, so Qt removes them when it is
    // destroyed.
    auto own = std::make_unique<Global>(*port);
    Global* global = own.get();
    QObject::connect(
        global, &Global::windowAnnounced, global, [](const QString& windowId, const QStringList& addresses) {
            out() << printable(windowId) << " announced "
                  << (addresses.isEmpty() ? QStringLiteral("(no address)") : printable(addresses.join(u' ')))
                  << Qt::endl;
        });
    QObject::connect(global, &Global::joinPromptRequested, global, [](const QString& address, const QString& windowId) {
        // The join line shows what Global::chatServerAddress makes of the announced address,
        // escaped like the rest.
        out() << printable(windowId) << " join " << printable(Global::chatServerAddress(address)) << Qt::endl;
    });
    global->initGlobal();
    // isListening is false when the bind failed, for example when another program holds the port
    // without sharing it. That exits with 1, unlike 2 for bad arguments.
    if (!global->multicast().isListening()) {
        err() << "tolvane discover: cannot listen on UDP port " << *port << ": " << global->multicast().lastError()
              << "\n";
        return 1;
    }
    out() << "listening for windows on UDP port " << *port << Qt::endl;
    return QCoreApplication::exec();
}
} // namespace

Command discoverCommand()
{
    return {QStringLiteral("discover"), QStringLiteral("print sharing windows announced nearby"), discover};
}

} // namespace tolvane::cli
