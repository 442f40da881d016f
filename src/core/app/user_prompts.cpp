#include "user_prompts.h"

#include "notice.h"

#include <QDir>
#include <QFileInfo>

namespace tolvane {

const char* severityName(Notice::Severity severity)
{
    switch (severity) {
    case Notice::Severity::Warning:
        return "warning";
    case Notice::Severity::Error:
        return "error";
    default:
        return "info";
    }
}

FixedFolderPrompts::FixedFolderPrompts(QString folder)
    : folder_(std::move(folder))
{
}

void FixedFolderPrompts::chooseDownloadFolder(std::function<void(std::optional<QString>)> answer)
{
    // Made on first use; if that fails, the download itself says why.
    if (!QDir(folder_).exists())
        QDir().mkpath(folder_);
    answer(folder_);
}

void FixedFolderPrompts::chooseSaveFile(const QString& name, std::function<void(std::optional<QString>)> answer)
{
    chooseDownloadFolder([name, answer](std::optional<QString> folder) {
        // Only the last segment: the name came from a peer.
        answer(QDir(*folder).filePath(QFileInfo(name).fileName()));
    });
}

QString FixedFolderPrompts::phoneDownloadFolder()
{
    return QStringLiteral("/sdcard/Tolvane");
}

} // namespace tolvane
