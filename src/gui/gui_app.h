#pragma once

namespace tolvane::gui {

// True when a display is there to show windows on.
bool displayAvailable();
// Runs the desktop program; returns the process exit code.
int run(int argc, char** argv);

} // namespace tolvane::gui
