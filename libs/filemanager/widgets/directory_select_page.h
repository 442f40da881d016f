#pragma once

#include "select_page.h"

namespace tolvane::filemanager {

// "选择文件夹": browse to a folder; confirming hands over the folder shown.
class DirectorySelectPage final : public SelectPage {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DirectorySelectPage)

public:
    explicit DirectorySelectPage(QWidget* parent = nullptr);

Q_SIGNALS:
    void directoryChosen(const QString& path);

protected:
    void deliverResult() override;
};

} // namespace tolvane::filemanager
