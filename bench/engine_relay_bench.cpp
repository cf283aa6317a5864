// The engine host's relay between two engines: two fake-engines that answer at once
// play 200 games through uci_engine players, each move relayed on the mover's reader
// thread as the match driver does (release the bestmove lock, opponent_moved, go).
// Latency is the time from the mover's "bestmove" line arriving to the opponent's
// "go" line being written; median, 99th percentile and plies per second are reported.
// engine_relay.py does the same exchange in Python as a yardstick.
//
// The fake-engine program is looked for beside this program (build/NAME/bin).
#include "chess/tables.h"
#include "engines/adjudicator.h"
#include "engines/engine_player.h"
#include "framework/core/clock.h"
#include "framework/core/core_init.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace {

// The bare name is used only when argv[0] holds no slash; otherwise main replaces it with the path
// beside this program.
std::string g_fake_engine = "fake-engine";

constexpr int max_plies = 200;

struct relay {
    strong_ref<engine_player> players[2];
    spin_lock move_lock;
    // Holds the clock ticks at which each side's "bestmove" line arrived, where 0 means no sample
    // is pending. The opponent's next "go" exchanges the value back to 0, so each bestmove yields
    // at most one latency sample.
    std::atomic<uint64_t> bestmove_at[2] = {{0}, {0}};
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    int plies = 0;
    std::vector<double> latencies_us;

    // Runs on the mover's reader thread with the mover's bestmove lock held. Both players share
    // move_lock, so the lock is released around opponent_moved and taken again before returning to
    // a caller that expects it held.
    void on_move(int side, int32_t m, move_score score)
    {
        engine_player& mover = *players[side];
        engine_player& opponent = *players[1 - side];
        mover.bestmove_lock().unlock();
        opponent.opponent_moved(&m, &score, 1);
        mover.bestmove_lock().lock();
        bool over;
        {
            // The game is over when the opponent's record stops running or reaches max_plies
            // moves, and the check is read under the record's own lock.
            rw_mutex::read_lock guard(opponent.record.lock);
            over = !opponent.record.is_running() || opponent.record.move_count() >= max_plies;
        }
        {
            // The ply is counted even when the game is over. finished is set and waiters are
            // notified under the mutex, so the main loop's wait cannot miss the wake-up.
            std::lock_guard<std::mutex> guard(lock);
            ++plies;
            if (over) {
                finished = true;
                done.notify_all();
                return;
            }
        }
        // Called outside the mutex; its "go" line fires the line_sent handler, which closes the
        // latency sample.
        opponent.go();
    }
};

engine_entry fake_entry(int seed)
{
    engine_entry e;
    e.name = "fake";
    e.command = string::from_cstr(g_fake_engine.c_str());
    e.protocol = protocol_uci;
    e.arguments.push(string("--moves"));
    e.arguments.push(string::from_cstr(("random:" + std::to_string(seed)).c_str()));
    return e;
}

void host_relay_latency(benchmark::State& state)
{
    core_init();
    init_chess_tables();
    relay r;
    for (int side = 0; side < 2; ++side) {
        r.players[side] = create_engine_player(protocol_uci, adjudicator::create());
        engine_player& p = *r.players[side];
        // Seeds 1 and 2 give the two fake engines different random move streams.
        if (!p.start(false, fake_entry(side + 1), 10000)) {
            state.SkipWithError("fake-engine did not start");
            return;
        }
        p.set_bestmove_lock(&r.move_lock);
        p.line_received.bind_lambda([&r, side](text_ref line, bool) {
            if (line.length >= 8 && std::string(line.text, 8) == "bestmove")
                r.bestmove_at[side].store(clock::ticks());
        });
        p.line_sent.bind_lambda([&r, side](text_ref line) {
            // Only lines beginning with "go" and at least 3 bytes long close a sample.
            if (line.length < 3 || line.text[0] != 'g' || line.text[1] != 'o')
                return;
            // The latency sample pairs the opponent's bestmove with this side's go. A zero means
            // nothing is pending, and the exchange keeps one bestmove from being counted twice.
            const uint64_t from = r.bestmove_at[1 - side].exchange(0);
            if (!from)
                return;
            // Converts ticks to microseconds: 2,500 ticks at a frequency of 1e9 give 2.5 us.
            const double us = double(clock::ticks() - from) * 1e6 / double(clock::frequency());
            std::lock_guard<std::mutex> guard(r.lock);
            r.latencies_us.push_back(us);
        });
        p.move_found.bind_lambda([&r, side](int32_t m, move_score s) { r.on_move(side, m, s); });
    }
    time_limits limits;
    limits.move_time = 0;
    limits.periods.push(time_period{0, 3600, 0});
    int games = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int game = 0; game < 200; ++game) {
            for (int side = 0; side < 2; ++side) {
                r.players[side]->new_game(false);
                r.players[side]->set_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
                r.players[side]->set_time_limits(limits);
            }
            {
                std::lock_guard<std::mutex> guard(r.lock);
                // finished is reset under the mutex before the first go, so the wait below only
                // ends on this game's final move.
                r.finished = false;
            }
            r.players[0]->go();
            std::unique_lock<std::mutex> guard(r.lock);
            r.done.wait(guard, [&] { return r.finished; });
            ++games;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::vector<double>& l = r.latencies_us;
    std::sort(l.begin(), l.end());
    if (!l.empty()) {
        state.counters["median_us"] = l[l.size() / 2];
        // The 99th-percentile index for 1,000 samples is 990. min keeps the index in range for
        // small counts, so a single sample gives index 0.
        state.counters["p99_us"] = l[std::min(l.size() - 1, l.size() * 99 / 100)];
        state.counters["max_us"] = l.back();
    }
    // The elapsed time covers every game, including the per-game setup of new_game, set_fen and
    // set_time_limits.
    state.counters["plies_per_s"] = double(r.plies) / seconds;
    state.counters["games"] = games;
    for (int side = 0; side < 2; ++side) {
        r.players[side]->shutdown(5000);
        r.players[side].reset();
    }
    core_shutdown();
}
// A single iteration of 200 games, measured in wall-clock time because the work happens on the
// engines' reader threads.
BENCHMARK(host_relay_latency)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    const std::string self = argv[0];
    const size_t slash = self.find_last_of('/');
    if (slash != std::string::npos)
        g_fake_engine = self.substr(0, slash + 1) + "fake-engine";
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
