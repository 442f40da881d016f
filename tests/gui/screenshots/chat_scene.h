#pragma once

#include <QString>

namespace tolvane {
class Services;
}

namespace tolvane::gui {
class Tolvane;

// Opens a sharing window and plays a conversation of every kind into it (texts both ways,
// a tip, the window's QR code, a picture, a download under way, a finished one, a
// folder), then saves the window as the PNG file `path`.
bool saveChatScene(Tolvane& window, Services& services, const QString& path);

} // namespace tolvane::gui
