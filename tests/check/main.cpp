#include "tests/check/check.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace check {
namespace {

struct command_entry {
    const char* name;
    const char* usage;
    command_fn fn;
};

// Registered from static initialisers of the command files; no allocation needed.
command_entry g_commands[128];
int g_command_count = 0;

void print_usage()
{
    std::fprintf(stderr, "usage: orvane-check COMMAND ARGS...\n");
    for (int i = 0; i < g_command_count; ++i)
        std::fprintf(stderr, "  %s %s\n", g_commands[i].name, g_commands[i].usage);
}

}  // namespace

command_registrar::command_registrar(const char* name, const char* usage, command_fn fn)
{
    if (g_command_count < int(sizeof(g_commands) / sizeof(g_commands[0])))
        g_commands[g_command_count++] = {name, usage, fn};
}

int fail(const char* format, ...)
{
    std::fputs("orvane-check: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    return 1;
}

}  // namespace check

int main(int argc, char** argv)
{
    check::platform_init();
    if (argc < 2) {
        check::print_usage();
        return 1;
    }
    for (int i = 0; i < check::g_command_count; ++i)
        if (std::strcmp(check::g_commands[i].name, argv[1]) == 0)
            return check::g_commands[i].fn(argc - 1, argv + 1);
    check::fail("unknown command \"%s\"", argv[1]);
    check::print_usage();
    return 1;
}
