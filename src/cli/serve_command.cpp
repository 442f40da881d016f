#include "commands.h"

#include <QTextStream>

namespace tolvane::cli {

Command serveCommand()
{
    return {QStringLiteral("serve"), QStringLiteral("(not available yet)"), [](const QStringList&) {
                QTextStream(stderr) << "tolvane: 'serve' is not available yet\n";
                return 1;
            }};
}

} // namespace tolvane::cli
