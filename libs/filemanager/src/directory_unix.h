#pragma once

#include "directory.h"

namespace tolvane::filemanager {

// A directory listed by running `ls` in its own persistent shell (phones).
class DirectoryUnix final : public Directory {
public:
    DirectoryUnix(QString path, QString info, std::shared_ptr<CommandRunner> runner);

    // One `ls` of the directory, and one more for all link targets when it holds
    // symbolic links, so that links to directories list as directories. A directory
    // that cannot be read gives the bare parent link "..". Fails with the runner's error.
    QFuture<FileList> list() override;

    // The path as one word that the shell takes literally, whatever it holds.
    static QString shellQuote(const QString& text);
};

} // namespace tolvane::filemanager
