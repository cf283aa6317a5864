/*
 * A console control handler sets an atomic flag on any event, and stop_requested reads it once
 * install_stop_signals has registered the handler.
 */
#include "tests/check/stop_signal.h"

#include <windows.h>

#include <atomic>

namespace check {

namespace {

std::atomic<int> g_stop{0};

BOOL WINAPI on_console_event(DWORD)
{
    g_stop.store(1);
    return TRUE;
}

}  // namespace

void install_stop_signals() { SetConsoleCtrlHandler(on_console_event, TRUE); }

bool stop_requested() { return g_stop.load() != 0; }

}  // namespace check
