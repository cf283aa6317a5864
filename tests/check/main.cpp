#include "tests/check/check.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace check {
namespace {

struct command_entry {
    const char* name;
    const char* usage;
    command_fn fn;
};

// Registered from static initialisers of the command files, in whatever order the
// linker runs them; the table grows as they come. A name registered twice is kept
// once and reported by main(), so a clash between two command files cannot hide.
command_entry* g_commands = nullptr;
int g_command_count = 0;
int g_command_capacity = 0;
const char* g_clash = nullptr;

// Listed by name: the registration order follows the link order, which changes
// with the build's grouping of files.
void print_usage()
{
    std::qsort(g_commands, size_t(g_command_count), sizeof(command_entry), [](const void* a, const void* b) {
        return std::strcmp(static_cast<const command_entry*>(a)->name, static_cast<const command_entry*>(b)->name);
    });
    std::fprintf(stderr, "usage: orvane-check COMMAND ARGS...\n");
    for (int i = 0; i < g_command_count; ++i)
        std::fprintf(stderr, "  %s %s\n", g_commands[i].name, g_commands[i].usage);
}

}  // namespace

command_registrar::command_registrar(const char* name, const char* usage, command_fn fn)
{
    for (int i = 0; i < g_command_count; ++i)
        if (std::strcmp(g_commands[i].name, name) == 0) {
            g_clash = name;
            return;
        }
    if (g_command_count == g_command_capacity) {
        int capacity = g_command_capacity ? g_command_capacity * 2 : 64;
        void* grown = std::realloc(g_commands, sizeof(command_entry) * size_t(capacity));
        if (!grown) {
            std::fputs("orvane-check: out of memory registering commands\n", stderr);
            std::abort();
        }
        g_commands = static_cast<command_entry*>(grown);
        g_command_capacity = capacity;
    }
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
    if (check::g_clash)
        return check::fail("command \"%s\" is registered twice", check::g_clash) + 1;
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
