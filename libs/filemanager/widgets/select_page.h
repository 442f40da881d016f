#pragma once

#include "file_select_controller.h"
#include "window_type.h"

#include <QWidget>

class QPushButton;

namespace tolvane {
class VoIconButton;
}

namespace tolvane::filemanager {

class FileManagerWindow;

// What the file and folder pages share: the title bar with its back button, the
// browsing window and the cancel and confirm buttons. Every page has a fresh selection.
class SelectPage : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SelectPage)

public:
    ~SelectPage() override;

    FileSelectController& selection() { return selection_; }
    FileManagerWindow* fileManagerWindow() const { return window_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* confirmButton() const { return confirm_; }
    VoIconButton* backButton() const { return back_; }

protected:
    SelectPage(const QString& title, WindowType windowType, QWidget* parent);
    // Hands the page's result to whoever opened it; the page closes afterwards.
    virtual void deliverResult() = 0;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void close(bool withResult);

    FileSelectController selection_;
    FileManagerWindow* window_;
    VoIconButton* back_;
    QPushButton* cancel_;
    QPushButton* confirm_;
};

} // namespace tolvane::filemanager
