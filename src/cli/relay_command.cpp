#include "commands.h"
#include "config/config.h"
#include "platform_util.h"
#include "runtime_envir.h"
#include "server/chat_server.h"
#include "startup/web_bundle.h"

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

std::optional<quint16> parsePort(const QString& text)
{
    bool ok = false;
    const uint value = text.toUInt(&ok);
    if (!ok || value > 65535)
        return std::nullopt;
    return static_cast<quint16>(value);
}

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
        const std::optional<quint16> parsed = parsePort(value);
        if (!parsed) {
            err << "tolvane relay: '" << value << "' is not a port number\n";
            return 2;
        }
        port = *parsed;
    }

    try {
        RuntimeEnvir::initEnvirWithPackageName(Config::packageName);
    } catch (const std::exception& e) {
        err << "tolvane relay: " << e.what() << '\n';
        return 1;
    }
    // The browser client must be in place before the first browser asks for it.
    if (!unpack())
        err << "tolvane relay: the browser client could not be unpacked completely; see the log\n";

    ChatServer* server = createChatServer(port);
    if (!server->isListening()) {
        err << "tolvane relay: cannot listen on port " << port << ": " << server->errorString() << '\n';
        return 1;
    }
    const quint16 actual = server->serverPort();
    out << "Chat relay listening on port " << actual << '\n';
    const QStringList addresses = PlatformUtil::localAddress();
    for (const QString& address : addresses)
        out << "  http://" << address << ':' << actual << "/\n";
    out << "  http://127.0.0.1:" << actual << "/\n";
    out.flush();
    return QCoreApplication::exec();
}

} // namespace

Command relayCommand()
{
    return {QStringLiteral("relay"), QStringLiteral("run a standing chat room for browsers and devices"), runRelay};
}

} // namespace tolvane::cli
