#pragma once

#include "widgets/dialog_overlay.h"

class QPushButton;

namespace tolvane::gui {

class AppNavigator;

// The discovery prompt: a device on this network has opened a sharing window; join it?
// "取消" (as the barrier and Escape) closes it; "加入" opens the window of the
// announced address.
class JoinChatByUdp final : public DialogOverlay {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(JoinChatByUdp)

public:
    JoinChatByUdp(const QString& address, AppNavigator* navigator, QWidget* parent = nullptr);

    QString address() const { return address_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* joinButton() const { return join_; }

private:
    QString address_;
    AppNavigator* navigator_;
    QPushButton* cancel_;
    QPushButton* join_;
};

} // namespace tolvane::gui
