/*
 * Builds the join dialog: a title, an address field, a help line and a join button. Enter in the
 * field and the button both run joinChat. joinChat cleans the text with cleanChatAddress; on an
 * error it shows a toast and keeps the dialog open, otherwise it dismisses and opens the join
 * route for the cleaned address. The field is a local line edit that paints its own smaller
 * placeholder and hides it while an input method is composing.
 */
#include "join_chat.h"

#include "app/app_navigator.h"
#include "dimens.h"
#include "net/chat_address.h"
#include "themes/default_theme_data.h"
#include "toast.h"
#include "widgets/text_button.h"

#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

namespace tolvane::gui {
namespace {

// A line edit whose placeholder is drawn smaller than the text typed into it.
class AddressEdit final : public QLineEdit {
public:
    AddressEdit(const QString& placeholder, QWidget* parent)
        : QLineEdit(parent)
        , placeholder_(placeholder)
    {
        // The placeholder is not given to QLineEdit, so the base class paints none; screen readers
        // get it as the description instead.
        setAccessibleDescription(placeholder);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QLineEdit::paintEvent(event);
        // Painted only over an empty field with no pre-edit text, so it never overlaps typed or
        // composed characters.
        if (!text().isEmpty() || composing_)
            return;
        QStyleOptionFrame option;
        initStyleOption(&option);
        // The style's contents rectangle is the text area inside the frame, so the placeholder
        // lines up with typed text.
        const QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
        QPainter painter(this);
        painter.setFont(ThemeData::font(12));
        painter.setPen(palette().color(QPalette::PlaceholderText));
        // Past the cursor, which stands at the left.
        painter.drawText(area.adjusted(wi(2), 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         fontMetrics().elidedText(placeholder_, Qt::ElideRight, area.width()));
    }

    // Text being composed by an input method is not in text() yet.
    void inputMethodEvent(QInputMethodEvent* event) override
    {
        // An empty pre-edit string means composing has ended or been committed, so the placeholder
        // may show again.
        composing_ = !event->preeditString().isEmpty();
        QLineEdit::inputMethodEvent(event);
    }

private:
    QString placeholder_;
    bool composing_ = false;
};

} // namespace

JoinChat::JoinChat(AppNavigator* navigator, QWidget* parent)
    : DialogOverlay(QSize(wi(260), wi(180)), w(12), parent)
    , navigator_(navigator)
{
    const ThemeData& theme = ThemeData::of(parent);
    auto* layout = new QVBoxLayout(card());
    const int pad = wi(8);
    // Top and sides get 8 + 6 scaled units, the bottom only 8, which brings the button row nearer
    // the card's edge.
    layout->setContentsMargins(pad + wi(6), pad + wi(6), pad + wi(6), pad);
    layout->setSpacing(wi(6));

    auto* title = new QLabel(tr("请输入文件共享窗口地址"), card());
    title->setFont(ThemeData::font(16, QFont::Bold));
    title->setWordWrap(true); // longer in English than in Chinese
    QPalette titleColours = title->palette();
    titleColours.setColor(QPalette::WindowText, theme.headlineText);
    title->setPalette(titleColours);
    layout->addWidget(title);

    input_ = new AddressEdit(tr("请输入共享窗口的URL"), card());
    input_->setFont(ThemeData::font(14));
    input_->setStyleSheet(theme.inputStyleSheet());
    input_->setAccessibleName(tr("请输入文件共享窗口地址"));
    connect(input_, &QLineEdit::returnPressed, this, &JoinChat::joinChat);
    layout->addWidget(input_);

    auto* help = new QLabel(tr("这个地址在创建窗口的时候会提示"), card());
    help->setFont(ThemeData::font(12));
    help->setWordWrap(true);
    QPalette helpColours = help->palette();
    helpColours.setColor(QPalette::WindowText, theme.onBackground);
    help->setPalette(helpColours);
    help->setIndent(wi(4));
    layout->addWidget(help);
    layout->addStretch(1);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    join_ = textButton(tr("加入"), theme.emphasis, card());
    connect(join_, &QPushButton::clicked, this, &JoinChat::joinChat);
    row->addWidget(join_);
    layout->addLayout(row);
}

void JoinChat::joinChat()
{
    const ChatAddress address = cleanChatAddress(input_->text());
    // Any result other than None stops here; the field keeps its text so it can be corrected.
    if (address.error != ChatAddress::Error::None) {
        showToast(errorText(address.error));
        return;
    }
    // The join route gets the cleaned address, not the raw text that was typed.
    dismiss();
    navigator_->toNamed(TolvanePages::joinChatRoute(address.address));
}

QString JoinChat::errorText(ChatAddress::Error error)
{
    switch (error) {
    case ChatAddress::Error::Empty:
        return tr("URL不能为空");
    case ChatAddress::Error::Scheme:
        return tr("只支持以http://开头的地址");
    case ChatAddress::Error::Invalid:
        return tr("地址格式不正确");
    case ChatAddress::Error::None:
        break;
    }
    // None is not an error and maps to an empty string, as does any value outside the listed
    // cases.
    return {};
}

} // namespace tolvane::gui
