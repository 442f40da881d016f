/*
 * Implements the `serve` subcommand. Options are parsed into ServeOptions and every path is
 * checked before anything listens. A Services instance then starts the file-system server. With
 * --share, it also adds one route per shared file to the router and then starts the shared-file
 * server. A shared directory is expanded recursively into its files, hidden ones included, and
 * reported as a single line with a count. Addresses are printed once per host, taken from the
 * listen address or from the machine's local addresses. Control then passes to the Qt event loop.
 * Parse errors exit with 2; missing paths and start failures exit with 1.
 */
#include "app/services.h"
#include "commands.h"
#include "config/config.h"
#include "http/shelf_router.h"
#include "http/url_path.h"
#include "platform_util.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QHostAddress>
#include <QLocale>
#include <QTextStream>
#include <optional>

namespace tolvane::cli {
namespace {
using namespace tolvane::http;

const char* const serveHelp =
    "Usage: tolvane serve [DIR] [--fs-port N] [--hidden] [--share PATH...] [--share-port N] [--address A]\n\n"
    "Serves DIR (default: the whole file system) as browsable listings on port 8000 and\n"
    "prints one browse address per local address. --share also serves the given files\n"
    "(a directory: every file below it) on the shared-file server, port 8001, and prints\n"
    "their download addresses. Runs until interrupted.\n\n"
    "  --fs-port N      port of the file-system server (0: any free port)\n"
    "  --hidden         also list and serve hidden entries (names beginning with \".\",\n"
    "                   such as .ssh or .config), which are left out by default\n"
    "  --share PATH...  files or directories to share\n"
    "  --share-port N   port of the shared-file server (0: any free port)\n"
    "  --address A      listen on this IPv4 address only (default 0.0.0.0, every interface)\n";

// Defaults: the file-system and shared-file ports from Config, and every IPv4 interface. An empty
// directory is handed to Services unchanged as the root, which the help text describes as the
// whole file system.
struct ServeOptions {
    QString directory;
    quint16 fsPort = Config::shelfAllPort;
    quint16 sharePort = Config::shelfPort;
    QStringList shares;
    QHostAddress address = QHostAddress(QHostAddress::AnyIPv4);
    bool hidden = false;
};

// nullopt after printing what is wrong.
std::optional<ServeOptions> parse(const QStringList& arguments, QTextStream& err)
{
    ServeOptions options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // Consumes the next argument as this option's value and advances the loop index. When the
        // option is the last argument, it reports that and yields nothing.
        const auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= arguments.size()) {
                err << "tolvane serve: " << argument << " needs a value\n";
                return std::nullopt;
            }
            return arguments.at(++i);
        };
        // Both port options share one branch; the ternary below picks the field that receives the
        // parsed port.
        if (argument == u"--fs-port" || argument == u"--share-port") {
            const auto text = value();
            if (!text)
                return std::nullopt;
            const auto port = parsePort(QStringLiteral("serve"), *text, true);
            if (!port)
                return std::nullopt;
            (argument == u"--fs-port" ? options.fsPort : options.sharePort) = *port;
        } else if (argument == u"--address") {
            const auto text = value();
            if (!text)
                return std::nullopt;
            // A string QHostAddress cannot parse has no IPv4 protocol, so a host name such as
            // "localhost" or an IPv6 address is rejected here.
            options.address = QHostAddress(*text);
            if (options.address.protocol() != QAbstractSocket::IPv4Protocol) {
                err << "tolvane serve: not an IPv4 address: " << *text << "\n";
                return std::nullopt;
            }
        } else if (argument == u"--hidden") {
            options.hidden = true;
        } else if (argument == u"--share") {
            // Takes every following argument up to the next one that begins with "--", so `--share
            // a b --hidden` shares a and b.
            while (i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(u"--"))
                options.shares += arguments.at(++i);
            if (options.shares.isEmpty()) {
                err << "tolvane serve: --share needs at least one path\n";
                return std::nullopt;
            }
        } else if (argument.startsWith(u"-")) {
            err << "tolvane serve: unknown option '" << argument << "'\n\n" << serveHelp;
            return std::nullopt;
        } else if (options.directory.isEmpty()) {
            options.directory = argument;
        } else {
            err << "tolvane serve: unexpected argument '" << argument << "' (one folder is served)\n";
            return std::nullopt;
        }
    }
    return options;
}

// Returns the hosts used in printed URLs. That is the listen address itself when one was given;
// otherwise the machine's local addresses, or loopback when there are none.
QStringList hostsFor(const QHostAddress& address)
{
    if (address != QHostAddress(QHostAddress::AnyIPv4))
        return {address.toString()};
    QStringList hosts = PlatformUtil::localAddress();
    if (hosts.isEmpty())
        hosts += QStringLiteral("127.0.0.1");
    return hosts;
}

