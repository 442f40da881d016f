#include "app/services.h"
#include "commands.h"
#include "config/config.h"

#include <QCoreApplication>
#include <QTextStream>
#include <exception>
#include <optional>

namespace tolvane::cli {
namespace {

const char* const relayHelp = "Usage: tolvane relay [--chat-port N]\n\n"
                              "Runs a standing chat room: the chat server with its history and the browser client,\n"
                              "without a window of its own and without announcing itself. Browsers join by opening\n"
                              "one of the printed addresses; other devices join it by address. Runs until\n"
                              "interrupted (Ctrl+C or SIGTERM).\n\n"
                              "Options:\n"
                              "  --chat-port N   port of the chat server (default 7000; 0 picks a free one)\n";

int runRelay(const QStringList& arguments)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    quint16 port = Config::chatPort;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        QString value;
        if (argument == u"-h" || argument == u"--help") {
            out << relayHelp;
            return 0;
        }
        if (argument == u"--chat-port" && i + 1 < arguments.size())
            value = arguments.at(++i);
        else if (argument.startsWith(u"--chat-port="))
            value = argument.mid(12);
        else {
            err << "tolvane relay: unexpected argument '" << argument << "'\n\n" << relayHelp;
            return 2;
        }
        const std::optional<quint16> parsed = parsePort(QStringLiteral("relay"), value, true);
        if (!parsed)
            return 2;
        port = *parsed;
    }

    ServicesOptions options;
    options.fileSystemServer = false;
    options.discovery = false;
    options.chatPort = port;
    Services services(options);
    QObject::connect(&services, &Services::notice, &services, [&err](const Notice& notice) {
        err << "tolvane relay: " << notice.text << '\n' << Qt::flush;
    });
    if (!services.start())
        return 1;
    const ServiceState& chat = services.startChatServer();
    if (!chat.running)
        return 1;
    out << "Chat relay listening on port " << chat.port << '\n';
    for (const QString& address : services.localAddresses())
        out << "  http://" << address << ':' << chat.port << "/\n";
    out << "  http://127.0.0.1:" << chat.port << "/\n";
    out.flush();
    return QCoreApplication::exec();
}

} // namespace

Command relayCommand()
{
    return {QStringLiteral("relay"), QStringLiteral("run a standing chat room for browsers and devices"), runRelay};
}

} // namespace tolvane::cli
