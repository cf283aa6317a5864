// Command registry of orvane-check. A command file defines a function and registers
// it with CHECK_COMMAND; main() dispatches on the first argument.
#pragma once

namespace check {

// Runs one command; argv[0] is the command name. Returns the process exit status:
// 0 on success, 1 on failure (after a message on stderr).
using command_fn = int (*)(int argc, char** argv);

struct command_registrar {
    command_registrar(const char* name, const char* usage, command_fn fn);
};

// Sets up the standard streams for byte-exact output (platform file).
void platform_init();

// Prints "orvane-check: MESSAGE" to stderr and returns 1.
int fail(const char* format, ...);

}  // namespace check

#define CHECK_COMMAND_CAT2(a, b) a##b
#define CHECK_COMMAND_CAT(a, b) CHECK_COMMAND_CAT2(a, b)
#define CHECK_COMMAND(name, usage, fn) \
    static ::check::command_registrar CHECK_COMMAND_CAT(check_registrar_, __COUNTER__)(name, usage, fn)
