/*
 * Keeps a list of active routes alongside the page stack. toNamed parses the route, builds its
 * page and, for home and chat, its controller, wraps the page in a ThemeWidget, pushes it and
 * records the wrapper. When the stack reports a removed widget, removed() drops its record, closes
 * a chat controller and emits routeRemoved. The lookups scan this list: chatController from the
 * newest entry, settingController from the oldest.
 */
#include "app_navigator.h"

#include "app/bindings.h"
#include "app/services.h"
#include "app/setting_controller.h"
#include "app/theme_widget.h"
#include "logging.h"
#include "page_stack.h"
#include "pages/home_page.h"
#include "pages/image_page.h"
#include "pages/share_chat.h"
#include "pages/video.h"

namespace tolvane::gui {

AppNavigator::AppNavigator(PageStack* stack, Services* services, QObject* parent)
    : QObject(parent)
    , stack_(stack)
    , services_(services)
{
    // Every way a page leaves the stack reaches removed(), which keeps routes_ in step with the
    // stack.
    connect(stack_, &PageStack::removed, this, &AppNavigator::removed);
}

AppNavigator::~AppNavigator()
{
    // The window is going: every open sharing window closes with it.
    for (const ActiveRoute& route : routes_) {
        // A controller already deleted reads as null through its QPointer; qobject_cast of null
        // gives null, so it is skipped.
        if (auto* chat = qobject_cast<ChatController*>(route.controller))
            chat->onClose();
    }
}

bool AppNavigator::toNamed(const QString& route)
{
    const RouteRequest request = TolvanePages::parse(route);
    ActiveRoute active{request.name, route, {}, {}};
    QWidget* page = nullptr;
    if (request.name == TolvanePages::home) {
        auto* controller = HomeBinding::dependencies(services_);
        page = new HomePage(this, controller);
        // Parented to the page so that it is deleted together with the page.
        controller->setParent(page);
        active.controller = controller;
    } else if (request.name == TolvanePages::chat) {
        const ChatRouteArguments arguments = TolvanePages::chatArguments(request.query);
        ChatController* controller = ChatBinding::dependencies(services_, arguments);
        page = new ShareChat(controller, arguments);
        // Closed when the route goes; deleted with its page, after the page's fade.
        controller->setParent(page);
        active.controller = controller;
        Q_EMIT windowOpened(controller);
    } else if (request.name == TolvanePages::image) {
        // Image and video pages have no controller; their records keep a null controller.
        page = new ImagePage(TolvanePages::mediaArguments(request.query).url);
    } else if (request.name == TolvanePages::video) {
        page = new SerieExample(TolvanePages::mediaArguments(request.query).url);
    } else {
        qCWarning(lcGui).noquote() << "no route named" << request.name;
        return false;
    }
    // The record holds the wrapper, since that is the widget the stack pushes and later reports as
    // removed.
    auto* themed = new ThemeWidget(page);
    active.page = themed;
    routes_.append(active);
    stack_->push(themed);
    Q_EMIT routePushed(route);
    return true;
}

bool AppNavigator::back()
{
    return stack_->back();
}

void AppNavigator::removed(QWidget* page)
{
    for (qsizetype i = 0; i < routes_.size(); ++i) {
        // A record whose page has already been deleted (null QPointer) also matches, so the first
        // such record can be taken in place of the exact one; at most one record goes per call.
        if (routes_.at(i).page != page && routes_.at(i).page)
            continue;
        const ActiveRoute route = routes_.takeAt(i);
        if (auto* chat = qobject_cast<ChatController*>(route.controller))
            chat->onClose();
        Q_EMIT routeRemoved(route.name);
        return;
    }
}

ChatController* AppNavigator::chatController() const
{
    // Searched from the end, so the most recently pushed sharing window wins.
    for (qsizetype i = routes_.size() - 1; i >= 0; --i) {
        if (auto* chat = qobject_cast<ChatController*>(routes_.at(i).controller))
            return chat;
    }
    return nullptr;
}

SettingController* AppNavigator::settingController() const
{
    for (const ActiveRoute& route : routes_) {
        if (auto* settings = qobject_cast<SettingController*>(route.controller))
            return settings;
    }
    return nullptr;
}

} // namespace tolvane::gui
