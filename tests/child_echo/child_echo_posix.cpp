/*
 * POSIX hooks for child-echo: no stream setup, and getpid for --pid.
 */
#include <unistd.h>

namespace child_echo {

void platform_init() {}

long process_id() { return long(getpid()); }

}  // namespace child_echo
