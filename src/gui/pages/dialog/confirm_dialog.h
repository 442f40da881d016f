#pragma once

#include "widgets/dialog_overlay.h"

#include <functional>

class QLabel;
class QPushButton;

namespace tolvane::gui {

// A yes-or-no question inside the window. The answer comes once: yes from the confirm
// button; no from "取消", the barrier, Escape, or the dialog going away unanswered.
class ConfirmDialog final : public DialogOverlay {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConfirmDialog)

public:
    ConfirmDialog(const QString& question, const QString& confirmText, std::function<void(bool)> answer,
                  QWidget* parent = nullptr);
    ~ConfirmDialog() override;

    QLabel* question() const { return question_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* confirmButton() const { return confirm_; }

private:
    void answer(bool yes);

    std::function<void(bool)> answer_;
    QLabel* question_;
    QPushButton* cancel_;
    QPushButton* confirm_;
};

} // namespace tolvane::gui
