#include "commands.h"

#include <QTextStream>

namespace tolvane::cli {

// Describes the join subcommand; its run ignores the arguments, prints a notice to standard error
// and returns 1.
Command joinCommand()
{
    return {QStringLiteral("join"), QStringLiteral("(not available yet)"), [](const QStringList&) {
                QTextStream(stderr) << "tolvane: 'join' is not available yet\n";
                return 1;
            }};
}

} // namespace tolvane::cli
