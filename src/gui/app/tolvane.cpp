/*
 * Builds the main window: the page stack inside the toast host, the navigator over that stack, and
 * the wiring that turns notices into toasts and discovery announcements into join prompts. Notices
 * come from the services and from each chat controller the navigator opens. The destructor deletes
 * the navigator first, so its windows close while the services still exist. Each resize sets up
 * the screen adapter again from the new window size.
 */
#include "tolvane.h"

#include "app/app_navigator.h"
#include "app/notice_text.h"
#include "app/services.h"
#include "app/theme_widget.h"
#include "controller/chat_controller.h"
#include "discovery/global.h"
#include "logging.h"
#include "page_stack.h"
#include "pages/dialog/join_chat_by_udp.h"
#include "pages/home_page.h"
#include "screen_adapter.h"
#include "toast.h"

#include <QVBoxLayout>

namespace tolvane::gui {

Tolvane::Tolvane(Services* services, QWidget* parent)
    : QWidget(parent)
    , services_(services)
{
    setWindowTitle(tr("托凡"));
    setWindowIcon(HomePage::logoIcon());
    setMinimumSize(minimumWindowSize);
    resize(defaultWindowSize);
    // The base theme is light on every system, so the pages' theme is the light one.
    const ThemeData& theme = ThemeWidget::choose(DefaultThemeData::light());
    setPalette(theme.palette());

    stack_ = new PageStack;
    // The toast host takes the stack as its content, so only the host goes into the layout.
    host_ = new VoToastNew(stack_, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(host_);

    navigator_ = new AppNavigator(stack_, services_, this);
    connect(services_, &Services::notice, this, &Tolvane::showNotice);
    // Each chat window opened later gets its own notice connection, which Qt drops when that
    // controller is destroyed.
    connect(navigator_, &AppNavigator::windowOpened, this, [this](ChatController* controller) {
        connect(controller, &ChatController::notice, this, &Tolvane::showNotice);
    });
    connect(&services_->discovery(), &Global::joinPromptRequested, this,
            [this](const QString& address) { showJoinPrompt(address); });
}

Tolvane::~Tolvane()
{
    // Close the windows (and their announcements) while the services still exist.
    delete navigator_;
    navigator_ = nullptr;
}

void Tolvane::start()
{
    navigator_->toNamed(TolvanePages::home);
}

void Tolvane::bringToFront()
{
    // A minimised window must be restored before raise and activateWindow can put it over the
    // others.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

QList<JoinChatByUdp*> Tolvane::prompts() const
{
    QList<JoinChatByUdp*> result;
    for (QWidget* page : stack_->pages()) {
        // Prompts already dismissed but still in the stack are skipped; the stack's order gives
        // oldest first.
        if (auto* prompt = qobject_cast<JoinChatByUdp*>(page); prompt && !prompt->isDismissed())
            result.append(prompt);
    }
    return result;
}

void Tolvane::resizeEvent(QResizeEvent* event)
{
    // The design width is worked out again from each new size, so scaled sizes follow the window.
    ScreenAdapter::instance().init(ScreenAdapter::designWidthFor(size()), this);
    QWidget::resizeEvent(event);
}

void Tolvane::showNotice(const Notice& notice)
{
    showToast(NoticeText::of(notice));
}

// Over whatever shows, the newest on top; not before the window is up.
void Tolvane::showJoinPrompt(const QString& address)
{
    // With no page there is nothing for the prompt to sit over; the announcement is dropped, not
    // kept for later.
    if (!isVisible() || stack_->pages().isEmpty())
        return;
    (new JoinChatByUdp(address, navigator_, stack_))->open(stack_);
}

} // namespace tolvane::gui
