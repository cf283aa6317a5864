// Benchmarks of the file dialog's file list and directory watcher.
//  - set_directory_by_name: a new list opening a folder of 20,000 files: read, sorted
//    by name, made into rows and watched (file_list::set_directory); the yardstick is
//    `ls -l` of the same folder with a warm cache (bench/file_list_yardstick.sh).
//  - refresh_by_name, refresh_by_date, refresh_by_size: the same folder read again in
//    each order (no watcher restart).
//  - watcher_latency: from a file written in a watched folder to on_change on the
//    watcher thread (manual time: only that span is counted).
// The folder is ORVANE_FILE_LIST_BENCH_DIR, default /tmp/orvane_file_list_bench; it is
// filled with 20,000 files when it holds fewer.
#include "framework/core/core_init.h"
#include "framework/core/event.h"
#include "framework/io/path.h"
#include "framework/ui/app_base.h"
#include "framework/ui/dir_watcher.h"
#include "framework/ui/file_list.h"
#include "framework/ui/window.h"
#include "framework/ui/window_backend_null.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

using namespace tessel;

namespace {

constexpr int file_count = 20000;

std::string bench_folder()
{
    const char* env = std::getenv("ORVANE_FILE_LIST_BENCH_DIR");
    std::string dir = env && *env ? env : "/tmp/orvane_file_list_bench";
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(dir, ec);
    int present = 0;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        ++present;
    if (present < file_count) {
        // Names in no particular order, sizes and times spread out.
        for (int i = 0; i < file_count; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "%s_%05d.pgn", (i * 7919 % 3) == 0 ? "Game" : "match", (i * 7919) % 100003);
            fs::path p = fs::path(dir) / name;
            std::ofstream(p, std::ios::binary) << std::string(size_t((i * 37) % 5000), 'x');
            fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::minutes((i * 13) % 100000), ec);
        }
    }
    return dir;
}

struct list_fixture {
    null_window_backend backend;
    app_base app{nullptr, &backend};
    strong_ref<file_list> list;
    list_fixture()
    {
        file_list_params p;
        p.options = file_list_files | file_list_sorted;
        list = make_ref<file_list>(p);
        window_desc d;
        d.app = &app;
        d.width = 800;
        d.height = 600;
        d.back_buffer = 1;
        d.root = list.get();
        d.main_window = 1;
        window::create(d);
    }
};

void set_directory_by_name(benchmark::State& state)
{
    std::string dir = bench_folder();
    list_fixture f;
    int32_t rows = 0;
    for (auto _ : state) {
        // A list that shows nothing yet, as a dialog's list opening on the folder;
        // making it and letting it go (which joins its watcher thread) is not counted.
        state.PauseTiming();
        file_list_params p;
        p.options = file_list_files | file_list_sorted;
        strong_ref<file_list> list = make_ref<file_list>(p);
        state.ResumeTiming();
        if (!list->set_directory(string(dir.c_str())))
            state.SkipWithError("cannot list the folder");
        rows = list->get_row_count();
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(set_directory_by_name)->Unit(benchmark::kMillisecond);

void refresh_in_order(benchmark::State& state, int32_t mode)
{
    std::string dir = bench_folder();
    list_fixture f;
    f.list->set_directory(string(dir.c_str()));
    f.list->set_sort_mode(mode);
    for (auto _ : state) {
        f.list->refresh();
        benchmark::DoNotOptimize(f.list->get_row_count());
    }
    state.counters["rows"] = f.list->get_row_count();
}
void refresh_by_name(benchmark::State& state) { refresh_in_order(state, file_sort_name); }
void refresh_by_date(benchmark::State& state) { refresh_in_order(state, file_sort_date); }
void refresh_by_size(benchmark::State& state) { refresh_in_order(state, file_sort_size); }
BENCHMARK(refresh_by_name)->Unit(benchmark::kMillisecond);
BENCHMARK(refresh_by_date)->Unit(benchmark::kMillisecond);
BENCHMARK(refresh_by_size)->Unit(benchmark::kMillisecond);

void watcher_latency(benchmark::State& state)
{
    core_init();
    {
        std::string dir = bench_folder() + "_watch";
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        event seen;
        seen.create(true);
        std::atomic<int64_t> at{0};
        dir_watcher w;
        w.paths.push(string(dir.c_str()));
        w.on_change = delegate<void(const string&)>([&](const string&) {
            at.store(std::chrono::steady_clock::now().time_since_epoch().count());
            seen.signal();
        });
        if (!w.start())
            state.SkipWithError("the watcher did not start");
        int n = 0;
        for (auto _ : state) {
            seen.reset();
            at.store(0);
            auto start = std::chrono::steady_clock::now();
            std::ofstream(dir + "/f" + std::to_string(n++ % 16), std::ios::binary) << "x";
            if (!seen.wait(5000)) {
                state.SkipWithError("no report within 5 s");
                break;
            }
            auto end = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(at.load()));
            state.SetIterationTime(std::chrono::duration<double>(end - start).count());
            // Let the rest of this write's burst (open, modify, close) arrive.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        w.destroy();
        std::filesystem::remove_all(dir, ec);
    }
    core_shutdown();
}
BENCHMARK(watcher_latency)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
