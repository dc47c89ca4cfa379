#include "Process.h"

#include <csignal>
#include <unistd.h>

namespace padwright::platform {
namespace {

std::atomic<bool> g_stopRequested{false};
volatile std::sig_atomic_t g_signal = 0;

extern "C" void OnStopRequest(int signal) {
    g_signal = signal;
    g_stopRequested.store(true);
}

} // namespace

const std::atomic<bool>& WatchStopRequests() {
    struct sigaction sa {};
    sa.sa_handler = OnStopRequest;
    sa.sa_flags = SA_RESETHAND; // a second request ends the process at once
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    return g_stopRequested;
}

StopRequest LastStopRequest() {
    return g_signal == SIGTERM ? StopRequest::Terminate : StopRequest::Interrupt;
}

bool IsStandardErrorTerminal() {
    return ::isatty(STDERR_FILENO) != 0;
}

} // namespace padwright::platform
