/*
 * Describes the create subcommand; its run ignores the arguments, prints a notice to standard
 * error and returns 1.
 */
#include "commands.h"

#include <QTextStream>

namespace tolvane::cli {

Command createCommand()
{
    return {QStringLiteral("create"), QStringLiteral("(not available yet)"), [](const QStringList&) {
                QTextStream(stderr) << "tolvane: 'create' is not available yet\n";
                return 1;
            }};
}

} // namespace tolvane::cli
