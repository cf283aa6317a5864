/*
 * Plays a UCI engine. start launches the program, sends "uci" and waits for uciok, then sends the
 * stored options that differ from their defaults and the init strings, and ends with
 * isready/readyok. handle_line routes stdout lines by state: during start-up, id and option lines
 * are parsed, and afterwards bestmove, readyok and info lines are handled. A search writes a
 * position line only when m_position_dirty is set, then a go line built from the game clock.
 * stop_search sends "stop" and waits on the bestmove or ponder event that on_bestmove signals.
 * m_go_lock keeps the pondering state and its commands consistent between send_go, stop_search and
 * opponent_moved.
 */
#include "engines/uci_engine.h"

#include "engines/engine_process.h"
#include "engines/protocol_numbers.h"
#include "engines/token_reader.h"
#include "framework/core/clock.h"
#include "framework/core/logger.h"
#include "framework/core/main_thread_queue.h"
#include "framework/core/string_builder.h"
#include "framework/core/text_encoding.h"

#include <cmath>
#include <cstring>

namespace orvane {

using namespace tessel;

namespace {

// A mate in n is stored as mate_base + n, and a mated-in-n report (negative n) as -mate_base - n.
// Mate 3 gives 1000000003 and mate -3 gives -999999997.
constexpr int32_t mate_base = 1000000000;

// Rounds half away from zero: 61.2 s gives 61200 ms and 0.0005 s gives 1 ms.
int64_t to_ms(double seconds) { return round_half_away(seconds * 1000.0); }

bool is_trim_byte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\b'; }

// The rest of an id line: UTF-8 kept, any other byte read as ISO 8859-1, trimmed.
string id_text(const char* begin, const char* end)
{
    while (begin < end && is_trim_byte(*begin))
        ++begin;
    while (end > begin && is_trim_byte(end[-1]))
        --end;
    string_builder out;
    const char* p = begin;
    // A negative decode result ends the text at that byte and drops the rest of the line.
    while (p < end) {
        const int32_t c = utf8_decode_or_latin1(p, end);
        if (c < 0)
            break;
        out.append_char(c);
    }
    return string::from_text_ref(out.view());
}

// The next blank-delimited token at *cursor: [start, end), cursor after it.
bool next_token(const char** cursor, const char** start, const char** end)
{
    skip_spaces(cursor);
    const char* p = *cursor;
    // A line that is empty or only blanks returns false and leaves start and end unset.
    if (*p == '\0')
        return false;
    *start = p;
    // A token ends at any byte from 0 to 32, so tabs and control bytes separate tokens; bytes 128
    // and up belong to the token.
    while (uint8_t(*p) > 32)
        ++p;
    *end = p;
    *cursor = p;
    return true;
}

bool token_is(const char* start, const char* end, const char* word)
{
    const size_t n = std::strlen(word);
    // Lengths must match, so "info" does not match a token "infos".
    return size_t(end - start) == n && std::memcmp(start, word, n) == 0;
}

// Folds ASCII letters only; both strings must end together, so "True" matches "true" but "truex"
// does not.
bool equals_nocase(const string& a, const char* b)
{
    const char* p = a.c_str();
    for (; *p && *b; ++p, ++b) {
        char x = *p, y = *b;
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return *p == *b;
}

// Used for option values: cuts every byte up to 32 from both ends, keeping inner blanks such as
// those in "Clear Hash".
string trimmed(const char* begin, const char* end)
{
    while (begin < end && uint8_t(*begin) <= 32)
        ++begin;
    while (end > begin && uint8_t(end[-1]) <= 32)
        --end;
    return string::from_chars(begin, int32_t(end - begin));
}

}  // namespace

// Writes a value as UCI text. Booleans become true or false and numbers are rounded half away from
// zero (3.5 gives 4, -2.5 gives -3). Any other type returns false, and callers then skip the
// option or refuse it.
bool append_option_value(string_builder& out, const json_value& value)
{
    switch (value.type) {
    case json_bool:
        out.append_cstr(value.boolean ? "true" : "false");
        return true;
    case json_number:
        out.appendf("%I64d", round_half_away(value.number));
        return true;
    case json_string:
        out.append(value.text);
        return true;
    default:
        return false;
    }
}

// One "option" declaration cut at its keywords.
struct uci_engine::option_line {
    string name, type, default_text, min_text, max_text;
    array<string> vars;
};

// The four events pair with the waits in start, wait_ready and stop_search, each of which resets
// its event before sending the command it waits on.
uci_engine::uci_engine(adjudicator* rules) : engine_player(rules)
{
    m_uciok.create(true);
    m_bestmove.create(true);
    m_ponder_bestmove.create(true);
    m_readyok.create(true);
}

uci_engine::~uci_engine() { quit_and_delete_process(); }

// --- set-up --------------------------------------------------------------------

bool uci_engine::start(bool probe_only, const engine_entry& entry, int32_t timeout_ms)
{
    // Drops any earlier program, so start can be called again on the same player.
    delete_process();
    take_entry(entry);
    open_own_book(entry);
    m_timeout_ms = timeout_ms;
    stopwatch total;
    total.start();
    clear_caps();
    // The id is cleared and then set to the entry's name; a later "id name" line replaces it.
    set_id(nullptr, nullptr);
    m_uciok.reset();
    set_id(&entry.name, nullptr);
    // -1 matches neither 0 nor 1, so the first set_fen always sends UCI_Chess960 when the engine
    // has that option.
    m_chess960_sent.store(-1);

    set_state(state_starting);
    stopwatch handshake;
    handshake.start();
    bool ok = start_process() && send(text_ref::literal("uci"));
    // start_process may have set its own error; the generic message is used only when it did not.
    if (!ok && m_start_error.is_empty())
        fail_start_unsent("uciok");
    int32_t first_wait = 0;
    if (ok) {
        // The uciok wait gets what is left of the time-out after the launch, but never less than
        // min_wait_ms.
        first_wait = timeout_ms - int32_t(handshake.elapsed());
        if (first_wait < min_wait_ms)
            first_wait = min_wait_ms;
        // The program's end wakes this wait too: a program that exits at start is
        // reported at once, not after the whole time-out.
        ok = m_uciok.wait(uint32_t(first_wait)) && state() != state_off && !has_process_ended();
        if (!ok)
            fail_start_waiting("uciok", first_wait);
        // Restarted so that the readyok wait below is charged for the time spent sending options.
        handshake.start();
    }
    // A probe ends once the option records are collected: no options or init strings are sent and
    // readyok is not awaited.
    if (ok && probe_only)
        return true;
    if (ok) {
        const engine_entry copy = get_entry();
        // Only options whose value is set and differs from the default are sent. The record's own
        // name is preferred over its key, and values that append_option_value cannot write are
        // skipped.
        if (copy.options.type == json_object)
            for (const json_member& m : copy.options.members.entries) {
                const json_value* value = m.value.member(text_ref::literal("value"));
                if (!value || value->is_unset())
                    continue;
                const json_value* def = m.value.member(text_ref::literal("default"));
                if (def && def->equals(*value))
                    continue;
                const json_value* own_name = m.value.member(text_ref::literal("name"));
                string_builder line;
                line.append_cstr("setoption name ");
                line.append(own_name && own_name->type == json_string ? own_name->text : m.key);
                line.append_cstr(" value ");
                if (!append_option_value(line, *value))
                    continue;
                send(line.view());
            }
        // Init strings go out verbatim after the options, and any failed send fails the start.
        for (const string& init : entry.init_strings)
            if (!send(init.view())) {
                ok = false;
                break;
            }
    }
    if (ok) {
        // Example: a 10000 ms time-out with the launch taking 200 ms gives first_wait 9800. If the
        // options then take 50 ms, readyok gets 9750 ms.
        int32_t wait = first_wait - int32_t(handshake.elapsed());
        if (wait < min_wait_ms)
            wait = min_wait_ms;
        ok = wait_ready(wait) && state() != state_off;
        if (!ok && m_start_error.is_empty())
            fail_start_waiting("readyok", wait);
    }
    // Every failure path ends here: the program is deleted and m_start_error holds the reason.
    if (!ok) {
        delete_process();
        return false;
    }
    string_builder message;
    message.appendf("engine init (%s) took %d msec", entry.name.c_str(), int32_t(total.elapsed()));
    log(message.view(), false);
    return true;
}

bool uci_engine::wait_ready(int32_t milliseconds)
{
    // Resetting before "isready" means a readyok left from an earlier exchange cannot satisfy this
    // wait.
    m_readyok.reset();
    if (has_process_ended() || !send(text_ref::literal("isready")))
        return false;
    // process_ended also signals the event, so the end check keeps a dead program from passing as
    // ready.
    return m_readyok.wait(uint32_t(milliseconds < 0 ? 0 : milliseconds)) && !has_process_ended();
}

// Wakes any uciok or readyok wait at once, so the waiter sees the ended process instead of sitting
// out its time-out.
void uci_engine::process_ended()
{
    m_uciok.signal();
    m_readyok.signal();
}

bool uci_engine::has_option(const char* name)
{
    const engine_entry entry = get_entry();
    return entry.options.type == json_object && entry.options.member(text_ref::from_chars(name, -1)) != nullptr;
}

void uci_engine::on_handshake_line(const char* line)
{
    const char* cursor = line;
    const char *start, *end;
    if (!next_token(&cursor, &start, &end))
        return;
    // The state changes before the signal, so start sees ready when it wakes.
    if (token_is(start, end, "uciok")) {
        set_state(state_ready);
        m_uciok.signal();
        log_id();
        return;
    }
    if (token_is(start, end, "id")) {
        if (!next_token(&cursor, &start, &end))
            return;
        const bool is_name = token_is(start, end, "name");
        // Other id lines are ignored.
        if (!is_name && !token_is(start, end, "author"))
            return;
        // The text is the rest of the line after "name" or "author", blanks included.
        const string text = id_text(cursor, cursor + std::strlen(cursor));
        engine_id id = get_id();
        if (is_name)
            id.name = text;
        else
            id.author = text;
        set_id(&id.name, &id.author);
        return;
    }
    if (!token_is(start, end, "option"))
        return;
    // Keywords are found wherever they stand as whole tokens; a value runs to the
    // blank before the next keyword.
    static const char* const keywords[] = {"name", "type", "default", "min", "max", "var"};
    option_line option;
    int kind = -1;
    const char* value_start = nullptr;
    // Stores the text collected since the previous keyword. Empty values are dropped, a repeated
    // keyword overwrites the earlier one, and each var is appended.
    auto finish = [&](const char* value_end) {
        if (kind < 0)
            return;
        string value = trimmed(value_start, value_end);
        if (value.is_empty())
            return;
        switch (kind) {
        case 0: option.name = value; break;
        case 1: option.type = value; break;
        case 2: option.default_text = value; break;
        case 3: option.min_text = value; break;
        case 4: option.max_text = value; break;
        default: option.vars.push(value); break;
        }
    };
    while (next_token(&cursor, &start, &end)) {
        int found = -1;
        // Any token equal to a keyword counts as a keyword, even inside a name, so such a name is
        // cut there.
        for (int k = 0; k < 6; ++k)
            if (token_is(start, end, keywords[k]))
                found = k;
        if (found < 0)
            continue;
        // The previous value ends where this keyword begins.
        finish(start);
        kind = found;
        value_start = end;
    }
    // The last value runs to the end of the line.
    finish(cursor);
    store_option(option);
    // Sets caps_ponder whenever the name is Ponder, even if store_option rejected the record for
    // lacking a type.
    if (option.name.equals_cstr("Ponder"))
        set_caps(caps_ponder);
}

void uci_engine::store_option(const option_line& option)
{
    // A record needs both a name and a type; anything else is dropped silently.
    if (option.name.is_empty() || option.type.is_empty())
        return;
    engine_entry entry = get_entry();
    json_value& options = entry.options;
    if (options.type != json_object)
        options = json_value::make_object();
    // Reuses the record already stored under this name, so fields set earlier, such as a
    // configured value, survive another handshake.
    json_value& record = options.members.entries[options.insert_member(option.name)].value;
    if (record.type != json_object)
        record = json_value::make_object();
    record.set(string("name"), json_value::from_string(option.name));
    record.set(string("type"), json_value::from_string(option.type));
    const bool check = option.type.equals_cstr("check"), spin = option.type.equals_cstr("spin"),
               combo = option.type.equals_cstr("combo"), text = option.type.equals_cstr("string");
    // A string option gets a default even when it is empty; other types need some text.
    if (!option.default_text.is_empty() || text) {
        if (check) {
            // Only "true" in any letter case gives true, so a missing or odd default gives false.
            record.set(string("default"), json_value::from_bool(equals_nocase(option.default_text, "true")));
        } else if (spin) {
            const char* p = option.default_text.c_str();
            const int_token v = parse_int_token(&p);
            // A default that is not an integer is left out, and so is a min or max that is not
            // one.
            if (v.valid)
                record.set(string("default"), json_value::from_number(double(v.value)));
        } else if (combo || text) {
            record.set(string("default"), json_value::from_string(option.default_text));
        }
    }
    if (spin) {
        const string* limits[2] = {&option.min_text, &option.max_text};
        const char* keys[2] = {"min", "max"};
        for (int i = 0; i < 2; ++i) {
            if (limits[i]->is_empty())
                continue;
            const char* p = limits[i]->c_str();
            const int_token v = parse_int_token(&p);
            if (v.valid)
                record.set(string(keys[i]), json_value::from_number(double(v.value)));
        }
    }
    if (combo) {
        json_value choices = json_value::make_array();
        for (const string& v : option.vars)
            choices.append(json_value::from_string(v));
        record.set(string("choices"), static_cast<json_value&&>(choices));
    }
    // The value comes from the default only when none is stored yet, so a value already set in the
    // entry is kept.
    const json_value* def = record.member(text_ref::literal("default"));
    if (def && !record.member(text_ref::literal("value")))
        record.set(string("value"), *def);
    set_entry_options(entry);
}

bool uci_engine::new_game(bool ponder)
{
    if (!stop_search(stop_timeout_ms)) {
        disconnect();
        return false;
    }
    // If no command was written since the last new game, the engine is still fresh and ucinewgame
    // is skipped.
    if (commands_sent() == m_commands_at_new)
        return true;
    send(text_ref::literal("ucinewgame"));
    // ucinewgame gets the full start time-out to answer readyok; no answer disconnects the engine.
    if (!wait_ready(m_timeout_ms)) {
        disconnect();
        return false;
    }
    const bool can_ponder = (caps() & caps_ponder) != 0;
    if (can_ponder)
        send(ponder ? text_ref::literal("setoption name Ponder value true")
                    : text_ref::literal("setoption name Ponder value false"));
    // Pondering is on only when the engine declared a Ponder option.
    m_ponder_on.store(ponder && can_ponder ? 1 : 0);
    m_commands_at_new = commands_sent();
    set_last_score(move_score());
    return true;
}

bool uci_engine::set_fen(const char* fen)
{
    if (!stop_search(stop_timeout_ms)) {
        disconnect();
        return false;
    }
    board b;
    // An invalid FEN is logged and refused without touching the record.
    if (!fen || !b.set_fen(fen)) {
        log_printf_level(5, "ignoring invalid FEN: %s", fen ? fen : "");
        log(text_ref::literal("invalid fen in set_fen"), true);
        return false;
    }
    // UCI_Chess960 is sent only when it differs from the last value sent.
    if (has_option("UCI_Chess960") && m_chess960_sent.load() != int32_t(b.chess960 != 0)) {
        send(b.chess960 ? text_ref::literal("setoption name UCI_Chess960 value true")
                        : text_ref::literal("setoption name UCI_Chess960 value false"));
        m_chess960_sent.store(b.chess960 != 0);
    }
    // The FEN is written back from the parsed board, so the record stores the board's own form of
    // it.
    char text[128];
    *b.get_fen(text, false) = '\0';
    // Makes the next search write a position line.
    m_position_dirty.store(1);
    rw_mutex::write_lock guard(record.lock);
    record.set_fen(text);
    return true;
}

void uci_engine::write_position(string_builder& out, bool with_ponder_move)
{
    int32_t dirty = 1;
    // Swaps 1 for 0, so a position is written once after each change; if nothing changed, no text
    // is written and the caller sends go alone.
    if (!m_position_dirty.compare_exchange_strong(dirty, 0))
        return;
    rw_mutex::read_lock guard(record.lock);
    const board start_board = record.get_start_board();
    const list_view<move> moves = record.get_moves();
    const move ponder = with_ponder_move ? record.ponder_move() : move(0);
    if (start_board.same_position(m_standard_start)) {
        out.append_cstr("position startpos");
    } else {
        char fen[128];
        *start_board.get_fen(fen, false) = '\0';
        out.appendf("position fen %s", fen);
    }
    if (moves.count == 0 && !ponder)
        return;
    out.append_cstr(" moves");
    board b = start_board;
    char text[16];
    // Runs one step past the game moves to add the ponder move; a null move ends the list.
    for (int32_t i = 0; i <= moves.count; ++i) {
        const move m = i < moves.count ? moves.data[i] : ponder;
        if (!m)
            break;
        *b.move_to_coord(text, m) = '\0';
        out.append_cstr(" ");
        out.append_cstr(text);
        b.make_move(m);
        // The move number rises each time the turn returns to White.
        if (b.side == white)
            ++b.fullmove_number;
    }
}

bool uci_engine::set_option(text_ref name, const json_value& value)
{
    const string own = resolve_option_alias(name);
    string_builder line;
    line.append_cstr("setoption name ");
    line.append(own);
    // An unset value, as for a button, sends the name without a "value" part.
    if (!value.is_unset()) {
        line.append_cstr(" value ");
        // A type that cannot be written is refused before any running search is stopped.
        if (!append_option_value(line, value))
            return false;
    }
    const engine_state before = state();
    if (!stop_search(stop_timeout_ms)) {
        disconnect();
        return false;
    }
    send(line.view());
    // Analysis stopped to send the option is started again on the same position.
    if (before == state_analysing)
        start_analysis();
    return true;
}

void uci_engine::quit()
{
    // Set before the lines are written, so code checking m_quitting writes nothing after "quit".
    m_quitting.store(1);
    if (is_loaded()) {
        const text_ref lines[2] = {text_ref::literal("stop"), text_ref::literal("quit")};
        send_last(lines, 2);
    }
}

bool uci_engine::shutdown(int32_t timeout_ms)
{
    if (!is_loaded())
        return true;
    // Through quit: the answer to its "stop" starts no new search, and a report being
    // handled meanwhile writes nothing after "quit" to an engine that is ending.
    quit();
    return close(timeout_ms);
}

// --- search --------------------------------------------------------------------

bool uci_engine::stop_search(int32_t milliseconds)
{
    mutex::lock go_guard(m_go_lock);
    const engine_state s = state();
    if (s == state_off)
        return false;
    // During start-up or when ready there is no search to stop.
    if (s == state_starting || s == state_ready)
        return true;
    // Waits for the answer to this stop only: a signal left by an earlier move report
    // that nobody waited for must not satisfy it.
    event& answer = s == state_pondering ? m_ponder_bestmove : m_bestmove;
    answer.reset();
    // A bestmove may have arrived between the first state read and the reset; the search is then
    // already over.
    if (state() == state_ready)
        return true;
    send(text_ref::literal("stop"));
    // Released before the wait, so callers that take m_go_lock are not held up for the whole stop.
    go_guard.unlock();
    // A state that turned ready counts as answered even if the event wait timed out.
    const bool answered = answer.wait(uint32_t(milliseconds < 0 ? 0 : milliseconds)) || state() == state_ready;
    // Analyse mode is switched off only after the stop has been sent and waited on.
    if (s == state_analysing && has_option("UCI_AnalyseMode"))
        send(text_ref::literal("setoption name UCI_AnalyseMode value false"));
    return answered;
}

void uci_engine::append_go(string_builder& out)
{
    engine_clock& c = game_clock();
    time_period period;
    bool has_period = false;
    int32_t to_go = 0, depth = 0;
    double own_left, own_inc, opp_left, opp_inc, move_time;
    int64_t nodes;
    {
        rw_mutex::read_lock guard(c.lock);
        if (c.limits.period >= 0 && c.limits.period < c.limits.periods.count) {
            period = c.limits.periods[c.limits.period];
            has_period = true;
        }
        to_go = c.moves_to_go;
        own_left = c.own_remaining;
        own_inc = c.own_increment;
        opp_left = c.opponent_remaining;
        opp_inc = c.opponent_increment;
        move_time = c.limits.move_time;
        nodes = c.limits.nodes;
        depth = c.limits.depth;
    }
    out.append_cstr("go");
    // A fixed move time wins over any clock, and a missing or zero period means no clock at all.
    if (move_time > 0) {
        out.appendf(" movetime %I64d", to_ms(move_time));
    } else if (!has_period || (period.base <= 0 && period.increment <= 0)) {
        // No clock: the depth and node limits alone bound the search.
        if (depth <= 0 && nodes <= 0)
            out.append_cstr(" infinite");
    } else {
        bool black;
        {
            rw_mutex::read_lock guard(record.lock);
            // When pondering, the side to move is the one after the ponder move, so own and
            // opponent times go to the right colours.
            black = record.ponder_move() ? record.ponder_side_to_move() == orvane::black : record.black_to_move();
        }
        // A spent clock (still inside the margin) goes as 1 ms, never 0: engines read
        // a zero clock as no limit, and with both at zero some search until stopped,
        // which loses a game the engine could still have saved.
        int64_t own = to_ms(own_left), opp = to_ms(opp_left);
        own = own < 1 ? 1 : own;
        opp = opp < 1 ? 1 : opp;
        const int64_t oi = to_ms(own_inc), pi = to_ms(opp_inc);
        // Example with Black to move, own 30 s, opponent 25.5 s and 1 s increments: " wtime 25500
        // btime 30000 winc 1000 binc 1000".
        if (black)
            out.appendf(" wtime %I64d btime %I64d winc %I64d binc %I64d", opp, own, pi, oi);
        else
            out.appendf(" wtime %I64d btime %I64d winc %I64d binc %I64d", own, opp, oi, pi);
        if (period.moves != 0) {
            // Halves moves_to_go rounding up, with a floor of 1: 9 gives 5 and 0 gives 1.
            const int32_t full = (to_go + 1) / 2;
            out.appendf(" movestogo %d", full < 1 ? 1 : full);
        }
    }
    // Depth and node limits are added in every case, for example "go movetime 1000 depth 12".
    if (depth > 0)
        out.appendf(" depth %d", depth);
    if (nodes > 0)
        out.appendf(" nodes %I64d", nodes);
}

void uci_engine::send_go(bool ponder)
{
    // A ponder search skips the stop; on_bestmove starts it only after the previous search has
    // answered.
    if (!ponder && !stop_search(stop_timeout_ms)) {
        disconnect();
        return;
    }
    begin_search();
    if (!ponder) {
        // When a book move is played, no search is started.
        if (post_own_book_move())
            return;
    }
    string_builder go_line;
    append_go(go_line);
    if (ponder)
        go_line.append_cstr(" ponder");
    // Thinking is set before the go line is written, so a fast bestmove finds the search state it
    // expects.
    if (!ponder)
        set_state(state_thinking);
    string_builder position;
    write_position(position, ponder);
    text_ref lines[2];
    int32_t count = 0;
    if (!position.empty())
        lines[count++] = position.view();
    lines[count++] = go_line.view();
    if (!ponder) {
        // The clock starts just before the go line is written.
        start_clock();
        send_lines(lines, count);
        return;
    }
    // The pondering state and its go line change together under m_go_lock, so stop_search and
    // opponent_moved see both or neither.
    mutex::lock go_guard(m_go_lock);
    set_state(state_pondering);
    send_lines(lines, count);
}

// A book move takes the same path as an engine answer, read at the current clock time.
void uci_engine::play_book_move(const board& position, move m)
{
    char text[16];
    *position.move_to_coord(text, m) = '\0';
    set_state(state_thinking);
    on_bestmove(text, thinking_clock().now());
}

bool uci_engine::opponent_moved(const int32_t* moves, const move_score* scores, int32_t count)
{
    // No moves is a success with nothing to do.
    if (count <= 0)
        return true;
    const engine_state before = state();
    if (before == state_off)
        return false;
    if (before == state_pondering) {
        mutex::lock go_guard(m_go_lock);
        rw_mutex::write_lock guard(record.lock);
        // A ponder hit: the ponder search goes on as the real search after "ponderhit", with no
        // new position or go line.
        if (count == 1 && move(moves[0]) == record.ponder_move() && state() == state_pondering) {
            m_position_dirty.store(1);
            const bool played = apply_gui_move(moves[0], scores ? scores[0] : move_score());
            count_moves(1);
            // The clock runs before "ponderhit" is written: a quick answer must stop
            // this search's clock, not find the last one's stopped clock.
            start_clock();
            set_state(state_thinking);
            thinking();
            send(text_ref::literal("ponderhit"));
            return played;
        }
        // A ponder miss clears the ponder move, so the stop and the next position no longer
        // include it.
        record.set_ponder_move(0);
    }
    if (!stop_search(stop_timeout_ms)) {
        disconnect();
        return false;
    }
    m_position_dirty.store(1);
    bool all_legal = true;
    bool has_moves;
    {
        rw_mutex::write_lock guard(record.lock);
        for (int32_t i = 0; i < count; ++i) {
            if (!apply_gui_move(moves[i], scores ? scores[i] : move_score()))
                all_legal = false;
            count_moves(1);
        }
        has_moves = !record.no_legal_moves();
    }
    // Analysis restarts only if every move was legal and the position still has a legal move.
    if (before == state_analysing && all_legal && has_moves)
        start_analysis();
    return all_legal;
}

void uci_engine::move_now()
{
    // Does not wait: the bestmove that answers the stop is played as usual.
    if (state() == state_thinking)
        send(text_ref::literal("stop"));
}

void uci_engine::abort_search()
{
    if (state() == state_thinking && !stop_search(stop_timeout_ms))
        disconnect();
}

void uci_engine::start_analysis()
{
    if (!stop_search(stop_timeout_ms)) {
        disconnect();
        return;
    }
    if (analysis_at_leaf())
        return;
    if (has_option("UCI_AnalyseMode"))
        send(text_ref::literal("setoption name UCI_AnalyseMode value true"));
    begin_search();
    string_builder position;
    write_position(position, false);
    text_ref lines[2];
    int32_t count = 0;
    if (!position.empty())
        lines[count++] = position.view();
    lines[count++] = text_ref::literal("go infinite");
    send_lines(lines, count);
    start_clock();
    set_state(state_analysing);
}

void uci_engine::stop_analysis()
{
    if (state() != state_analysing)
        return;
    if (!stop_search(stop_timeout_ms)) {
        disconnect();
        return;
    }
    begin_search();
}

// --- engine output -------------------------------------------------------------

void uci_engine::handle_line(text_ref line, bool from_stderr, uint64_t read_ticks)
{
    // Standard error output is passed on as an error text report and logged, but it is never
    // parsed.
    if (from_stderr) {
        engine_info report;
        report.search_id = search_id();
        report.time_stamp = int32_t(clock::elapsed_ms());
        report.flags = info_string | info_error;
        if (m_first_info.exchange(0))
            report.flags |= info_first;
        report.multipv = 0;
        report.text = string::from_text_ref(line);
        info(report);
        log_printf_level(4, "engine writes to stderr: %.*s", int(line.length), line.text);
        return;
    }
    // Lines that arrive while the player is off are dropped.
    switch (state()) {
    case state_starting:
        on_handshake_line(line.text);
        break;
    case state_ready:
    case state_analysing:
    case state_thinking:
    case state_pondering:
        on_search_line(line.text, read_ticks);
        break;
    default:
        break;
    }
}

void uci_engine::on_search_line(const char* line, uint64_t read_ticks)
{
    const char* cursor = line;
    const char *start, *end;
    if (!next_token(&cursor, &start, &end))
        return;
    // Only the first token decides; lines with unknown first tokens are ignored.
    if (token_is(start, end, "bestmove"))
        on_bestmove(cursor, read_ticks);
    else if (token_is(start, end, "readyok"))
        m_readyok.signal();
    else if (token_is(start, end, "info"))
        parse_info(cursor);
}

void uci_engine::on_bestmove(const char* text, uint64_t read_ticks)
{
    // Reports are handled one at a time under bestmove_lock.
    spin_lock::scoped_lock lock(bestmove_lock());
    const engine_state at_report = state();
    // The answer to stopping a ponder search plays nothing; it only wakes stop_search.
    if (at_report == state_pondering) {
        set_state(state_ready);
        m_ponder_bestmove.signal();
        return;
    }
    if (at_report == state_ready) {
        // No search runs: a late or unasked "bestmove" plays nothing.
        m_bestmove.signal();
        return;
    }
    const move_report_scope report(*this, stop_timeout_ms);
    if (state() != at_report) {
        // Changed while another report of the game ran (a disconnect): nothing to play.
        m_bestmove.signal();
        return;
    }
    // Charged up to when the answer was read, not to when the lock was had.
    stop_clock_at(read_ticks);
    board current;
    {
        rw_mutex::read_lock guard(record.lock);
        current = record.current_board();
    }
    const char* cursor = text;
    skip_spaces(&cursor);
    const char* move_start = cursor;
    // Moves the cursor past the move it reads; a null move means nothing was read.
    const move m = current.coord_to_move(&cursor);
    const char* move_end = cursor;
    move ponder = 0;
    const char *start, *end;
    const char* after = cursor;
    const bool legal = m && current.is_legal(m);
    // The ponder move is read only after a legal best move, on the board after that move.
    if (next_token(&after, &start, &end) && token_is(start, end, "ponder") && legal) {
        board next = current;
        next.make_move(m);
        skip_spaces(&after);
        ponder = next.coord_to_move(&after);
    }
    // A bestmove during analysis plays nothing and only ends the search.
    if (at_report != state_analysing) {
        if (!legal) {
            // The text the move reader took; empty when it took nothing.
            const string move_text = m ? string::from_range(move_start, move_end) : string();
            illegal_move(move_text.view());
            m_bestmove.signal();
            return;
        }
        bool forfeit = false;
        // forfeit is set if the move came after the time allowed, and the loss is reported after
        // the move itself.
        const move_score score = take_engine_move(int32_t(m), at_report, forfeit);
        move_found(int32_t(m), score);
        if (forfeit)
            time_forfeit();
        // Pondering starts only if it is enabled, the ponder move is legal on the board that now
        // holds the engine's move, and it does not end the game.
        if (m_ponder_on.load() && ponder) {
            bool can_ponder = false;
            char fen[128];
            fen[0] = '\0';
            {
                rw_mutex::write_lock guard(record.lock);
                const board& now = record.current_board();
                if (now.is_legal(ponder)) {
                    board after_ponder = now;
                    after_ponder.make_move(ponder);
                    if (count_legal_moves(after_ponder) > 0) {
                        m_position_dirty.store(1);
                        record.set_ponder_move(ponder);
                        set_state(state_pondering);
                        can_ponder = true;
                    }
                } else {
                    *now.get_fen(fen, false) = '\0';
                }
            }
            if (can_ponder) {
                // Returns while pondering: the state must not drop back to ready.
                send_go(true);
                return;
            }
            // The FEN is filled in only when the ponder move was illegal, so only that case is
            // logged.
            if (fen[0]) {
                char text_move[16];
                *current.move_to_coord(text_move, ponder) = '\0';
                log_printf_level(4, "invalid ponder move %s for engine %s (FEN %s)", text_move,
                                 get_id().name.c_str(), fen);
            }
        }
    }
    set_state(state_ready);
    m_bestmove.signal();
}

void uci_engine::parse_info(const char* text)
{
    engine_info report;
    // A report counts as the first line unless it says otherwise; text reports set this to 0.
    report.multipv = 1;
    report.time_stamp = int32_t(clock::elapsed_ms());
    report.search_id = search_id();
    move ponder;
    board work;
    {
        rw_mutex::read_lock guard(record.lock);
        ponder = record.ponder_move();
        report.position = record.current_board();
        if (ponder)
            record.get_ponder_board(&report.legal_moves);
        else
            report.legal_moves = record.legal_move_count();
    }
    work = report.position;
    if (ponder) {
        // When pondering, reports describe the position after the ponder move; if that move is
        // illegal there, the report is dropped.
        if (!work.is_legal(ponder))
            return;
        work.make_move(ponder);
    }
    report.ponder_move = int32_t(ponder);
    // Engines flagged as reporting from White's side: scores turn to the searched
    // side's view when Black is to move there.
    bool flip = false;
    // Scores are flipped only when Black is to move in the searched position, using the analysis
    // setting while analysing. With a flip, "cp 50" becomes -50 and lowerbound becomes an upper
    // bound.
    if (work.side == black) {
        const engine_entry entry = get_entry();
        flip = state() == state_analysing ? entry.white_pov_analysis : entry.white_pov;
    }
    const char* cursor = text;
    const char *start, *end;
    while (next_token(&cursor, &start, &end)) {
        // Moves the cursor only past a valid number, so a non-number after a keyword is read as
        // the next token.
        auto read_int = [&](int64_t& out) {
            const char* p = cursor;
            const int_token v = parse_int_token(&p);
            if (v.valid) {
                out = v.value;
                cursor = p;
            }
            return v.valid;
        };
        int64_t v = 0;
        // "string" takes the rest of the line as text and ends the parsing.
        if (token_is(start, end, "string")) {
            skip_spaces(&cursor);
            report.text = string::from_cstr(cursor);
            report.flags |= info_string;
            report.multipv = 0;
            break;
        } else if (token_is(start, end, "lowerbound")) {
            report.flags |= flip ? info_upper_bound : info_lower_bound;
        } else if (token_is(start, end, "upperbound")) {
            report.flags |= flip ? info_lower_bound : info_upper_bound;
        } else if (token_is(start, end, "cp")) {
            if (read_int(v)) {
                report.score_cp = int32_t(flip ? -v : v);
                report.flags |= info_score;
                set_last_score({report.score_cp, true});
            }
        } else if (token_is(start, end, "mate")) {
            if (read_int(v)) {
                const int32_t n = int32_t(flip ? -v : v);
                report.mate = n;
                report.flags |= info_mate;
                // Mate distances become last scores through mate_base, for example "mate 2" gives
                // 1000000002.
                set_last_score({n >= 0 ? mate_base + n : -mate_base - n, true});
            }
        } else if (token_is(start, end, "depth")) {
            if (read_int(v)) {
                report.depth = int32_t(v);
                report.flags |= info_depth;
            }
        } else if (token_is(start, end, "seldepth")) {
            if (read_int(v)) {
                report.seldepth = int32_t(v);
                report.flags |= info_seldepth;
            }
        } else if (token_is(start, end, "multipv")) {
            if (read_int(v))
                report.multipv = int32_t(v);
        } else if (token_is(start, end, "currmovenumber")) {
            if (read_int(v)) {
                report.currmovenumber = int32_t(v);
                report.flags |= info_currmovenumber;
            }
        } else if (token_is(start, end, "currmove")) {
            const char* p = cursor;
            skip_spaces(&p);
            const move m = work.coord_to_move(&p);
            if (m) {
                cursor = p;
                if (work.is_legal(m)) {
                    report.currmove = int32_t(m);
                    report.flags |= info_currmove;
                }
            }
        } else if (token_is(start, end, "time")) {
            if (read_int(v)) {
                report.time = v;
                report.flags |= info_time;
            }
        } else if (token_is(start, end, "nodes")) {
            if (read_int(v)) {
                report.nodes = v;
                report.flags |= info_nodes;
            }
        } else if (token_is(start, end, "nps")) {
            if (read_int(v)) {
                report.nps = v;
                report.flags |= info_nps;
            }
        } else if (token_is(start, end, "hashfull")) {
            if (read_int(v)) {
                report.hashfull = int32_t(v);
                report.flags |= info_hashfull;
            }
        } else if (token_is(start, end, "tbhits")) {
            // A tbhits of 0 is not flagged.
            if (read_int(v) && v != 0) {
                report.tbhits = v;
                report.flags |= info_tbhits;
            }
        } else if (token_is(start, end, "pv")) {
            // read_pv consumes the moves it reads and returns the cursor after them.
            cursor = report.read_pv(report.position, ponder, cursor, false);
        }
    }
    if (m_first_info.exchange(0))
        report.flags |= info_first;
    // A report goes out only if some flag is set; the first report always carries info_first.
    if (report.flags)
        info(report);
}

}  // namespace orvane
