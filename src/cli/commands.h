#pragma once

#include "cli.h"

namespace tolvane::cli {

// Each subcommand lives in its own file and hands its description here.
Command serveCommand();    // file-system and shared-file servers
Command relayCommand();    // a standing chat room
Command discoverCommand(); // prints windows announced on the network
Command createCommand();   // opens a sharing window in the terminal
Command joinCommand();     // joins a sharing window from the terminal

} // namespace tolvane::cli
