#pragma once

namespace tolvane::filemanager {

// Which select page a file manager list serves.
enum class WindowType { selectFile, selectDirectory };

} // namespace tolvane::filemanager
