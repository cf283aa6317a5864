/*
 * Implements the engine player's shared machinery. It starts and tears down the engine process,
 * binding its events to the player, and sends lines through a send lock that a final quit closes
 * for good. The entry, id, capabilities and score each sit behind their own lock. It also reports
 * log lines as engine_info records, orders move reports between players sharing a best-move lock,
 * plays moves from an engine-side polyglot book and keeps the game clock in step with accepted
 * moves. The record's write lock is always taken before the clock lock.
 */
#include "engines/engine_player.h"

#include "chess/polyglot_book.h"
#include "engines/adjudicator.h"
#include "engines/engine_process.h"
#include "framework/core/clock.h"
#include "framework/core/heap.h"
#include "framework/core/logger.h"
#include "framework/core/main_thread_queue.h"
#include "framework/core/mutex.h"
#include "framework/core/string_builder.h"
#include "framework/io/file_system.h"
#include "framework/io/path.h"

#include <new>

namespace orvane {

using namespace tessel;

namespace {

// Search ids are process-wide: the first search of a run gets 2.
std::atomic<int64_t> g_search_counter{1};

// Processes are built with placement new in mem_alloc memory, so teardown runs the destructor and
// frees the block by hand; null is ignored.
void delete_engine_process(engine_process* p)
{
    if (!p)
        return;
    p->~engine_process();
    mem_free(p);
}

// True only for a JSON boolean false; a missing value or any other type does not count as false.
bool is_bool_false(const json_value* v) { return v && v->type == json_bool && !v->boolean; }

}  // namespace

// The best-move lock starts as the player's own; move_report_scope orders only players whose
// pointers are equal.
engine_player::engine_player(adjudicator* rules) : record(rules), m_bestmove_lock(&m_own_bestmove_lock)
{
    m_standard_start.set_start_position();
    // The report-done event is signalled right after creation, so a waiter is not blocked by a
    // player with no report under way.
    if (m_report_done.create(false))
        m_report_done.signal();
}

namespace {

// The players with a move report under way, of every game.
mutex g_reports_lock;
// Entries are raw pointers; a waiter takes a reference only through try_add_ref, so a player whose
// count cannot be raised is skipped.
array<engine_player*> g_reports;

}  // namespace

// Waits, up to milliseconds in total, for other players sharing this best-move lock to finish
// their reports, then registers this player. The caller holds the best-move lock, which is
// released during each wait and retaken before scanning again. Once the time is spent, the player
// registers even if another report is still under way.
engine_player::move_report_scope::move_report_scope(engine_player& player, uint32_t milliseconds)
    : m_player(player)
{
    stopwatch waited;
    waited.start();
    for (;;) {
        strong_ref<engine_player> earlier;
        uint32_t spent;
        {
            mutex::lock guard(g_reports_lock);
            for (engine_player* other : g_reports)
                if (other != &m_player && other->m_bestmove_lock == m_player.m_bestmove_lock &&
                    ref_counted::try_add_ref(other)) {
                    // adopt takes over the reference try_add_ref added, keeping the earlier player
                    // alive after the list lock is dropped.
                    earlier = strong_ref<engine_player>::adopt(other);
                    break;
                }
            spent = waited.elapsed();
            if (!earlier || spent >= milliseconds) {
                // The event is reset before the player becomes visible in the list, so a later
                // waiter finds it unsignalled until this scope ends.
                m_player.m_report_done.reset();
                g_reports.push(&m_player);
                return;
            }
        }
        // The wait runs outside the list lock and without the best-move lock, so the earlier
        // reporter can take that lock and finish.
        m_player.bestmove_lock().unlock();
        earlier->m_report_done.wait(milliseconds - spent);
        m_player.bestmove_lock().lock();
    }
}

// Unregisters first and then signals, waking any player waiting on this report.
engine_player::move_report_scope::~move_report_scope()
{
    {
        mutex::lock guard(g_reports_lock);
        for (int32_t i = 0; i < g_reports.count; ++i)
            if (g_reports[i] == &m_player) {
                g_reports.remove_swap(i);
                break;
            }
    }
    m_player.m_report_done.signal();
}

// Sends quit as the last input when a process exists, then marks quitting so later output and the
// exit event are ignored, then frees the process and drops the book.
engine_player::~engine_player()
{
    const text_ref quit = text_ref::literal("quit");
    if (m_process.load())
        send_last(&quit, 1);
    m_quitting.store(1);
    delete_process();
    rw_mutex::write_lock guard(m_book_lock);
    m_own_book.reset();
}

bool engine_player::process_running() const
{
    engine_process* p = m_process.load();
    return p && p->is_running();
}

int64_t engine_player::process_memory() const
{
    engine_process* p = m_process.load();
    return p ? p->memory_use() : -1;
}

uint32_t engine_player::caps()
{
    rw_mutex::read_lock guard(m_caps_lock);
    return m_caps;
}

// Bits only accumulate until clear_caps empties them on a new start or a close.
void engine_player::set_caps(uint32_t bits)
{
    rw_mutex::write_lock guard(m_caps_lock);
    m_caps |= bits;
}

void engine_player::clear_caps()
{
    rw_mutex::write_lock guard(m_caps_lock);
    m_caps = 0;
}

engine_entry engine_player::get_entry()
{
    rw_mutex::read_lock guard(m_entry_lock);
    return m_entry;
}

engine_id engine_player::get_id()
{
    rw_mutex::read_lock guard(m_id_lock);
    return m_id;
}

int32_t engine_player::threads_option()
{
    rw_mutex::read_lock guard(m_entry_lock);
    return m_entry.threads();
}

int32_t engine_player::hash_option()
{
    rw_mutex::read_lock guard(m_entry_lock);
    return m_entry.hash_mb();
}

bool engine_player::uses_gpu()
{
    rw_mutex::read_lock guard(m_entry_lock);
    return m_entry.gpu;
}

void engine_player::set_entry_options(const engine_entry& entry)
{
    rw_mutex::write_lock guard(m_entry_lock);
    m_entry.options = entry.options;
}

// Finds the option whose alias equals name and returns its string name member, or its key when it
// has none. With no match, or when options is not an object, name itself comes back.
string engine_player::resolve_option_alias(text_ref name)
{
    rw_mutex::read_lock guard(m_entry_lock);
    const json_value& options = m_entry.options;
    if (options.type == json_object)
        for (const json_member& m : options.members.entries) {
            const json_value* alias = m.value.member(text_ref::literal("alias"));
            if (alias && alias->type == json_string && alias->text.equals_text_ref(name)) {
                const json_value* own = m.value.member(text_ref::literal("name"));
                return own && own->type == json_string ? own->text : m.key;
            }
        }
    return string::from_text_ref(name);
}

// The entry is copied under its lock; the id is then reset to the entry's name with no author.
void engine_player::take_entry(const engine_entry& entry)
{
    {
        rw_mutex::write_lock guard(m_entry_lock);
        m_entry = entry;
    }
    set_id(&entry.name, nullptr);
}

void engine_player::set_id(const string* name, const string* author)
{
    rw_mutex::write_lock guard(m_id_lock);
    m_id.name = name ? *name : string();
    m_id.author = author ? *author : string();
}

// Counts every attempt, even a failing one. The read lock lets sends run side by side while
// excluding send_last; the send fails once the last input is sent or when there is no process.
bool engine_player::send(text_ref line)
{
    m_commands_sent.fetch_add(1);
    rw_mutex::read_lock guard(m_send_lock);
    engine_process* p = m_process.load();
    return !m_input_done && p && p->write_line(line);
}

bool engine_player::send_lines(const text_ref* lines, int32_t count)
{
    m_commands_sent.fetch_add(1);
    rw_mutex::read_lock guard(m_send_lock);
    engine_process* p = m_process.load();
    return !m_input_done && p && p->write_lines(lines, count);
}

// Writes once and closes input: the write lock waits for sends under way, and later calls return
// true without writing.
bool engine_player::send_last(const text_ref* lines, int32_t count)
{
    m_commands_sent.fetch_add(1);
    rw_mutex::write_lock guard(m_send_lock);
    if (m_input_done)
        return true;
    m_input_done = true;
    engine_process* p = m_process.load();
    return p && p->write_lines(lines, count);
}

bool engine_player::send_text(const char* line) { return send(text_ref::from_chars(line, -1)); }

// The compare-and-swap lets only one racing caller move the state to off, so disconnected fires
// once; the result is false when the state is already off.
bool engine_player::disconnect()
{
    int32_t s = m_state.load();
    do {
        if (s == state_off)
            return false;
    } while (!m_state.compare_exchange_weak(s, state_off));
    disconnected();
    return true;
}

// Returns the previous id; the new one is the shared counter's old value plus one, so ids increase
// across all players. The first-info flag marks the next report as the first of this search.
int64_t engine_player::begin_search()
{
    const int64_t id = g_search_counter.fetch_add(1) + 1;
    const int64_t previous = m_search_id.exchange(id);
    m_first_info.store(1);
    return previous;
}

// The board is copied before the attempt, so an illegal move's coordinate text is written from the
// position it was tried in; take_engine_move calls this under the record's write lock.
bool engine_player::apply_gui_move(int32_t m, move_score score)
{
    const board before = record.current_board();
    if (record.play_move(move(m), score))
        return true;
    char text[16];
    *before.move_to_coord(text, move(m)) = '\0';
    string_builder message;
    message.appendf("got illegal move from GUI: %s", text);
    log(message.view(), true);
    illegal_move(text_ref::from_chars(text, -1));
    return false;
}

// engine_info holds 500 move codes and 2000 text bytes and is built in heap memory; a failed
// allocation drops the line.
void engine_player::log(text_ref text, bool error)
{
    engine_info* report = static_cast<engine_info*>(mem_alloc(sizeof(engine_info)));
    if (!report)
        return;
    new (report) engine_info();
    report->search_id = m_search_id.load();
    report->time_stamp = int32_t(clock::elapsed_ms());
    report->multipv = 0;
    report->text = string::from_text_ref(text);
    report->flags = info_string | info_log | (error ? uint32_t(info_error) : 0u);
    info(*report);
    report->~engine_info();
    mem_free(report);
}

void engine_player::log_id()
{
    const engine_id id = get_id();
    string_builder text;
    text.append(id.name);
    if (!id.author.is_empty()) {
        text.append_cstr(" by ");
        text.append(id.author);
    }
    log(text.view(), false);
}

// Unbinds the exit event under the process's exit lock and the disconnected event under the event
// lock, so neither reaches this player afterwards.
void engine_player::detach_events()
{
    if (engine_process* p = m_process.load()) {
        rw_mutex::write_lock guard(p->exit_lock);
        p->exited.reset();
    }
    rw_mutex::write_lock guard(m_event_lock);
    disconnected.reset();
}

void engine_player::delete_process() { delete_engine_process(m_process.exchange(nullptr)); }

// Kills the process, then frees it; with no process this only clears the pointer.
void engine_player::kill_process()
{
    if (engine_process* p = m_process.load())
        p->kill();
    delete_process();
}

void engine_player::quit_and_delete_process()
{
    const text_ref quit = text_ref::literal("quit");
    if (m_process.load())
        send_last(&quit, 1);
    m_quitting.store(1);
    delete_process();
}

// Waits up to timeout_ms for the process to end and kills it if it has not. Returns whether it
// ended by itself; no process counts as closed.
bool engine_player::close(int32_t timeout_ms)
{
    engine_process* p = m_process.load();
    if (!p)
        return true;
    const bool ended = p->wait_exit(timeout_ms);
    if (!ended)
        p->kill();
    delete_process();
    clear_caps();
    return ended;
}

// The old process is freed and the send gate reopened before the new one is published in
// m_process. Every handler is bound before start, so the first lines and an early exit reach the
// player.
bool engine_player::start_process()
{
    delete_process();
    clear_caps();
    m_quitting.store(0);
    {
        rw_mutex::write_lock guard(m_send_lock);
        m_input_done = false;
    }
    engine_entry entry = get_entry();
    void* memory = mem_alloc(sizeof(engine_process));
    if (!memory)
        return false;
    engine_process* p = new (memory) engine_process(entry.crlf);
    p->pipe_error.bind_method<&engine_player::on_pipe_error>(this);
    p->exited.bind_method<&engine_player::on_process_exit>(this);
    // Reads are stamped from the think clock's source, so a line's read ticks can stop that clock
    // at the moment of reading.
    p->set_read_clock(&m_think_clock);
    // Standard-error lines take the read stamp of pipe 1, standard-output lines that of pipe 0.
    p->line_received.bind_lambda([this, p](text_ref line, bool from_stderr) {
        on_process_line(line, from_stderr, p->read_ticks(from_stderr ? 1 : 0));
    });
    p->line_sent.bind_lambda([this](text_ref line) { line_sent(line); });
    p->line_truncated.bind_method<&engine_player::on_line_truncated>(this);
    m_process_ended.store(0);
    m_start_error.release();
    {
        rw_mutex::write_lock guard(m_start_lines_lock);
        m_start_line_next = 0;
        m_start_line_kept = 0;
    }
    m_process.store(p);
    if (p->start(entry.command, entry.working_folder, entry.arguments))
        return true;
    string program, folder;
    engine_process::resolve(entry.command, entry.working_folder, program, folder);
    string_builder reason;
    // The reason tells a missing program or a folder apart from a program that exists but did not
    // run.
    if (!file_exists(program) || is_directory(program))
        reason.appendf("cannot find the program %s", program.c_str());
    else
        reason.appendf("cannot run the program %s", program.c_str());
    fail_start(reason.view());
    return false;
}

array<string> engine_player::start_lines()
{
    rw_mutex::read_lock guard(m_start_lines_lock);
    array<string> out;
    // Reads the ring oldest first: if start_line_count were 8, with next 3 and kept 8, the slots
    // come back as 3 to 7, then 0 to 2.
    for (int32_t i = 0; i < m_start_line_kept; ++i)
        out.push(m_start_lines[(m_start_line_next - m_start_line_kept + i + start_line_count) % start_line_count]);
    return out;
}

void engine_player::fail_start(text_ref reason)
{
    m_start_error = string::from_text_ref(reason);
    log(reason, true);
}

void engine_player::fail_start_unsent(const char* answer)
{
    // Gives the process up to 2 seconds to exit, so the reason can name its exit code instead of a
    // timeout.
    if (engine_process* p = m_process.load())
        p->wait_exit(2000);
    fail_start_waiting(answer, 0);
}

void engine_player::fail_start_waiting(const char* answer, int32_t waited_ms)
{
    string_builder reason;
    engine_process* p = m_process.load();
    // Either the exit flag or a stopped process picks the exit-code wording; -1 is shown when
    // there is no process.
    if (has_process_ended() || (p && !p->is_running()))
        reason.appendf("the program ended with exit code %d before \"%s\"", p ? p->exit_code() : -1, answer);
    else
        reason.appendf("no \"%s\" within %d msec", answer, waited_ms);
    fail_start(reason.view());
}

void engine_player::on_process_line(text_ref line, bool from_stderr, uint64_t read_ticks)
{
    // Output after quit is dropped, including the line_received event.
    if (m_quitting.load())
        return;
    // Only the start's lines are kept: the cost stays off a running engine's output.
    if (m_state.load() == state_starting) {
        string_builder kept;
        if (from_stderr)
            kept.append_cstr("! ");
        int32_t n = line.length;
        // Long lines are cut at start_line_bytes and moved back over UTF-8 continuation bytes: if
        // the first dropped byte continues a character, that character is dropped whole.
        if (n > start_line_bytes) {
            n = start_line_bytes;
            while (n > 0 && (uint8_t(line.text[n]) & 0xC0) == 0x80)
                --n;
        }
        kept.append_bytes(line.text, n);
        rw_mutex::write_lock guard(m_start_lines_lock);
        m_start_lines[m_start_line_next] = string::from_text_ref(kept.view());
        // The index wraps, so the oldest line is overwritten once the ring is full.
        m_start_line_next = (m_start_line_next + 1) % start_line_count;
        if (m_start_line_kept < start_line_count)
            ++m_start_line_kept;
    }
    // Observers get the raw line before the protocol handler parses it.
    line_received(line, from_stderr);
    handle_line(line, from_stderr, read_ticks);
}

// The ended flag and the process_ended event are set on every exit; disconnected and the log line
// are skipped while quitting, so a requested quit raises no disconnected event.
void engine_player::on_process_exit()
{
    m_process_ended.store(1);
    process_ended();
    if (m_quitting.load())
        return;
    {
        rw_mutex::read_lock guard(m_event_lock);
        disconnected();
    }
    log(text_ref::literal("engine process finished"), false);
}

void engine_player::on_pipe_error(int pipe)
{
    pipe_error(pipe);
    log(text_ref::literal("engine process pipe error!"), true);
    // The level-5 log names the pipe: 0 is standard output, any other value standard error.
    log_printf_level(5, "engine process pipe error!: %s", pipe == 0 ? "stdout" : "stderr");
}

void engine_player::on_line_truncated(int pipe) { log(text_ref::literal("engine line truncated"), true); }

// Opens the entry's forced polyglot book unless none is set, OwnBook is false or the name lacks
// .bin. On success, the stored entry's boolean OwnBook option is set to false.
void engine_player::open_own_book(const engine_entry& entry)
{
    rw_mutex::write_lock guard(m_book_lock);
    if (entry.force_own_book.is_empty())
        return;
    if (is_bool_false(entry.option_value(text_ref::literal("OwnBook"))))
        return;
    if (!entry.force_own_book.view().ends_with_nocase(text_ref::literal(".bin"))) {
        log_printf_level(4, "(%s): not a polyglot book filename: %s", entry.name.c_str(),
                         entry.force_own_book.c_str());
        return;
    }
    path file(entry.force_own_book);
    // A relative book path is resolved against the current directory at the time of opening.
    if (file.is_relative())
        file.make_absolute(get_current_directory());
    strong_ref<polyglot_book> book = make_ref<polyglot_book>();
    // A failed open leaves no book and marks book play inactive.
    if (!book || !book->open(file.c_str(), 0, entry.force_own_book_randomness)) {
        m_own_book.reset();
        m_own_book_active.store(0);
        log_printf_level(4, "(%s): failed to open polyglot book %s", entry.name.c_str(),
                         entry.force_own_book.c_str());
        return;
    }
    m_own_book = strong_ref<opening_source>(book.get());
    m_own_book_active.store(1);
    // The entry lock is taken while the book lock is still held.
    rw_mutex::write_lock entry_guard(m_entry_lock);
    json_value* own = m_entry.find_option(text_ref::literal("OwnBook"));
    if (own && own->type == json_object) {
        const json_value* type = own->member(text_ref::literal("type"));
        const json_value* value = own->member(text_ref::literal("value"));
        // The option counts as boolean when its value is a JSON boolean or its type is check.
        const bool is_bool = (value && value->type == json_bool) ||
                             (type && type->type == json_string && type->text.equals_cstr("check"));
        if (is_bool)
            own->set(string("value"), json_value::from_bool(false));
    }
}

int32_t engine_player::own_book_move()
{
    // The atomic flag skips both locks once book play has ended.
    if (!m_own_book_active.load())
        return 0;
    board position;
    {
        rw_mutex::read_lock guard(record.lock);
        position = record.current_board();
    }
    book_pick pick;
    {
        rw_mutex::read_lock guard(m_book_lock);
        if (!m_own_book)
            return 0;
        pick = m_own_book->pick_move(position);
    }
    // The first position without a book move ends book play: the book is dropped and not consulted
    // again until it is reopened.
    if (!pick.found) {
        m_own_book_active.store(0);
        rw_mutex::write_lock guard(m_book_lock);
        m_own_book.reset();
        return 0;
    }
    return int32_t(pick.move_code);
}

bool engine_player::post_own_book_move()
{
    const int32_t book = own_book_move();
    if (!book)
        return false;
    board position;
    {
        rw_mutex::read_lock guard(record.lock);
        position = record.current_board();
    }
    // The think clock starts here, before the move is handed to the main thread.
    start_clock();
    // The weak reference lets the posted task skip the move if the player is gone by then; the
    // captured board keeps the move tied to the position it was picked in.
    weak_ref self(this);
    const move m = move(book);
    main_thread_post([self, position, m]() mutable {
        if (strong_ref<engine_player> player = self.lock_as<engine_player>())
            player->play_book_move(position, m);
    });
    return true;
}

void engine_player::set_last_score(move_score score)
{
    rw_mutex::write_lock guard(m_score_lock);
    m_last_score = score;
}

move_score engine_player::last_score()
{
    rw_mutex::read_lock guard(m_score_lock);
    return m_last_score;
}

// Plies are read before anything changes, and the clock is charged before the record's write lock,
// which then covers both the move and the ply count. forfeit reports an overstep, but the move is
// still applied.
move_score engine_player::take_engine_move(int32_t m, engine_state at_report, bool& forfeit)
{
    const move_score score = last_score();
    // Read first, because own_move_plies depends on moves_to_go, which count_moves changes.
    const int32_t plies = game_clock().own_move_plies();
    forfeit = charge_clock(at_report);
    rw_mutex::write_lock guard(record.lock);
    apply_gui_move(m, score);
    count_moves(plies);
    return score;
}

bool engine_player::analysis_at_leaf()
{
    bool leaf;
    {
        rw_mutex::read_lock guard(record.lock);
        leaf = record.no_legal_moves();
    }
    if (leaf)
        log(text_ref::literal("cannot start analysis: leaf position"), false);
    return leaf;
}

void engine_player::set_time_limits(const time_limits& limits)
{
    bool black;
    {
        rw_mutex::read_lock guard(record.lock);
        black = record.black_to_move();
    }
    double odds;
    {
        rw_mutex::read_lock guard(m_entry_lock);
        odds = m_entry.time_odds;
    }
    m_clock.set_limits(limits, black, odds);
}

void engine_player::set_opponent_clock(double remaining, double increment)
{
    m_clock.set_opponent(remaining, increment);
}

bool engine_player::charge_clock(engine_state at_report)
{
    // Only a search reported while thinking is charged; a report in any other state charges
    // nothing.
    if (at_report != state_thinking)
        return false;
    return m_clock.charge(think_time());
}

void engine_player::count_moves(int32_t plies)
{
    // The clock lock stays held while time_limits_changed runs, as count_moves_locked requires.
    rw_mutex::write_lock guard(m_clock.lock);
    if (m_clock.count_moves_locked(plies))
        time_limits_changed();
}

void engine_player::check_time_forfeit(double slack)
{
    // Only a running search can forfeit; slack loosens the test beyond the margin.
    if (state() != state_thinking)
        return;
    if (m_clock.overstepped(think_time(), slack))
        time_forfeit();
}

}  // namespace orvane
