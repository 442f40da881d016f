#include "window_command.h"

#include "app/services.h"
#include "commands.h"
#include "net/chat_address.h"
#include "terminal_window.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

namespace tolvane::cli {
namespace {
std::optional<quint16> portValue(const QCommandLineParser& parser, const QString& command, const QString& name,
                                 quint16 fallback)
{
    if (!parser.isSet(name))
        return fallback;
    return parsePort(command, parser.value(name), true);
}
} // namespace

int runWindow(bool create, const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        create ? QStringLiteral("Open a sharing window that others can join.")
               : QStringLiteral("Join the sharing window at URL, such as http://192.168.1.20:7000."));
    parser.addHelpOption();
    if (!create)
        parser.addPositionalArgument(QStringLiteral("URL"), QStringLiteral("the window's address"));
    parser.addOptions({
        {QStringLiteral("json"),
         QStringLiteral("One JSON line per entry and progress step; commands from standard input.")},
        {QStringLiteral("send"), QStringLiteral("Share PATH once the window is open (repeatable)."),
         QStringLiteral("PATH")},
        {QStringLiteral("get-all"), QStringLiteral("Download every received file and complete folder into DIR."),
         QStringLiteral("DIR")},
        {QStringLiteral("no-fs-server"), QStringLiteral("Keep the file-system server (port 8000) closed.")},
        {QStringLiteral("chat-port"), QStringLiteral("Chat server port (default 7000)."), QStringLiteral("N")},
        {QStringLiteral("share-port"), QStringLiteral("Shared-file server port (default 8001)."), QStringLiteral("N")},
        {QStringLiteral("fs-port"), QStringLiteral("File-system server port (default 8000)."), QStringLiteral("N")},
    });
    QTextStream err(stderr);
    if (!parser.parse(QStringList{QStringLiteral("tolvane")} + arguments)) {
        err << "tolvane: " << parser.errorText() << "\n";
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        // The parser names the executable path and Qt's own options; say what to type.
        QStringList help = parser.helpText().split(u'\n');
        help.first() = create ? QStringLiteral("Usage: tolvane create [options]")
                              : QStringLiteral("Usage: tolvane join [options] URL");
        help.removeIf([](const QString& line) { return line.trimmed().startsWith(QStringLiteral("--help-all")); });
        QTextStream(stdout) << help.join(u'\n');
        return 0;
    }
    const QString command = create ? QStringLiteral("create") : QStringLiteral("join");
    const auto chatPort = portValue(parser, command, QStringLiteral("chat-port"), Config::chatPort);
    const auto sharePort = portValue(parser, command, QStringLiteral("share-port"), Config::shelfPort);
    const auto fsPort = portValue(parser, command, QStringLiteral("fs-port"), Config::shelfAllPort);
    if (!chatPort || !sharePort || !fsPort)
        return 2;
    ChatOptions options;
    options.needCreateChatServer = create;
    if (!create) {
        if (parser.positionalArguments().size() != 1) {
            err << "tolvane: join needs exactly one URL, such as http://192.168.1.20:7000\n";
            return 2;
        }
        const ChatAddress address = cleanChatAddress(parser.positionalArguments().first());
        switch (address.error) {
        case ChatAddress::Error::None:
            break;
        case ChatAddress::Error::Scheme:
            err << "tolvane: join: only http:// addresses are supported\n";
            return 2;
        default:
            err << "tolvane: join: not an address: " << parser.positionalArguments().first() << '\n';
            return 2;
        }
        options.chatServerAddress = address.address;
    }
    TerminalOptions terminal;
    terminal.json = parser.isSet(QStringLiteral("json"));
    terminal.sendPaths = parser.values(QStringLiteral("send"));
    terminal.getAllFolder = parser.value(QStringLiteral("get-all"));

    ServicesOptions serviceOptions;
    serviceOptions.fileSystemServer = !parser.isSet(QStringLiteral("no-fs-server"));
    serviceOptions.fsPort = *fsPort;
    serviceOptions.chatPort = *chatPort;
    serviceOptions.sharePort = *sharePort;
    Services services(serviceOptions);
    TerminalWindow window(&services, terminal);
    services.start();
    const std::unique_ptr<ChatController> controller = services.openWindow(options);
    window.attach(controller.get());
    window.announceStartup();
    window.start();
    const int code = QCoreApplication::exec();
    controller->onClose();
    return code;
}

Command createCommand()
{
    return {QStringLiteral("create"), QStringLiteral("open a sharing window in the terminal"),
            [](const QStringList& arguments) { return runWindow(true, arguments); }};
}

Command joinCommand()
{
    return {QStringLiteral("join"), QStringLiteral("join a sharing window: tolvane join URL"),
            [](const QStringList& arguments) { return runWindow(false, arguments); }};
}

} // namespace tolvane::cli
