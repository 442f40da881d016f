/*
 * Runs the create and join subcommands: parses the command line into chat, service and terminal
 * options, checks the ports and the join URL, then builds Services, a TerminalWindow and a
 * ChatController and runs the Qt event loop until it returns. Usage errors print to stderr and
 * return 2, and --help prints the command's own help to stdout and returns 0. The window is built
 * before services.start() so that it prints what starting the services reports, and the controller
 * is attached before the window starts reading input.
 */
#include "window_command.h"

#include "app/services.h"
#include "commands.h"
#include "logging.h"
#include "net/chat_address.h"
#include "terminal_window.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <unistd.h>

namespace tolvane::cli {
namespace {
// Returns the fallback when the option is absent, otherwise whatever parsePort makes of the value;
// an empty optional makes runWindow exit with code 2.
std::optional<quint16> portValue(const QCommandLineParser& parser, const QString& command, const QString& name,
                                 quint16 fallback)
{
    if (!parser.isSet(name))
        return fallback;
    return parsePort(command, parser.value(name), true);
}
// Appended to both createHelp and joinHelp, so every option listed here applies to both commands.
const char* const windowOptions =
    "  --send PATH      share PATH (a file or a folder) once the window is open; repeatable\n"
    "  --get-all DIR    download every received file and complete folder into DIR\n"
    "  --json           one JSON object per line instead of text; commands still come from\n"
    "                   standard input, so scripts can drive the window\n"
    "  --no-fs-server   keep the file-system server (port 8000) closed\n"
    "  --chat-port N    port of the chat server (default 7000; 0: any free port)\n"
    "  --share-port N   port of the shared-file server (default 8001; 0: any free port)\n"
    "  --fs-port N      port of the file-system server (default 8000; 0: any free port)\n";

const char* const createHelp = "Usage: tolvane create [OPTIONS]\n\n"
                               "Opens a sharing window that others join: starts the chat server, announces the\n"
                               "window on the network every second and shows its join addresses with QR codes.\n"
                               "Type a text and press Enter to send it; /help lists the window's commands.\n"
                               "Runs until /quit, Ctrl+D or Ctrl+C.\n\n";

// Only join lists --retry, because runWindow rejects it for create even though the parser accepts
// it for both.
const char* const joinHelp = "Usage: tolvane join [OPTIONS] URL\n\n"
                             "Joins the sharing window at URL, such as http://192.168.1.20:7000 (a missing\n"
                             "http:// and :7000 are added). Ends with exit code 1 when the window cannot be\n"
                             "reached. Type a text and press Enter to send it; /help lists the window's\n"
                             "commands. Runs until /quit, Ctrl+D or Ctrl+C.\n\n"
                             "  --retry          keep trying until the window answers, for scripts that start\n"
                             "                   before it exists\n";
} // namespace

int runWindow(bool create, const QStringList& arguments)
{
    // One parser serves both commands, so options that only one of them takes are rejected by hand
    // after parsing.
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
        {QStringLiteral("retry"), QStringLiteral("Keep trying to reach the window until it answers.")},
        {QStringLiteral("chat-port"), QStringLiteral("Chat server port (default 7000)."), QStringLiteral("N")},
        {QStringLiteral("share-port"), QStringLiteral("Shared-file server port (default 8001)."), QStringLiteral("N")},
        {QStringLiteral("fs-port"), QStringLiteral("File-system server port (default 8000)."), QStringLiteral("N")},
    });
    QTextStream err(stderr);
    const QString command = create ? QStringLiteral("create") : QStringLiteral("join");
    const QString help = QString::fromUtf8(create ? createHelp : joinHelp) + QString::fromUtf8(windowOptions);
    // QCommandLineParser treats the first element as the program name, so "tolvane" is put in
    // front of the subcommand's own arguments. An unknown option prints the first one followed by
    // the full help; any other parse error, such as a missing value, prints only the parser's
    // error text.
    if (!parser.parse(QStringList{QStringLiteral("tolvane")} + arguments)) {
        if (!parser.unknownOptionNames().isEmpty())
            err << "tolvane " << command << ": unknown option '" << parser.unknownOptionNames().first() << "'\n\n"
                << help;
        else
            err << "tolvane " << command << ": " << parser.errorText() << "\n";
        return 2;
    }
    // The hand-written help is printed instead of the parser's generated text, so it matches the
    // wording of the usage lines above.
    if (parser.isSet(QStringLiteral("help"))) {
        QTextStream(stdout) << help;
        return 0;
    }
    // The parser accepts positional arguments for create too, since none are declared; any extra
    // word is a usage error.
    if (create && !parser.positionalArguments().isEmpty()) {
        err << "tolvane create: unexpected argument '" << parser.positionalArguments().first() << "'\n";
        return 2;
    }
    if (create && parser.isSet(QStringLiteral("retry"))) {
        err << "tolvane create: unknown option 'retry'\n";
        return 2;
    }
    // The defaults come from Config: the shared-file port falls back to Config::shelfPort and the
    // file-system port to Config::shelfAllPort.
    const auto chatPort = portValue(parser, command, QStringLiteral("chat-port"), Config::chatPort);
    const auto sharePort = portValue(parser, command, QStringLiteral("share-port"), Config::shelfPort);
    const auto fsPort = portValue(parser, command, QStringLiteral("fs-port"), Config::shelfAllPort);
    // Every port is checked before anything starts, so a bad value for any one of them ends the
    // command without opening servers.
    if (!chatPort || !sharePort || !fsPort)
        return 2;
    ChatOptions options;
    options.needCreateChatServer = create;
    options.retryUntilOpen = parser.isSet(QStringLiteral("retry"));
    if (!create) {
        // Join needs exactly one URL: with none it shows an example, and with several it names the
        // second, the first surplus one.
        if (parser.positionalArguments().size() != 1) {
            if (parser.positionalArguments().isEmpty())
                err << "tolvane join: a URL is needed, such as http://192.168.1.20:7000\n";
            else
                err << "tolvane join: unexpected argument '" << parser.positionalArguments().at(1) << "'\n";
            return 2;
        }
        // Only a Scheme error gets its own message; every other error kind is reported as "not an
        // address".
        const ChatAddress address = cleanChatAddress(parser.positionalArguments().first());
        switch (address.error) {
        case ChatAddress::Error::None:
            break;
        case ChatAddress::Error::Scheme:
            err << "tolvane join: only http:// addresses are supported\n";
            return 2;
        default:
            err << "tolvane join: not an address: " << parser.positionalArguments().first() << '\n';
            return 2;
        }
        options.chatServerAddress = address.address;
    }
    // In a conversation on a terminal, log lines would interleave with it; what people
    // must know comes as the window's own lines. --log-level opens the log again.
    if (!parser.isSet(QStringLiteral("json")) && ::isatty(STDOUT_FILENO) != 0 && !logLevelGiven())
        logging::install(logging::Level::Off);

    // getAllFolder stays empty when --get-all is absent, and sendPaths keeps every --send in the
    // order given.
    TerminalOptions terminal;
    terminal.json = parser.isSet(QStringLiteral("json"));
    terminal.sendPaths = parser.values(QStringLiteral("send"));
    terminal.getAllFolder = parser.value(QStringLiteral("get-all"));

    ServicesOptions serviceOptions;
    serviceOptions.fileSystemServer = !parser.isSet(QStringLiteral("no-fs-server"));
    serviceOptions.fsPort = *fsPort;
    serviceOptions.chatPort = *chatPort;
    serviceOptions.sharePort = *sharePort;
    // Destruction runs in reverse order: the controller goes first, then the window, then
    // Services, whose destructor closes the connections of a hosted window.
    Services services(serviceOptions);
    TerminalWindow window(&services, terminal);
    // The result of start() is not checked; a failure reaches the person as a notice the window
    // already prints.
    services.start();
    const std::unique_ptr<ChatController> controller = services.openWindow(options);
    window.attach(controller.get());
    window.announceStartup();
    window.start();
    // The event loop runs until the window quits the application, and its exit code becomes the
    // command's result.
    const int code = QCoreApplication::exec();
    // Called after the loop ends and before the unique_ptr destroys the controller.
    controller->onClose();
    return code;
}

// The command's name, its one-line summary and the runner that receives the arguments after the
// subcommand.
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
