#pragma once

#include <atomic>

// What a command-line front end needs of its process: stop requests and the terminal.
namespace padwright::platform {

// Starts watching for the user's request to stop the process (Ctrl-C, or a request to terminate):
// the first sets the returned flag, a second ends the process at once.
const std::atomic<bool>& WatchStopRequests();

// The exit status the stop request calls for: 130 after Ctrl-C, 143 after a request to terminate.
int StopRequestExitStatus();

// True when standard error goes to a terminal (progress is shown only there).
bool IsStandardErrorTerminal();

} // namespace padwright::platform
