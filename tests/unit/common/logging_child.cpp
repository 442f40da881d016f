// A program that logs from inside its running event loop and then ends, for the logging
// tests: `logging_child quit|exit COUNT`. It writes "MARK" straight to standard error right
// after logging, past the log's buffer, so the caller can tell the lines were still waiting
// then. "quit" ends the way a terminating signal ends the program (the loop is asked to
// quit and main returns); "exit" calls std::exit() from inside the loop.
#include "logging.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const QByteArray how = argv[1];
    const int count = std::atoi(argv[2]);
    tolvane::logging::install(tolvane::logging::Level::Info);
    QTimer::singleShot(0, &app, [how, count] {
        for (int i = 0; i < count; ++i)
            qCWarning(lcHttp).noquote() << "line" << i;
        [[maybe_unused]] const auto written = ::write(2, "MARK\n", 5);
        if (how == "exit")
            std::exit(0);
        QCoreApplication::quit();
    });
    return app.exec();
}
