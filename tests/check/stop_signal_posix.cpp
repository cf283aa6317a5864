/*
 * A SIGINT and SIGTERM handler sets a flag that stop_requested reads; nothing sets it before
 * install_stop_signals has run.
 */
#include "tests/check/stop_signal.h"

#include <csignal>

namespace check {

namespace {

volatile std::sig_atomic_t g_stop = 0;

void on_signal(int) { g_stop = 1; }

}  // namespace

void install_stop_signals()
{
    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool stop_requested() { return g_stop != 0; }

}  // namespace check
