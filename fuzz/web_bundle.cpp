// The zip of the browser client, unpacked into a folder that holds a link leading out
// of it: whatever the archive names, nothing may appear beside the folder, and nothing
// may be written through the link.
#include "startup/web_bundle.h"

#include "fuzz_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <cstdlib>

using namespace tolvane;

namespace {

QStringList everythingBelow(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::ensureApplication();
    const QString base = fuzz::scratchFolder() + QStringLiteral("/bundle");
    QDir(base).removeRecursively();
    const QString folder = base + QStringLiteral("/files");
    const QString outside = base + QStringLiteral("/outside");
    if (!QDir().mkpath(folder) || !QDir().mkpath(outside) || !QFile::link(outside, folder + QStringLiteral("/out")))
        std::abort();

    WebBundle::unpackArchive(fuzz::bytes(data, size).toByteArray(), folder);

    const QStringList beside =
        QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    if (beside != QStringList{QStringLiteral("files"), QStringLiteral("outside")})
        std::abort(); // an entry landed beside the folder
    if (!everythingBelow(outside).isEmpty())
        std::abort(); // an entry was written through the link
    return 0;
}
