/*
 * Builds the discovery prompt card: a bold question with the announced address as its tooltip,
 * plus cancel and join buttons. Cancel only dismisses. Join dismisses and then opens the join
 * route for the chat-server address that Global derives from the announced one.
 */
#include "join_chat_by_udp.h"

#include "app/app_navigator.h"
#include "discovery/global.h"
#include "screen_adapter.h"
#include "themes/default_theme_data.h"
#include "widgets/text_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolvane::gui {

JoinChatByUdp::JoinChatByUdp(const QString& address, AppNavigator* navigator, QWidget* parent)
    : DialogOverlay(QSize(wi(260), wi(120)), w(12), parent)
    , address_(address)
    , navigator_(navigator)
{
    const ThemeData& theme = ThemeData::of(parent);
    auto* layout = new QVBoxLayout(card());
    layout->setContentsMargins(wi(16), wi(18), wi(8), wi(8));

    auto* text = new QLabel(tr("发现设备创建了窗口，是否加入"), card());
    text->setFont(ThemeData::font(16, QFont::Bold));
    text->setWordWrap(true);
    QPalette colours = text->palette();
    colours.setColor(QPalette::WindowText, theme.headlineText);
    text->setPalette(colours);
    // The announced address is not printed on the card; it only shows on hover.
    text->setToolTip(address);
    layout->addWidget(text);
    layout->addStretch(1);

    auto* row = new QHBoxLayout;
    row->setSpacing(wi(4));
    row->addStretch(1);
    // The unasked-for prompt takes the focus on "取消": a stray Enter joins nothing.
    cancel_ = textButton(tr("取消"), theme.onSurface, card());
    join_ = textButton(tr("加入"), theme.emphasis, card());
    row->addWidget(cancel_);
    row->addWidget(join_);
    layout->addLayout(row);

    connect(cancel_, &QPushButton::clicked, this, &DialogOverlay::dismiss);
    connect(join_, &QPushButton::clicked, this, [this] {
        dismiss();
        // Uses the address stored at construction, so each prompt joins the address it was created
        // with.
        navigator_->toNamed(TolvanePages::joinChatRoute(Global::chatServerAddress(address_)));
    });
}

} // namespace tolvane::gui