// Turns one --share path into absolute file paths. A non-directory yields itself. A directory
// yields every file below it, hidden ones included and symbolic links followed, sorted by path.
QStringList filesToShare(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isDir())
        return {info.absoluteFilePath()};
    QStringList files;
    QDirIterator it(info.absoluteFilePath(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    while (it.hasNext())
        files += it.next();
    files.sort();
    return files;
}

// Returns 0 for help, 2 for bad options, 1 for a missing path or a server that cannot start,
// otherwise the event loop's result.
int serve(const QStringList& arguments)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    // A help flag anywhere in the arguments wins over everything else, before any parsing.
    if (arguments.contains(u"--help") || arguments.contains(u"-h")) {
        out << serveHelp;
        return 0;
    }
    const std::optional<ServeOptions> options = parse(arguments, err);
    if (!options)
        return 2;

    // An empty directory skips this check.
    if (!options->directory.isEmpty() && !QFileInfo(options->directory).isDir()) {
        err << "tolvane serve: no such folder: " << options->directory << "\n";
        return 1;
    }
    // Every path is checked before anything listens.
    for (const QString& share : options->shares) {
        if (!QFileInfo::exists(share)) {
            err << "tolvane serve: no such file or folder: " << share << "\n";
            return 1;
        }
    }
    ServicesOptions serviceOptions;
    serviceOptions.fileSystemRoot = options->directory;
    serviceOptions.fsPort = options->fsPort;
    serviceOptions.sharePort = options->sharePort;
    serviceOptions.address = options->address;
    serviceOptions.showHidden = options->hidden;
    Services services(serviceOptions);
    // The file-system server starts before any share is processed; if it fails, nothing is shared.
    if (!services.startFileSystemServer()) {
        err << "tolvane serve: " << services.fileSystemServer().error << "\n";
        return 1;
    }
    // Hosts are computed once and reused for both the browse listing and the share listing.
    const QStringList hosts = hostsFor(options->address);
    out << "File system served at:\n";
    for (const QString& host : hosts)
        out << "  http://" << host << ':' << services.fileSystemServer().port << "/\n";

    if (!options->shares.isEmpty()) {
        // A file is listed with its address; a folder as one line with its count.
        QStringList lines;
        // Counts files across all shares; zero means every shared directory was empty, which is
        // treated as an error.
        int shared = 0;
        for (const QString& share : options->shares) {
            const QStringList files = filesToShare(share);
            for (const QString& file : files) {
                // Any std::exception raised while adding a route ends the command with 1 before
                // the shared-file server starts.
                try {
                    addFileRoute(services.router(), file, UrlPath::sharedFileRoute(file));
                } catch (const std::exception& error) {
                    err << "tolvane serve: cannot share " << file << ": " << error.what() << "\n";
                    return 1;
                }
            }
            shared += int(files.size());
            if (QFileInfo(share).isDir()) {
                const QString folder = QFileInfo(share).absoluteFilePath();
                // A folder line reads "N files shared under ROUTE/". The English locale formats
                // the count with its own grouping, so 1234 prints as "1,234" whatever the system
                // locale.
                lines += QStringLiteral("%1 files shared under %2/")
                             .arg(QLocale(QLocale::English).toString(files.size()), UrlPath::sharedFileRoute(folder));
            } else if (!files.isEmpty()) {
                lines += UrlPath::sharedFileRoute(files.first());
            }
        }
        if (shared == 0) {
            err << "tolvane serve: nothing to share\n";
            return 1;
        }
        const ServiceState& state = services.startSharedFileServer();
        if (!state.running) {
            err << "tolvane serve: " << state.error << "\n";
            return 1;
        }
        out << "Shared files:\n";
        for (const QString& line : lines) {
            const qsizetype under = line.indexOf(QStringLiteral(" under "));
            for (const QString& host : hosts) {
                const QString base = QStringLiteral("http://%1:%2/").arg(host).arg(state.port);
                out << "  "
                    << (under < 0 ? QString(base + line) : QString(line.left(under + 7) + base + line.mid(under + 7)))
                    << "\n";
            }
        }
    }
    out.flush();
    // Blocks in the Qt event loop until the application quits; its result becomes the exit code.
    return QCoreApplication::exec();
}
} // namespace

// Pairs the command name and summary with serve as the entry point.
Command serveCommand()
{
    return {QStringLiteral("serve"), QStringLiteral("serve the file system and shared files over HTTP"), serve};
}

} // namespace tolvane::cli
