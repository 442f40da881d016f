#include "cli.h"
#include "gui_app.h"

#include <QStringList>
#include <cstring>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace {
// A command or an option other than the log level means the terminal.
bool wantsTerminal(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--log-level") == 0)
            ++i;
        else if (std::strncmp(argv[i], "--log-level=", 12) != 0)
            return true;
    }
    return false;
}
} // namespace

int main(int argc, char** argv)
{
#ifdef Q_OS_UNIX
    // Every client of the servers costs a descriptor; the soft limit is often a tenth of
    // what the system allows this process.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
#endif
    if (wantsTerminal(argc, argv))
        return tolvane::cli::run(argc, argv);
    // Without a display the program still works: it opens a window in the terminal.
    if (!tolvane::gui::displayAvailable())
        return tolvane::cli::run(argc, argv, true);
    // Only the log level can stand here; the desktop program honours it too.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (!tolvane::cli::takeLogLevel(arguments))
        return 2;
    return tolvane::gui::run(argc, argv);
}
