#pragma once

#include "app/app_pages.h"
#include "pages/item/message_item_delegate.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <memory>

class QListView;
class QMenu;
class QPushButton;

namespace tolvane {
class ChatController;
class UserPrompts;
class VoIconButton;
} // namespace tolvane

namespace tolvane::gui {

class ChatInput;
class ImagePreviews;
class TitleBar;

// The sharing window's page on the "/chat" route: the conversation as a list drawn
// straight from the window's model, and the panel that shares texts, files and folders.
// Its controller belongs to the route: made when the route is pushed, closed when it
// is removed.
class ShareChat final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShareChat)

public:
    ShareChat(ChatController* controller, ChatRouteArguments arguments, QWidget* parent = nullptr);
    ~ShareChat() override;

    ChatController* controller() const { return controller_; }
    const ChatRouteArguments& arguments() const { return arguments_; }
    TitleBar* titleBar() const { return titleBar_; }
    QListView* list() const { return list_; }
    MessageItemDelegate* delegate() const { return delegate_; }
    ImagePreviews* previews() const { return previews_; }
    ChatInput* input() const { return input_; }
    QPushButton* sendButton() const { return send_; }
    VoIconButton* fileButton() const { return fileButton_; }
    VoIconButton* dirButton() const { return dirButton_; }
    // Only on Android.
    VoIconButton* imageButton() const { return imageButton_; }

    // Who answers this window's questions (pickers, folders, confirmations).
    void setPrompts(std::shared_ptr<UserPrompts> prompts);
    std::shared_ptr<UserPrompts> prompts() const { return prompts_; }

    // Closes the window; asks first while downloads run.
    void back();
    // Whether a download of this window is running.
    bool downloading() const;
    // The right-click menu of an entry; the caller owns it.
    QMenu* contextMenu(const QModelIndex& index);
    // Shares dropped or chosen paths: files as files, folders as folders.
    void sharePaths(const QStringList& paths);
    // What a click on a part of an item does.
    void activate(const QModelIndex& index, MessageItemDelegate::Part part);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildPanel();
    void sendText();
    void copy(const QString& text, const QString& toast);
    void openRoute(const QString& route);
    // A browser's upload: a copy where the person chooses, or the file itself kept.
    void saveUploadAs(const QPersistentModelIndex& index);
    void keepUpload(const QPersistentModelIndex& index);
    void messageArrived();

    ChatController* controller_;
    ChatRouteArguments arguments_;
    std::shared_ptr<UserPrompts> prompts_;
    TitleBar* titleBar_;
    QListView* list_;
    ImagePreviews* previews_;
    MessageItemDelegate* delegate_;
    ChatInput* input_ = nullptr;
    QPushButton* send_ = nullptr;
    VoIconButton* fileButton_ = nullptr;
    VoIconButton* dirButton_ = nullptr;
    VoIconButton* imageButton_ = nullptr;
    bool atBottom_ = true;
    QTimer scrollTimer_;
    QElapsedTimer alerted_;
};

} // namespace tolvane::gui
