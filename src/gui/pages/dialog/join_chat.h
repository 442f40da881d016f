#pragma once

#include "net/chat_address.h"
#include "widgets/dialog_overlay.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tolvane::gui {

class AppNavigator;

// The join dialog: the person types a window's address and joins it. Enter joins,
// Escape and a click outside close it. The address is cleaned first: blanks, a
// missing http:// and a missing port are mended, other schemes are refused.
class JoinChat final : public DialogOverlay {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(JoinChat)

public:
    explicit JoinChat(AppNavigator* navigator, QWidget* parent = nullptr);

    QLineEdit* input() const { return input_; }
    QPushButton* joinButton() const { return join_; }

    // Validates the input; joins and closes, or says what is wrong and stays open.
    void joinChat();

    // What the person is told about an address that cannot be joined (also for
    // scanned ones).
    static QString errorText(ChatAddress::Error error);

private:
    AppNavigator* navigator_;
    QLineEdit* input_;
    QPushButton* join_;
};

} // namespace tolvane::gui
