#pragma once

#include "app/app_pages.h"

class QObject;

namespace tolvane {
class ChatController;
class Services;
class SettingController;
} // namespace tolvane

namespace tolvane::gui {

// What a route needs besides its page: its controller, made when the route is pushed.
// The navigator closes it when the route is removed.
struct HomeBinding {
    static SettingController* dependencies(Services* services);
};

struct ChatBinding {
    static ChatController* dependencies(Services* services, const ChatRouteArguments& arguments);
};

} // namespace tolvane::gui
