#pragma once

#include <atomic>

// What a command-line front end needs of its process: stop requests and the terminal.
namespace padwright::platform {

// Starts watching for the user's request to stop the process (Ctrl-C, or a request to terminate):
// the first sets the returned flag, a second ends the process at once.
const std::atomic<bool>& WatchStopRequests();

enum class StopRequest {
    Interrupt, // Ctrl-C (or Ctrl-Break)
    Terminate, // a request to terminate (SIGTERM, the console closed, the session ended)
};

// The request that stopped the process; Interrupt while there is none.
StopRequest LastStopRequest();

// True when standard error goes to a terminal (progress is shown only there).
bool IsStandardErrorTerminal();

} // namespace padwright::platform
