#include "commands.h"

#include <QTextStream>

namespace tolvane::cli {

Command relayCommand()
{
    return {QStringLiteral("relay"), QStringLiteral("(not available yet)"), [](const QStringList&) {
                QTextStream(stderr) << "tolvane: 'relay' is not available yet\n";
                return 1;
            }};
}

} // namespace tolvane::cli
