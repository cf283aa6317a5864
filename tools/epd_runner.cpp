/*
 * Runs every listed EPD position in its own engine on the resource scheduler and judges the
 * results on the main thread. load() parses the suite into m_positions and m_rows, and start_run()
 * resets the counters and checks the budget. update() then judges the active runs before launching
 * new ones. Each launched epd_run owns a budget reservation and an engine. A start job starts the
 * engine off the main thread and posts begin_analysis() or on_start_failed() back. Reports reach
 * on_info() on reader threads under the run's lock. judge_runs() turns them into verdicts, hands
 * each finished run to the unloader and writes the log once the finished count reaches the
 * position count.
 */
#include "tools/epd_runner.h"

#include "chess/indexed_file.h"
#include "configuration/recent_config.h"
#include "engines/adjudicator.h"
#include "engines/engine_info.h"
#include "engines/engine_player.h"
#include "engines/engine_unloader.h"
#include "framework/core/clock.h"
#include "framework/core/date_time.h"
#include "framework/core/job.h"
#include "framework/core/logger.h"
#include "framework/core/main_thread_queue.h"
#include "framework/core/random.h"
#include "framework/core/rw_mutex.h"
#include "framework/core/scheduler.h"
#include "framework/core/string_builder.h"
#include "framework/core/thread.h"
#include "framework/io/file.h"
#include "framework/io/path.h"

#include <cmath>

using namespace tessel;

namespace orvane {

// One position's run. The runner's active list holds it; the start job, the engine's
// info handler and the queued steps hold weak references.
class epd_run final : public ref_counted {
public:
    strong_ref<engine_player> engine;
    job_handle start_job;
    strong_ref<scheduler_task> reservation;
    rw_mutex lock;  // guards everything below
    uint64_t start_ticks = 0;
    // Negative while no solution move is current; otherwise the seconds from start to the report
    // that last made the first PV move a solution, clamped to the time per position.
    double solution_time = -1.0;
    // Set by launch() to the position's index in m_positions; on_info() ignores a run whose index
    // is out of range.
    int32_t index = -1;
    int32_t depth = 0;
    // The depth at the time the solution was first seen, which is what the verdict shows.
    int32_t found_depth = 0;
    // First move of the latest principal variation; 0 means no move has been reported yet.
    move last_move = 0;
    bool solved = false;
    // Set on the main thread in begin_analysis(); until then reports are ignored and the run
    // cannot time out.
    bool started = false;
    // Read by judge_runs(), which gives the row a bold failure verdict and drops the run.
    bool start_failed = false;

