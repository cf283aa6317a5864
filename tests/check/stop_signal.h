// A stop request from outside (SIGINT or SIGTERM; Ctrl+C or a close on Windows) for
// the long-running commands, which poll it and end in order.
#pragma once

namespace check {

void install_stop_signals();
bool stop_requested();

}  // namespace check
