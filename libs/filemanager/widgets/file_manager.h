#pragma once

#include "file_entity.h"

#include <QFuture>
#include <optional>

class QWidget;

namespace tolvane::filemanager {

// The file manager as the rest of the program sees it: open a select page over the
// screen that asks, and hand back the choice.
class FileManager final {
public:
    // The selected files with their full paths in the order of selection; none when the
    // page was closed without confirming.
    static QFuture<std::optional<FileList>> pickFiles(QWidget* context);
    // The folder that was shown when confirming; none when closed without confirming.
    static QFuture<std::optional<QString>> pickDirectory(QWidget* context);
};

} // namespace tolvane::filemanager
