#pragma once

#include "app/app_pages.h"

#include <QWidget>

class QListView;

namespace tolvane {
class ChatController;
}

namespace tolvane::gui {

class TitleBar;

// The sharing window's page on the "/chat" route. Its controller belongs to the route:
// made when the route is pushed, closed when it is removed. For now the page lists the
// window's entries as plain lines.
class ShareChat final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShareChat)

public:
    ShareChat(ChatController* controller, ChatRouteArguments arguments, QWidget* parent = nullptr);

    ChatController* controller() const { return controller_; }
    const ChatRouteArguments& arguments() const { return arguments_; }
    TitleBar* titleBar() const { return titleBar_; }
    QListView* list() const { return list_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void back();

    ChatController* controller_;
    ChatRouteArguments arguments_;
    TitleBar* titleBar_;
    QListView* list_;
};

} // namespace tolvane::gui
