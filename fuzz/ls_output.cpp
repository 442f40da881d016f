// What `ls -aog` prints on a phone, as the file manager reads it into entries and their
// display texts. The input is the listing, then optionally a line "\x1e" and the listing
// of the link targets.
#include "command_runner.h"
#include "directory_unix.h"
#include "file_entity_extension.h"
#include "fuzz_support.h"

#include <QFuture>
#include <QPromise>
#include <cstdlib>

using namespace tolvane;
using namespace tolvane::filemanager;

namespace {

// Answers the first command with one text and every later one with the other.
class ScriptedShell final : public CommandRunner {
public:
    ScriptedShell(QString listing, QString targets)
        : outputs_{std::move(listing), std::move(targets)}
    {
    }
    QFuture<QString> exec(const QString&) override
    {
        const QString output = outputs_[std::min(calls_++, 1)];
        return QtFuture::makeReadyFuture(output.trimmed());
    }

private:
    QString outputs_[2];
    int calls_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::ensureApplication();
    const QString input = QString::fromUtf8(fuzz::bytes(data, size));
    const qsizetype split = input.indexOf(QStringLiteral("\n\x1e\n"));
    const QString listing = split < 0 ? input : input.left(split);
    const QString targets = split < 0 ? QString() : input.mid(split + 3);
    for (const QString& dir : {QStringLiteral("/"), QStringLiteral("/sdcard/Download")}) {
        DirectoryUnix directory(dir, {}, std::make_shared<ScriptedShell>(listing, targets));
        QFuture<FileList> future = directory.list();
        if (!future.isFinished())
            std::abort(); // the shell answered at once, so the listing is complete
        FileList entries;
        try {
            entries = future.result();
        } catch (const std::exception&) {
            continue;
        }
        for (const FileEntityPtr& entry : entries) {
            EntityExt::fillDisplayTexts(*entry);
            EntityExt::name(*entry);
        }
        if (entries.size() > 1)
            EntityExt::compareTo(*entries.front(), *entries.back());
    }
    return 0;
}
