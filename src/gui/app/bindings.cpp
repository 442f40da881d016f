/*
 * Makes each route's controller: a new SettingController for home, and for chat a window opened
 * through Services with options taken from the route's arguments.
 */
#include "bindings.h"

#include "app/services.h"
#include "app/setting_controller.h"

namespace tolvane::gui {

SettingController* HomeBinding::dependencies(Services* services)
{
    return new SettingController(services);
}

ChatController* ChatBinding::dependencies(Services* services, const ChatRouteArguments& arguments)
{
    ChatOptions options;
    options.needCreateChatServer = arguments.needCreateChatServer;
    options.chatServerAddress = arguments.chatServerAddress.value_or(QString());
    // release() hands ownership to the caller; the navigator then parents the controller to its
    // page.
    return services->openWindow(options).release();
}

} // namespace tolvane::gui
