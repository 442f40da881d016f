#pragma once

namespace tolvane::cli {

// Makes SIGINT and SIGTERM end the running event loop cleanly instead of killing the
// process mid-write. Call after the application object exists.
void quitOnSignals();

} // namespace tolvane::cli
