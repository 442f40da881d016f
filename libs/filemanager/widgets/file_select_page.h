#pragma once

#include "select_page.h"

namespace tolvane::filemanager {

// "选择文件": browse and select files; confirming hands over the selection.
class FileSelectPage final : public SelectPage {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileSelectPage)

public:
    explicit FileSelectPage(QWidget* parent = nullptr);

Q_SIGNALS:
    // The selected entries in the order they were selected, possibly none.
    void filesChosen(const tolvane::filemanager::FileList& files);

protected:
    void deliverResult() override;
};

} // namespace tolvane::filemanager
