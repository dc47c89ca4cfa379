#include "Process.h"

#include <cstdio>
#include <io.h>
#include <windows.h>

namespace padwright::platform {
namespace {

std::atomic<bool> g_stopRequested{false};
std::atomic<DWORD> g_event{CTRL_C_EVENT};

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (g_stopRequested.load())
        return FALSE; // a second request: the default handler ends the process
    g_event.store(event);
    g_stopRequested.store(true);
    return TRUE;
}

} // namespace

const std::atomic<bool>& WatchStopRequests() {
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    return g_stopRequested;
}

StopRequest LastStopRequest() {
    const DWORD event = g_event.load();
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? StopRequest::Interrupt : StopRequest::Terminate;
}

bool IsStandardErrorTerminal() {
    return _isatty(_fileno(stderr)) != 0;
}

} // namespace padwright::platform
