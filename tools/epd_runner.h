// epd_runner: the work of the EPD test-suite runner, without a window. Every valid
// position of a suite runs in an engine process of its own for a fixed time; the
// position is solved when the engine's principal variation begins with a solution
// move (a "bm" move and no "am" move), early once the reported depth reaches the
// minimum ply. Positions start in file order as far as the resource scheduler admits
// their engines' budgets (one at a time in serial mode); a log file is written when
// every position has been judged.
//
// How a window (or a command-line program) drives it, on the main thread:
// - make it with the recent_config record (its run_epd_* fields: overrides and start
//   delays), the scheduler and the engine unloader; load(suite) lists the valid
//   records (row i belongs to position i; invalid records get no number);
// - bind row_changed (a row's verdict changed), summary_changed, running_changed
//   (enable the setting controls while it is false), user_message and log_written;
// - start_run(entry or null, engine name, time per position, minimum ply, serial) for
//   "Run" / "Run serial"; a request that can never fit the scheduler is refused;
// - call update() every frame: it judges the running positions, then starts new ones;
// - stop() stops launching ("Stop"); on_close() and the destructor join the start
//   jobs and hand every engine and budget to the unloader.
// Engine reports arrive on the engines' reader threads (on_info), each run's fields
// under the run's own lock.
#pragma once

#include "chess/epd_record.h"
#include "configuration/engine_entry.h"
#include "framework/core/array.h"
#include "framework/core/delegate.h"
#include "framework/core/ref_counted.h"
#include "framework/core/string.h"

#include <atomic>

namespace tessel {
class scheduler;
}  // namespace tessel

namespace orvane {

struct adjudicator;
struct engine_info;
struct recent_config;
class engine_player;
class engine_unloader;
class epd_file;
class epd_run;

struct epd_row {
    tessel::string text;     // "#%d %s" with " (bm %s)" and " (am %s)"
    tessel::string verdict;  // empty until judged
    bool bold = false;       // a failed position
};

class epd_runner : public tessel::ref_counted {
public:
    tessel::delegate<void(int32_t)> row_changed;
    tessel::delegate<void(tessel::text_ref)> summary_changed;
    tessel::delegate<void(bool)> running_changed;
    tessel::delegate<void(int32_t, tessel::text_ref)> user_message;  // level, text
    tessel::delegate<void(tessel::text_ref, bool)> log_written;      // path, true when written
    // Makes the engine player of an entry; unbound: create_engine_player.
    tessel::delegate<tessel::strong_ref<engine_player>(const engine_entry&, adjudicator*)> player_factory;

    int32_t load_timeout_ms = 20000;
    // Where the log goes ("log" beside the program).
    tessel::string log_folder = tessel::string("log");

    epd_runner(recent_config* recent, tessel::scheduler* scheduler, engine_unloader* unloader);
    ~epd_runner() override;

    // Lists the suite's valid records; the number of positions.
    int32_t load(epd_file& suite);

    bool start_run(const engine_entry* entry, tessel::text_ref engine_name, double time_per_position,
                   int32_t min_ply, bool serial);
    void update();
    void stop();
    void stop_all();
    bool on_close();

    // The recent_config overrides on a copy of an engine entry: "Hash" (and "memory"
    // for xboard), "Threads" (and "cores"), always "MultiPV" 1; only options the entry
    // has.
    static void apply_overrides(const recent_config& recent, engine_entry& e);

    int32_t position_count() const { return m_positions.count; }
    const epd_record& position(int32_t i) const { return m_positions[i]; }
    const epd_row& row(int32_t i) const { return m_rows[i]; }
    bool running() const { return m_running; }
    int32_t active_count() const { return m_active.count; }
    int32_t solved() const { return m_solved.load(); }
    int32_t finished() const { return m_finished.load(); }
    int32_t tried() const { return m_next; }
    const tessel::string& summary() const { return m_summary; }
    const tessel::string& log_path() const { return m_log_path; }
    const tessel::string& log_text() const { return m_log_text; }

    // Handlers of one run (engine reader thread, start job, main thread).
    void on_info(epd_run& run, const engine_info& report);
    void on_start_failed(epd_run& run);
    void begin_analysis(epd_run& run);

private:
    void judge_runs();
    void launch();
    void update_summary();
    void write_log();
    void hand_over(epd_run& run);
    void set_verdict(int32_t index, const tessel::string& text, bool bold);

    recent_config* m_recent;
    tessel::scheduler* m_scheduler;
    engine_unloader* m_unloader;
    adjudicator* m_adjudicator = nullptr;
    tessel::string m_suite_name;
    tessel::array<epd_record> m_positions;
    tessel::array<epd_row> m_rows;
    tessel::array<tessel::strong_ref<epd_run>> m_active;
    tessel::string m_engine_name;
    engine_entry m_engine;
    double m_time_per_position = 1.0;
    int32_t m_min_ply = 4;
    std::atomic<int32_t> m_seed_counter{0};
    std::atomic<int32_t> m_solved{0};
    std::atomic<int32_t> m_finished{0};
    int32_t m_next = 0;
    double m_total_time = 0;
    bool m_running = false;
    bool m_serial = false;
    bool m_log_due = false;
    tessel::string m_summary;
    tessel::string m_log_path;
    tessel::string m_log_text;
};

}  // namespace orvane
