// orvane-check commands of the analysis tools, each driving a window-free core the way
// its window does, with the command's own main-thread queue:
//   book-build     the Polyglot book builder
//   annotate-game  whole-game analysis with a stand-in engine fed from a file
//   analyze-game   whole-game analysis with an engine of the engine list
//   epd-run        the EPD test-suite runner
// Progress and messages go to stderr; stdout holds only the results listed in each
// command's usage.
#include "configuration/concurrency_file.h"
#include "framework/core/concurrency_config.h"
#include "framework/core/core_init.h"
#include "framework/core/job_system.h"
#include "framework/core/logger.h"
#include "framework/core/main_thread_queue.h"
#include "framework/core/scheduler.h"
#include "framework/core/thread.h"
#include "tests/check/check.h"
#include "tests/check/chess_tables_once.h"
#include "tools/book_builder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace orvane;
using namespace tessel;

namespace {

// The core, the chess tables, a main-thread queue of the command's own and a log that
// goes to stderr (failures only, unless verbose).
struct tool_scope {
    callable_queue queue;
    explicit tool_scope(bool verbose = false)
    {
        core_init();
        init_tables_once();
        bind_main_thread_queue(&queue);
        if (logger* log = logger::instance())
            log->add_callback(log_callback([verbose](int level, text_ref message) {
                if (verbose || level >= 4)
                    std::fprintf(stderr, "%.*s\n", int(message.length), message.text);
            }));
    }
    ~tool_scope()
    {
        queue.flush();
        reset_queue_hooks();
        core_shutdown();
    }
};

// This machine's concurrency defaults, with the flags' values where given (> 0).
strong_ref<concurrency_config> make_limits(int32_t cores, int32_t memory, int32_t io)
{
    strong_ref<concurrency_config> limits = make_ref<concurrency_config>();
    limits->core_budget.store(cores);
    limits->memory_budget.store(memory);
    limits->io_core_budget.store(io);
    concurrency_apply_hardware_defaults(*limits, concurrency_hardware::this_machine());
    return limits;
}

bool number_arg(const char* text, int32_t& out)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!*text || *end || value < INT32_MIN || value > INT32_MAX)
        return false;
    out = int32_t(value);
    return true;
}

// --- book-build ---------------------------------------------------------------------

int cmd_book_build(int argc, char** argv)
{
    std::string paths[2];
    int path_count = 0;
    int32_t min_count = 0, max_plies = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--min-count" || a == "--max-plies") {
            if (i + 1 >= argc || !number_arg(argv[i + 1], a == "--min-count" ? min_count : max_plies))
                return check::fail("%s needs a number", a.c_str());
            ++i;
        } else if (a.rfind("--", 0) == 0) {
            return check::fail("unknown option %s", a.c_str());
        } else if (path_count < 2) {
            paths[path_count++] = a;
        } else {
            return check::fail("too many arguments");
        }
    }
    if (path_count != 2)
        return check::fail("book-build needs IN.pgn and OUT.bin");

    tool_scope scope;
    strong_ref<concurrency_config> limits = make_limits(0, 0, 0);
    scheduler sched(limits.get());
    int result = -1;
    {
        strong_ref<book_builder> builder = make_ref<book_builder>(&sched);
        builder->status_changed.bind_lambda([](text_ref text) {
            if (text.length)
                std::fprintf(stderr, "%.*s\n", int(text.length), text.text);
        });
        builder->user_message.bind_lambda(
            [](int32_t, text_ref text) { std::fprintf(stderr, "%.*s\n", int(text.length), text.text); });
        builder->finished.bind_lambda([&result](bool ok) { result = ok ? 0 : 1; });
        if (!builder->start(string(paths[0].c_str()), string(paths[1].c_str()), min_count, max_plies)) {
            std::fprintf(stderr, "%s\n", builder->message().c_str());
            result = 1;
        }
        while (result < 0) {
            if (!main_thread_flush())
                thread_platform::sleep(1);
        }
        if (result == 0) {
            std::printf("games %d\nentries %lld\n%s\n", builder->games_counted(),
                        (long long)builder->entries_written(), builder->status().c_str());
            std::fflush(stdout);
        }
    }
    sched.shutdown();
    return result;
}

}  // namespace

CHECK_COMMAND("book-build", "IN.pgn OUT.bin [--min-count N] [--max-plies N]: builds a Polyglot book", cmd_book_build);
