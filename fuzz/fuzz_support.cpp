#include "fuzz_support.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <memory>

namespace tolvane::fuzz {

void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "tolvane-fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    // The parsers log what they refuse; at fuzzing rates that is noise.
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
}

QString scratchFolder()
{
    static const auto folder = std::make_unique<QTemporaryDir>();
    return folder->path();
}

} // namespace tolvane::fuzz