    // The start job is joined first, so it has ended before the budget is given back.
    ~epd_run() override
    {
        start_job.join();
        if (reservation)
            reservation->release_budget();
    }
};

namespace {

// Rounds halves away from zero: 2.5 gives 3, -2.5 gives -3 and 2.4 gives 2.
int32_t round_half_away(double v) { return int32_t(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

// Converts a tick difference to seconds; a zero frequency yields 0 instead of dividing by zero.
double seconds_since(uint64_t ticks, uint64_t now)
{
    const uint64_t frequency = clock::frequency();
    return frequency ? double(now - ticks) / double(frequency) : 0.0;
}

// Sets the option's value when the entry has the option (by name or alias).
void set_option_number(engine_entry& e, const char* name, int32_t value)
{
    json_value* option = e.find_option(text_ref::from_chars(name, -1));
    // Only an option stored as a JSON object gets its "value" key replaced; other shapes are left
    // alone.
    if (option && option->type == json_object)
        option->set(string("value"), json_value::from_number(double(value)));
}

// The scheduler request for one engine: its hash in MB, its thread count, and one GPU when the
// entry uses a GPU.
budget request_of(const engine_entry& e) { return budget{e.hash_mb(), e.threads(), 0, e.gpu ? 1 : 0}; }

}  // namespace

epd_runner::epd_runner(recent_config* recent, scheduler* scheduler, engine_unloader* unloader)
    : m_recent(recent), m_scheduler(scheduler), m_unloader(unloader)
{
    // Seeds the counter from the low 32 bits of the tick count, so start delays differ between
    // program runs.
    m_seed_counter.store(int32_t(uint32_t(clock::ticks())));
    m_adjudicator = adjudicator::create();
}

epd_runner::~epd_runner()
{
    // Engines go to the unloader before this object drops its own adjudicator reference.
    stop_all();
    if (m_adjudicator)
        m_adjudicator->release();
}

void epd_runner::apply_overrides(const recent_config& recent, engine_entry& e)
{
    if (recent.run_epd_hash_override_enable) {
        set_option_number(e, "Hash", recent.run_epd_hash_override);
        if (e.protocol == protocol_xboard)
            set_option_number(e, "memory", recent.run_epd_hash_override);
    }
    if (recent.run_epd_threads_override_enable) {
        set_option_number(e, "Threads", recent.run_epd_threads_override);
        if (e.protocol == protocol_xboard)
            set_option_number(e, "cores", recent.run_epd_threads_override);
    }
    // MultiPV 1 keeps a single line, whose first move is the only one on_info() judges.
    set_option_number(e, "MultiPV", 1);
}

int32_t epd_runner::load(epd_file& suite)
{
    m_positions.resize(0);
    m_rows.resize(0);
    m_suite_name = suite.file_name();
    // The suite's index stays read-locked for the whole loop, so the count and extents cannot
    // change under it.
    rw_mutex::read_lock guard(suite.index_lock);
    array<char> buffer;
    for (uint64_t i = 0; i < suite.record_count(); ++i) {
        const file_extent extent = suite.record_extent(i);
        // Invalid extents and records longer than 16 MiB (1 << 24 bytes) are skipped without a
        // row.
        if (!extent.valid || extent.length < 0 || extent.length > (1 << 24))
            continue;
        // Each record is read through a fresh clone of the suite's stream, seeked to its offset.
        strong_ref<stream> in = strong_ref<stream>::adopt(suite.clone_stream());
        if (!in || !in->seek(extent.offset, stream::from_start))
            continue;
        const int32_t length = int32_t(extent.length);
        buffer.resize(length + 1);
        int32_t got = 0;
        // A read may return fewer bytes than asked, so this loops until the record is complete. An
        // error or a zero-byte read ends it, and a short record is skipped.
        while (got < length) {
            int32_t done = 0;
            if (!in->read(buffer.data + got, length - got, done) || done <= 0)
                break;
            got += done;
        }
        if (got != length)
            continue;
        // The buffer has one byte beyond the record so the parser gets a terminated string.
        buffer.data[length] = '\0';
        epd_record record;
        if (!record.parse(buffer.data, buffer.data + length, nullptr))
            continue;
        string_builder text;
        // The number is the count of accepted records plus one, so a skipped record leaves no gap.
        text.appendf("#%d %s", m_positions.count + 1, record.id.c_str());
        if (!record.bm.is_empty())
            text.appendf(" (bm %s)", record.bm.c_str());
        if (!record.am.is_empty())
            text.appendf(" (am %s)", record.am.c_str());
        epd_row row;
        row.text = string::from_text_ref(text.view());
        m_rows.push(row);
        m_positions.push(record);
    }
    update_summary();
    return m_positions.count;
}

void epd_runner::set_verdict(int32_t index, const string& text, bool bold)
{
    m_rows[index].verdict = text;
    m_rows[index].bold = bold;
    row_changed(index);
}

bool epd_runner::start_run(const engine_entry* entry, text_ref engine_name, double time_per_position,
                           int32_t min_ply, bool serial)
{
    // Launching stops before the old runs are joined and handed over.
    m_running = false;
    update_summary();
    for (strong_ref<epd_run>& run : m_active)
        run->start_job.join();
    stop_all();
    // Only rows that have a verdict are cleared, so untouched rows raise no row_changed.
    for (int32_t i = 0; i < m_rows.count; ++i)
        if (!m_rows[i].verdict.is_empty() || m_rows[i].bold)
            set_verdict(i, string(), false);
    m_log_path = string();
    m_log_text = string();
    // With no entry the run is refused with a level-2 message and nothing is started.
    if (!entry) {
        string_builder text;
        text.appendf("engine not found: %.*s", int(engine_name.length), engine_name.text);
        user_message(2, text.view());
        return false;
    }
    // Every position asks the same budget: one that no empty scheduler can hold would
    // never start.
    engine_entry e = *entry;
    if (m_recent)
        apply_overrides(*m_recent, e);
    if (!m_scheduler || !m_scheduler->fits_limits(request_of(e))) {
        string_builder text;
        text.appendf("cannot run %s: it needs more than the scheduler limits", entry->name.c_str());
        log_printf_level(5, "%s", text.c_str());
        user_message(2, text.view());
        return false;
    }
    m_engine_name = string::from_text_ref(engine_name);
    // The entry is kept without overrides; launch() and the start job apply the current
    // recent_config overrides again to their own copies.
    m_engine = *entry;
    m_time_per_position = time_per_position;
    m_min_ply = min_ply;
    m_running = true;
    m_serial = serial;
    m_next = 0;
    m_total_time = 0;
    m_solved.exchange(0);
    m_finished.exchange(0);
    running_changed(true);
    update_summary();
    return true;
}

void epd_runner::stop()
{
    // Only launching stops; positions already running are still judged by update().
    m_running = false;
    update_summary();
}

void epd_runner::hand_over(epd_run& run)
{
    // Without an unloader nothing is handed over: the engine and the reservation stay with the
    // run.
    if (m_unloader) {
        m_unloader->unload(run.engine);
        m_unloader->release_task(run.reservation);
    }
}

void epd_runner::stop_all()
{
    for (strong_ref<epd_run>& run : m_active) {
        run->start_job.join();
        hand_over(*run);
    }
    // Emptying the list drops the strong references, so the weak ones held by handlers and queued
    // steps no longer lock.
    m_active.resize(0);
}

bool epd_runner::on_close()
{
    for (strong_ref<epd_run>& run : m_active)
        run->start_job.join();
    stop_all();
    return true;
}

void epd_runner::update()
{
    // Judging first frees budgets, so launch() can admit new positions in the same frame.
    judge_runs();
    launch();
}

void epd_runner::launch()
{
    // In serial mode a position starts only when no run is active.
    while (m_running && m_next < m_positions.count && !(m_serial && m_active.count > 0)) {
        engine_entry e = m_engine;
        if (m_recent)
            apply_overrides(*m_recent, e);
        const budget request = request_of(e);
        // Breaking rather than skipping keeps positions starting in file order. A refused request
        // is tried again at the next update().
        if (!m_scheduler->fits_limits(request))
            break;
        strong_ref<epd_run> run = make_ref<epd_run>();
        if (!run)
            break;
        run->index = m_next;
        strong_ref<budget_reservation> reservation = make_ref<budget_reservation>(request);
        // If admission fails, m_next is not advanced, so the same position is retried next frame.
        if (!reservation || !m_scheduler->admit(reservation.get()))
            break;
        run->reservation = strong_ref<scheduler_task>(reservation.get());
        ++m_next;
        // One adjudicator reference is added for each engine made with it.
        if (m_adjudicator)
            m_adjudicator->add_ref();
        run->engine = !player_factory.is_empty() ? player_factory(m_engine, m_adjudicator)
                                                 : create_engine_player(m_engine.protocol, m_adjudicator);
        weak_ref self(this);
        weak_ref weak_run(run.get());
        // The handler holds only weak references, so a report arriving after the runner or the run
        // is gone does nothing.
        if (run->engine)
            run->engine->info.bind_lambda([self, weak_run](const engine_info& report) {
                weak_ref view_copy = self, run_copy = weak_run;
                strong_ref<epd_runner> v = view_copy.lock_as<epd_runner>();
                strong_ref<epd_run> r = run_copy.lock_as<epd_run>();
                if (v && r)
                    v->on_info(*r, report);
            });
        char fen[128];
        *m_positions[run->index].position.get_fen(fen, false) = '\0';
        const string fen_text = string::from_cstr(fen);
        future_job::start(run->start_job, [self, weak_run, fen_text](job&) {
            weak_ref view_copy = self, run_copy = weak_run;
            strong_ref<epd_runner> v = view_copy.lock_as<epd_runner>();
            strong_ref<epd_run> r = run_copy.lock_as<epd_run>();
            if (!v || !r)
                return;
            engine_entry e = v->m_engine;
            double delay = 0, random_delay = 0;
            if (v->m_recent) {
                apply_overrides(*v->m_recent, e);
                delay = v->m_recent->run_epd_init_delay;
                random_delay = v->m_recent->run_epd_init_delay_random;
            }
            const int32_t timeout = v->load_timeout_ms;
            rng64 generator;
            // Each job takes the next counter value, so concurrent starts draw different random
            // delays.
            generator.seed(uint64_t(uint32_t(v->m_seed_counter.fetch_add(1) + 1)));
            // u lies in [0, 1) from the low 32 bits of the generator output.
            const float u = float(uint32_t(generator.next())) / 4294967296.0f;
            // Both delays are rounded to whole seconds before scaling. For example, delay 1.4 and
            // random 2.6 give d0 = 1000 ms and d1 = round(u × 3000), so 0 to 3000 ms.
            const int32_t d0 = round_half_away(delay) * 1000;
            const int32_t d1 = round_half_away(double(u) * round_half_away(random_delay) * 1000.0);
            strong_ref<engine_player> engine = r->engine;
            // The strong references are dropped before the blocking start, so the runner and the
            // run can be freed meanwhile; the engine is kept by its own reference.
            v = nullptr;
            r = nullptr;
            const bool ok = engine && engine->start(false, e, timeout) && engine->new_game(false) &&
                            engine->set_fen(fen_text.c_str());
            // An xboard engine gets an extra second after a successful start.
            if (ok && e.protocol == protocol_xboard)
                thread::sleep(1000);
            if (ok && d0 + d1 > 0)
                thread::sleep(uint32_t(d0 + d1));
            // The outcome goes back to the main thread, where it applies only if both the runner
            // and the run still exist.
            main_thread_post(main_thread_callable([self, weak_run, ok]() mutable {
                weak_ref view_copy = self, run_copy = weak_run;
                strong_ref<epd_runner> view = view_copy.lock_as<epd_runner>();
                strong_ref<epd_run> run = run_copy.lock_as<epd_run>();
                if (!view || !run)
                    return;
                if (ok)
                    view->begin_analysis(*run);
                else
                    view->on_start_failed(*run);
            }));
        }, nullptr, job_not_on_outside_thread);
        // The run becomes active at once, before its engine has started; it is judged only after
        // begin_analysis() or on_start_failed().
        m_active.push(run);
        update_summary();
    }
}

void epd_runner::begin_analysis(epd_run& run)
{
    if (!run.engine)
        return;
    // Started before the engine is told to analyse, so the first report already has
    // its start time.
    {
        rw_mutex::write_lock guard(run.lock);
        run.started = true;
        run.start_ticks = clock::ticks();
    }
    run.engine->start_analysis();
}

void epd_runner::on_start_failed(epd_run& run)
{
    string_builder text;
    text.appendf("failed to start engine %s", m_engine.name.c_str());
    user_message(2, text.view());
    rw_mutex::write_lock guard(run.lock);
    run.start_failed = true;
}

void epd_runner::on_info(epd_run& run, const engine_info& report)
{
    // Runs on an engine reader thread; every run field is changed under the write lock.
    rw_mutex::write_lock guard(run.lock);
    if (!run.started || run.solved || run.index < 0 || run.index >= m_positions.count)
        return;
    if (report.flags & info_depth)
        run.depth = report.depth > run.depth ? report.depth : run.depth;
    if (!(report.flags & info_pv) || report.pv_count < 1)
        return;
    run.last_move = move(report.pv_moves[0]);
    const bool ok = m_positions[run.index].is_solution(run.last_move);
    if (ok) {
        // The time is taken when a solution move first appears after a non-solution one; a
        // continuing solution keeps its first time.
        if (run.solution_time < 0) {
            double t = seconds_since(run.start_ticks, clock::ticks());
            run.solution_time = t < 0 ? 0 : t > m_time_per_position ? m_time_per_position : t;
            run.found_depth = run.depth;
        }
        if (run.found_depth == 0)
            run.found_depth = run.depth;
    } else {
        // A non-solution move clears the time, so a later solution is timed afresh; found_depth is
        // not reset.
        run.solution_time = -1.0;
    }
    // A solution at a shallower depth is timed but not yet counted. With minimum ply 4, a solution
    // at depth 2 becomes solved only at a report of depth 4 or more.
    if (ok && run.depth >= m_min_ply) {
        m_solved.fetch_add(1);
        run.solved = true;
    }
}

void epd_runner::judge_runs()
{
    const uint64_t now = clock::ticks();
    bool judged = false;
    for (int32_t i = 0; i < m_active.count;) {
        epd_run& run = *m_active[i];
        {
            rw_mutex::write_lock guard(run.lock);
            const epd_record& record = m_positions[run.index];
            char san[32] = "";
            if (run.start_failed) {
                set_verdict(run.index, string("failed: [engine start failed]"), true);
            } else {
                const double elapsed = seconds_since(run.start_ticks, now);
                // A run that has not started never times out.
                const bool timed_out = run.started && elapsed > m_time_per_position;
                // At timeout, a last move that is a solution counts even below the minimum ply.
                if (timed_out && !run.solved && run.last_move && record.is_solution(run.last_move)) {
                    m_solved.fetch_add(1);
                    run.solved = true;
                    if (run.solution_time < 0)
                        run.solution_time = elapsed > m_time_per_position ? m_time_per_position : elapsed;
                    if (run.found_depth == 0)
                        run.found_depth = run.depth;
                }
                if (run.last_move)
                    *record.position.move_to_san(san, run.last_move) = '\0';
                string_builder text;
                if (run.solved) {
                    m_total_time += run.solution_time;
                    // For example "D12 <move> 1.25s", where the time is the clamped solution time.
                    text.appendf("D%d %s %0.2lfs", run.found_depth, san, run.solution_time);
                    set_verdict(run.index, string::from_text_ref(text.view()), false);
                } else if (timed_out) {
                    if (run.last_move)
                        text.appendf("failed: D%d %s", run.depth, san);
                    else
                        text.appendf("failed: D%d [no move]", run.depth);
                    set_verdict(run.index, string::from_text_ref(text.view()), true);
                } else {
                    // A run still within its time stays active and is looked at again next frame.
                    ++i;
                    continue;
                }
            }
        }
        m_finished.fetch_add(1);
        judged = true;
        // The strong reference keeps the run alive while it is joined, handed over and removed.
        // The index is not advanced because removal shifts the next run into place.
        strong_ref<epd_run> keep = m_active[i];
        keep->start_job.join();
        hand_over(*keep);
        m_active.remove_at(i);
    }
    if (judged) {
        update_summary();
        // The log is written once, in the frame that judges the last position.
        if (m_finished.load() >= m_positions.count)
            write_log();
    }
}

void epd_runner::update_summary()
{
    const int32_t rows = m_rows.count;
    const int32_t solved = m_solved.load();
    // Divides by the row count, or by 1 when there is at most one row; 3 solved of 8 rows gives
    // 37.5%.
    const double percent = double(solved) * 100.0 / double(rows > 1 ? rows : 1);
    const double average = m_total_time / double(solved > 1 ? solved : 1);
    string_builder text;
    // With every position finished, including an empty suite, m_running is cleared and
    // running_changed(false) fires once.
    if (m_finished.load() < m_positions.count) {
        text.appendf("solved: %d/%d (%0.1lf%%) [tried %d, active %d] avg solution time: %0.02fs", solved, rows,
                     percent, m_next, m_active.count, average);
    } else {
        if (m_running) {
            m_running = false;
            running_changed(false);
        }
        text.appendf("solved: %d/%d (%0.1lf%%) [tried %d] avg solution time: %0.02fs", solved, rows, percent, m_next,
                     average);
    }
    m_summary = string::from_text_ref(text.view());
    summary_changed(text_ref::from_string(m_summary));
}

void epd_runner::write_log()
{
    path name(m_suite_name);
    // The log is named after the suite's base name without extension and the local time, inside
    // log_folder.
    name.replace_extension("");
    const path base = name.file_name();
    date_time now;
    now.now_local();
    string_builder file_name;
    file_name.appendf("%s/epd_%s_%04d_%02d_%02d_%02d_%02d_%02d.log", log_folder.c_str(), base.c_str(),
                      int(now.year), int(now.month), int(now.day), int(now.hour), int(now.minute), int(now.second));
    // Overrides are applied to a copy so the log shows the Hash and Threads that were actually
    // used.
    engine_entry e = m_engine;
    if (m_recent)
        apply_overrides(*m_recent, e);
    string_builder text;
    text.appendf("analyzing %s\n", m_suite_name.c_str());
    text.appendf("engine: %s\n", m_engine_name.c_str());
    text.appendf("    Hash: %d\n", e.hash_mb());
    text.appendf("    Threads: %d\n", e.threads());
    text.appendf("minimum ply: %d\n", m_min_ply);
    text.appendf("time per position: %0.2lfs\n\n", m_time_per_position);
    if (m_recent && m_recent->run_epd_init_delay != 0)
        text.appendf("init delay: %0.2lfs\n\n", m_recent->run_epd_init_delay);
    for (const epd_row& row : m_rows) {
        text.append(row.text);
        // Row texts are padded to 60 characters, then two spaces, before the verdict.
        for (int32_t n = row.text.length(); n < 60; ++n)
            text.append_cstr(" ");
        text.append_cstr("  ");
        text.append(row.verdict);
        text.append_cstr("\n");
    }
    text.append_cstr("\n");
    text.append(m_summary);
    text.append_cstr("\n");
    m_log_text = string::from_text_ref(text.view());
    m_log_path = string::from_text_ref(file_name.view());

    strong_ref<file> out = make_ref<file>();
    const int32_t length = m_log_text.length();
    // Any failure to open, write in full or close becomes one message. log_written fires either
    // way with the outcome.
    bool ok = out && out->open_replace(m_log_path, file_share_read);
    int32_t done = 0;
    ok = ok && out->write(m_log_text.c_str(), length, done) && done == length;
    if (out && !out->close())
        ok = false;
    if (!ok) {
        string_builder message;
        message.appendf("failed to write %s", m_log_path.c_str());
        log_printf_level(5, "%s", message.c_str());
        user_message(2, message.view());
    }
    log_written(text_ref::from_string(m_log_path), ok);
}

}  // namespace orvane
