/*
 * Implements the `relay` subcommand, which runs a chat room with no window and no announcement on
 * the network. Options are parsed into a chat port, a share port and an optional uploads
 * directory. A Services instance is then built with its file-system server and discovery turned
 * off. The steps run in a fixed order: services.start(), then the chat server, then
 * openRelayUploads before the shared-file server. Any failure along that chain ends with exit code
 * 1. Once the addresses are printed, control passes to the Qt event loop.
 */
#include "app/services.h"
#include "commands.h"
#include "config/config.h"

#include <QCoreApplication>
#include <QTextStream>
#include <exception>
#include <optional>

namespace tolvane::cli {
namespace {

const char* const relayHelp = "Usage: tolvane relay [--chat-port N] [--uploads DIR [--share-port N]]\n\n"
                              "Runs a standing chat room: the chat server with its history and the browser client,\n"
                              "without a window of its own and without announcing itself. Browsers join by opening\n"
                              "one of the printed addresses; other devices join it by address. Runs until\n"
                              "interrupted (Ctrl+C or SIGTERM).\n\n"
                              "Options:\n"
                              "  --chat-port N   port of the chat server (default 7000; 0 picks a free one)\n"
                              "  --uploads DIR   browsers may send files into the room: they are written into DIR,\n"
                              "                  served by the shared-file server and announced in the room\n"
                              "  --share-port N  port of that shared-file server (default 8001; 0 picks a free one)\n";

// Returns the process exit code: 0 for help, 2 for a bad argument, 1 when a service fails to
// start, otherwise whatever the event loop returns.
int runRelay(const QStringList& arguments)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    quint16 port = Config::chatPort;
    quint16 sharePort = Config::shelfPort;
    QString uploads;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        QString value;
        if (argument == u"-h" || argument == u"--help") {
            out << relayHelp;
            return 0;
        }
        // Port options write through this pointer, which defaults to the chat port; only the
        // share-port branches redirect it. A flag given last with no value, such as a trailing
        // `--chat-port`, matches no branch and is reported as unexpected.
        quint16* target = &port;
        if (argument == u"--chat-port" && i + 1 < arguments.size())
            value = arguments.at(++i);
        else if (argument.startsWith(u"--chat-port="))
            value = argument.mid(12);
        else if (argument == u"--share-port" && i + 1 < arguments.size()) {
            value = arguments.at(++i);
            target = &sharePort;
        } else if (argument.startsWith(u"--share-port=")) {
            // mid(13) strips the 13-character "--share-port=" prefix, so "--share-port=9000"
            // yields "9000"; the chat-port and uploads forms do the same with 12 and 10
            // characters.
            value = argument.mid(13);
            target = &sharePort;
        } else if (argument == u"--uploads" && i + 1 < arguments.size()) {
            // Uploads name a directory, not a port, so they skip the port parsing below.
            uploads = arguments.at(++i);
            continue;
        } else if (argument.startsWith(u"--uploads=")) {
            uploads = argument.mid(10);
            continue;
        } else {
            err << "tolvane relay: unexpected argument '" << argument << "'\n\n" << relayHelp;
            return 2;
        }
        // A rejected value ends the command with 2 before any service starts.
        const std::optional<quint16> parsed = parsePort(QStringLiteral("relay"), value, true);
        if (!parsed)
            return 2;
        *target = *parsed;
    }

    // Without the file-system server and discovery, the room is reachable only through the
    // addresses printed below.
    ServicesOptions options;
    options.fileSystemServer = false;
    options.discovery = false;
    options.chatPort = port;
    options.sharePort = sharePort;
    Services services(options);
    // Each notice is flushed at once so it shows up while the event loop is running.
    QObject::connect(&services, &Services::notice, &services, [&err](const Notice& notice) {
        err << "tolvane relay: " << notice.text << '\n' << Qt::flush;
    });
    if (!services.start())
        return 1;
    // The port printed below is read from this returned state, not from the requested option.
    const ServiceState& chat = services.startChatServer();
    if (!chat.running)
        return 1;
    // The uploads directory must open before the shared-file server is started; a failure at
    // either step ends the command with 1.
    if (!uploads.isEmpty()) {
        if (!services.openRelayUploads(uploads)) {
            err << "tolvane relay: cannot take uploads into " << uploads << '\n';
            return 1;
        }
        const ServiceState& shared = services.startSharedFileServer();
        if (!shared.running)
            return 1;
        out << "Uploads go into " << uploads << ", shared on port " << shared.port << '\n';
    }
    out << "Chat relay listening on port " << chat.port << '\n';
    // One browser address per local address, followed by the loopback address, which is always
    // printed.
    for (const QString& address : services.localAddresses())
        out << "  http://" << address << ':' << chat.port << "/\n";
    out << "  http://127.0.0.1:" << chat.port << "/\n";
    out.flush();
    // Blocks in the Qt event loop until the application quits; its return value becomes the exit
    // code.
    return QCoreApplication::exec();
}

} // namespace

// Pairs the command name and one-line summary with runRelay as the entry point.
Command relayCommand()
{
    return {QStringLiteral("relay"), QStringLiteral("run a standing chat room for browsers and devices"), runRelay};
}

} // namespace tolvane::cli
