#include "commands.h"

#include <QTextStream>

namespace tolvane::cli {

Command discoverCommand()
{
    return {QStringLiteral("discover"), QStringLiteral("(not available yet)"), [](const QStringList&) {
                QTextStream(stderr) << "tolvane: 'discover' is not available yet\n";
                return 1;
            }};
}

} // namespace tolvane::cli
