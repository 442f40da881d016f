#include "share_chat.h"

#include "controller/chat_controller.h"
#include "controller/message_list_model.h"
#include "page_stack.h"
#include "screen_adapter.h"
#include "themes/default_theme_data.h"
#include "vo_navigator.h"
#include "widgets/title_bar.h"

#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QListView>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvane::gui {
namespace {
// Each entry as one line: a text's content, a file's or directory's name.
class EntryLines final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return QIdentityProxyModel::data(index, role);
        const QString text = QIdentityProxyModel::data(index, MessageListModel::TextRole).toString();
        return text.isEmpty() ? QIdentityProxyModel::data(index, MessageListModel::NameRole) : text;
    }
};
} // namespace

ShareChat::ShareChat(ChatController* controller, ChatRouteArguments arguments, QWidget* parent)
    : QWidget(parent)
    , controller_(controller)
    , arguments_(std::move(arguments))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    titleBar_ = new TitleBar(
        tr("文件共享"), 16, [this] { back(); }, this);
    layout->addWidget(titleBar_);

    list_ = new QListView(this);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setWordWrap(true);
    list_->setSpacing(wi(4));
    list_->setFont(ThemeData::font(14));
    auto* lines = new EntryLines(list_);
    lines->setSourceModel(controller_->model());
    list_->setModel(lines);
    layout->addWidget(list_, 1);
    connect(controller_, &ChatController::scrollRequested, list_, &QListView::scrollToBottom);

    // Shown at once; the window opens behind it.
    QTimer::singleShot(0, controller_, &ChatController::initChat);
}

void ShareChat::back()
{
    VoNavigator::pop(this);
}

void ShareChat::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Back || (event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier)) {
        back();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tolvane::gui
