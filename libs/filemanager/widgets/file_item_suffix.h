#pragma once

#include "file_entity.h"

#include <QWidget>

namespace tolvane::filemanager {

// The control at a row's right end: a wrench for source folders ("_src") and packages
// ("apk"), nothing for anything else.
class FileItemSuffix final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileItemSuffix)

public:
    explicit FileItemSuffix(const FileEntity& entity, QWidget* parent = nullptr);
    static bool hasButton(const FileEntity& entity);
};

} // namespace tolvane::filemanager
