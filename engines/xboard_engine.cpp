/*
 * Runs an engine program that speaks the xboard protocol as an engine player. start launches it,
 * sends "xboard" and "protover 2", and waits while handle_line feeds "feature" lines to
 * parse_features, which turns them into caps, protocol flags and option records in the entry copy.
 * The set-up methods (new_game, set_fen, set_option, set_time_limits) write commands after
 * stop_search has ended any running search. go, opponent_moved and start_analysis start searches,
 * and output lines in play states go through on_play_line to parse_thinking for reports or to
 * on_move, which plays the move and signals m_move_event for stop_search. m_force_sent and
 * m_level_pending record whether "force" is in effect and whether the next go must resend "level".
 */
#include "engines/xboard_engine.h"

#include "engines/engine_process.h"
#include "engines/protocol_numbers.h"
#include "engines/token_reader.h"
#include "engines/uci_engine.h"
#include "framework/core/clock.h"
#include "framework/core/logger.h"
#include "framework/core/main_thread_queue.h"
#include "framework/core/string_builder.h"

#include <cmath>
#include <cstring>

namespace orvane {

using namespace tessel;

namespace {

constexpr const char* start_fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Seconds to hundredths for "time" and "otim", rounded half away from zero: 61.2 s gives 6120.
int64_t centiseconds(double seconds) { return round_half_away(seconds * 100.0); }

// A quoted text without its quotes, or a bare word ending at a blank or at "=" (an
// "=" in first position belongs to the word).
string read_feature_value(const char** cursor)
{
    const char* p = *cursor;
    if (*p == '"') {
        // The text starts after the opening quote; with no closing quote it runs to the end of the
        // line.
        const char* start = ++p;
        while (*p && *p != '"')
            ++p;
        string value = string::from_range(start, p);
        if (*p == '"')
            ++p;
        *cursor = p;
        return value;
    }
    const char* start = p;
    // Without this step a value read at "=" would come back empty; "=1" is read as the word "=1".
    if (*p == '=')
        ++p;
    // Any byte of code 32 or less, the terminating zero included, ends a bare word, and so does
    // "=": for "san=1" the name is "san" and the cursor stops at "=1".
    while (uint8_t(*p) > 32 && *p != '=')
        ++p;
    *cursor = p;
    return string::from_range(start, p);
}

json_value& option_record(json_value& options, const string& name)
{
    // Finds or adds the member named name, turning options into an object and the member into an
    // object record when they are not, and stamps the record's "name"; callers fill the record and
    // then store the whole entry with set_entry_options.
    if (options.type != json_object)
        options = json_value::make_object();
    json_value& record = options.members.entries[options.insert_member(name)].value;
    if (record.type != json_object)
        record = json_value::make_object();
    record.set(string("name"), json_value::from_string(name));
    return record;
}

void set_default(json_value& record, const json_value& value)
{
    // "value" is set only when the record has none, so a value already stored for the option is
    // kept and is sent by start only when it differs from the new default.
    record.set(string("default"), value);
    if (!record.member(text_ref::literal("value")))
        record.set(string("value"), value);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

xboard_engine::xboard_engine(adjudicator* rules) : engine_player(rules)
{
    m_handshake.create(true);
    m_move_event.create(true);
}

xboard_engine::~xboard_engine() { quit_and_delete_process(); }

void xboard_engine::append_seconds(string_builder& out, double seconds)
{
    // At most three decimals with trailing zeros dropped: 2.5 gives 2500 thousandths, whole part
    // "2", fraction 500 reduced to 5 in one digit, so "2.5"; 0.125 gives "0.125"; 3 gives "3".
    int64_t thousandths = round_half_away(seconds * 1000.0);
    if (thousandths < 0) {
        // The sign is written apart so the division and remainder below work on the magnitude:
        // -1.25 gives "-1.25".
        out.append_cstr("-");
        thousandths = -thousandths;
    }
    out.appendf("%I64d", thousandths / 1000);
    int64_t fraction = thousandths % 1000;
    if (fraction == 0)
        return;
    int digits = 3;
    while (fraction % 10 == 0) {
        fraction /= 10;
        --digits;
    }
    out.appendf(".%0*I64d", digits, fraction);
}

void xboard_engine::append_base_time(string_builder& out, double seconds)
{
    // The level command's base time in minutes or minutes:seconds: 300 gives "5", 90 gives "1:30";
    // fractions of a second are dropped and negative times count as 0.
    const int64_t whole = int64_t(seconds < 0 ? 0 : seconds);
    if (whole % 60 == 0)
        out.appendf("%I64d", whole / 60);
    else
        out.appendf("%I64d:%02d", whole / 60, int(whole % 60));
}

// --- set-up --------------------------------------------------------------------

bool xboard_engine::start(bool probe_only, const engine_entry& entry, int32_t timeout_ms)
{
    // The old process is removed and the protocol flags go back to their start: coordinate moves
    // without a "usermove" prefix until the features ask otherwise, "force" not yet sent, and
    // "level" due with the next go.
    delete_process();
    take_entry(entry);
    open_own_book(entry);
    stopwatch total;
    total.start();
    clear_caps();
    set_id(nullptr, nullptr);
    m_handshake.reset();
    // The entry's name stands as the engine's name until a "myname" feature replaces it.
    set_id(&entry.name, nullptr);
    m_usermove.store(0);
    m_san.store(0);
    m_force_sent.store(0);
    m_level_pending.store(1);

    set_state(state_starting);
    stopwatch handshake;
    handshake.start();
    bool ok = start_process() && send(text_ref::literal("xboard"));
    // A start error already recorded by the launch is kept; otherwise one is recorded naming
    // "done=1" as what was waited for.
    if (!ok && m_start_error.is_empty())
        fail_start_unsent("done=1");
    if (ok) {
        // Old-protocol engines send no features: the handshake counts as done at once and no
        // "protover" is sent.
        if (entry.old_protocol) {
            m_handshake.signal();
            set_state(state_ready);
        } else {
            ok = send(text_ref::literal("protover 2"));
        }
    }
    if (ok) {
        // The wait budget is what is left of timeout_ms after launching, but never below
        // min_wait_ms.
        int32_t left = timeout_ms - int32_t(handshake.elapsed());
        if (left < min_wait_ms)
            left = min_wait_ms;
        stopwatch waited;
        waited.start();
        // Milliseconds left until limit, counted from the start of waiting and clamped at 0.
        auto rest = [&](int32_t limit) {
            const int32_t r = limit - int32_t(waited.elapsed());
            return uint32_t(r < 0 ? 0 : r);
        };
        // The first wait lasts at most one repeat interval, so a missed "protover 2" can be resent
        // soon.
        bool done = m_handshake.wait(uint32_t(left < protover_repeat_ms ? left : protover_repeat_ms));
        // Some engines (gnuchess) miss the "protover 2" lines that come while they start
        // up: while no feature has come it is sent again every second.
        for (int32_t repeat = 2 * protover_repeat_ms; !done && !entry.old_protocol && !(caps() & caps_features) &&
                                                       rest(left) > 0;
             repeat += protover_repeat_ms) {
            send(text_ref::literal("protover 2"));
            done = m_handshake.wait(rest(repeat < left ? repeat : left));
        }
        // When no done=1 has come, the first done_wait_ms of waiting decide: an engine that sent
        // features but never any "done" feature is taken as ready, while one that sent done=0 is
        // waited for up to the whole budget below.
        if (!done && left > done_wait_ms) {
            done = m_handshake.wait(rest(done_wait_ms));
            if (!done && (caps() & caps_features) && !(caps() & caps_done))
                done = true;
        }
        if (!done)
            done = m_handshake.wait(rest(left));
        // The program's end wakes the waits above: it is reported at once.
        ok = done && state() != state_off && !has_process_ended();
        if (ok)
            set_state(state_ready);
        else
            fail_start_waiting("done=1", left);
    }
    if (!ok) {
        delete_process();
        return false;
    }
    log_id();
    // A probe stops after the handshake, with names and options read and none sent.
    if (probe_only)
        return true;
    // The entry copy now holds the option records the features added; only options whose value is
    // set and differs from the default are sent, under the record's own name when it has one.
    const engine_entry copy = get_entry();
    if (copy.options.type == json_object)
        for (const json_member& m : copy.options.members.entries) {
            const json_value* value = m.value.member(text_ref::literal("value"));
            if (!value || value->is_unset())
                continue;
            const json_value* def = m.value.member(text_ref::literal("default"));
            if (def && def->equals(*value))
                continue;
            const json_value* own_name = m.value.member(text_ref::literal("name"));
            const string name = own_name && own_name->type == json_string ? own_name->text : m.key;
            set_option(name.view(), *value);
        }
    // Init strings go out verbatim after the options; a failed send removes the process and fails
    // the start.
    for (const string& init : entry.init_strings)
        if (!send(init.view())) {
            delete_process();
            return false;
        }
    string_builder message;
    message.appendf("engine init (%s) took %d msec", entry.name.c_str(), int32_t(total.elapsed()));
    log(message.view(), false);
    return true;
}

void xboard_engine::parse_features(const char* cursor)
{
    // Marks that a feature line came, which ends the "protover 2" repeats in start.
    set_caps(caps_features);
    for (;;) {
        skip_spaces(&cursor);
        if (*cursor == '\0')
            return;
        const string name = read_feature_value(&cursor);
        // An empty name (such as a bare "" pair) skips one more character so the loop moves on.
        if (name.is_empty()) {
            ++cursor;
            continue;
        }
        string_builder reply;
        reply.append_cstr("accepted ");
        reply.append(name);
        // Every named feature is answered "accepted NAME", known or not.
        send(reply.view());
        skip_spaces(&cursor);
        if (*cursor == '=')
            ++cursor;
        skip_spaces(&cursor);
        // The number is read from a second cursor so the same text can also be read as a word;
        // value_start keeps the raw quoted text that parse_option_feature needs, since
        // read_feature_value drops the quotes.
        const char* at_value = cursor;
        const int_token number = parse_int_token(&at_value);
        const char* value_start = cursor;
        const string value = read_feature_value(&cursor);
        const bool one = number.valid && number.value == 1;
        // smp=1 and memory=1 add spin options "cores" (1 to 1024, default 1) and "memory" (1 to
        // 1000000, default 32); set_option writes them as the commands "cores N" and "memory N".
        if ((name.equals_cstr("smp") || name.equals_cstr("memory")) && one) {
            const bool cores = name.equals_cstr("smp");
            engine_entry entry = get_entry();
            json_value& r = option_record(entry.options, string(cores ? "cores" : "memory"));
            r.set(string("type"), json_value::from_cstr("spin"));
            r.set(string("min"), json_value::from_number(1));
            r.set(string("max"), json_value::from_number(cores ? 1024 : 1000000));
            set_default(r, json_value::from_number(cores ? 1 : 32));
            set_entry_options(entry);
        } else if (name.equals_cstr("san") && one) {
            m_san.store(1);
        } else if (name.equals_cstr("usermove") && one) {
            m_usermove.store(1);
        } else if (name.equals_cstr("nps") && one) {
            set_caps(caps_nps);
        } else if (name.equals_cstr("setboard") && one) {
            set_caps(caps_setboard);
        } else if (name.equals_cstr("egt") && !value.is_empty()) {
            // One option per tablebase kind the engine names ("syzygy,gaviota").
            const char* p = value.c_str();
            while (*p) {
                const char* start = p;
                while (*p && *p != ',')
                    ++p;
                if (p > start) {
                    engine_entry entry = get_entry();
                    string_builder option_name;
                    option_name.append_cstr("egtpath ");
                    option_name.append_bytes(start, int32_t(p - start));
                    json_value& r = option_record(entry.options, string::from_text_ref(option_name.view()));
                    r.set(string("type"), json_value::from_cstr("text"));
                    set_default(r, json_value::from_cstr(""));
                    set_entry_options(entry);
                }
                if (*p == ',')
                    ++p;
            }
        } else if (name.equals_cstr("myname")) {
            // The name is replaced and the author already known is kept.
            const engine_id id = get_id();
            set_id(&value, &id.author);
        } else if (name.equals_cstr("option")) {
            parse_option_feature(value_start);
        } else if (name.equals_cstr("done")) {
            // caps_done is set for any "done" value; done=0 only keeps start waiting, while done=1
            // ends the handshake and returns, leaving the rest of the line to handle_line.
            set_caps(caps_done);
            if (one) {
                set_state(state_ready);
                m_handshake.signal();
                return;
            }
        }
    }
}

void xboard_engine::parse_option_feature(const char* cursor)
{
    // Reads the quoted form "NAME -TYPE PARAMS": the name is the text before the first dash with
    // trailing blanks dropped, and the words from the dash on are split on blanks. "Hash -spin 64
    // 1 1024" gives name "Hash", type spin, default 64, min 1, max 1024.
    skip_spaces(&cursor);
    if (*cursor != '"')
        return;
    ++cursor;
    skip_spaces(&cursor);
    const char* end = cursor;
    while (*end && *end != '"')
        ++end;
    const char* dash = cursor;
    while (dash < end && *dash != '-')
        ++dash;
    const char* name_end = dash;
    while (name_end > cursor && uint8_t(name_end[-1]) <= 32)
        --name_end;
    const string name = string::from_range(cursor, name_end);
    // The words from the dash on: words[0] is the type, then its parameters.
    array<string> words;
    const char* p = dash;
    while (p < end) {
        while (p < end && uint8_t(*p) <= 32)
            ++p;
        const char* start = p;
        while (p < end && uint8_t(*p) > 32)
            ++p;
        if (p > start)
            words.push(string::from_range(start, p));
    }
    // Without a type word or a name nothing is stored.
    if (words.count < 1 || name.is_empty())
        return;
    engine_entry entry = get_entry();
    json_value& r = option_record(entry.options, name);
    const string& type = words[0];
    // Accepts only a word that is wholly an integer: "64" sets out, "64k" leaves it as it was and
    // returns false.
    auto read_int = [](const string& word, int64_t& out) {
        const char* q = word.c_str();
        const int_token t = parse_int_token(&q);
        if (t.valid && *q == '\0')
            out = t.value;
        return t.valid && *q == '\0';
    };
    int64_t n = 0;
    if (type.equals_cstr("-spin")) {
        r.set(string("type"), json_value::from_cstr("spin"));
        if (words.count >= 2 && read_int(words[1], n))
            set_default(r, json_value::from_number(double(n)));
        if (words.count >= 3 && read_int(words[2], n))
            r.set(string("min"), json_value::from_number(double(n)));
        if (words.count >= 4 && read_int(words[3], n))
            r.set(string("max"), json_value::from_number(double(n)));
    } else if (type.equals_cstr("-check")) {
        r.set(string("type"), json_value::from_cstr("check"));
        if (words.count >= 2 && read_int(words[1], n))
            set_default(r, json_value::from_bool(n != 0));
    } else if (type.equals_cstr("-button")) {
        r.set(string("type"), json_value::from_cstr("button"));
    } else if (type.equals_cstr("-string") || type.equals_cstr("-file") || type.equals_cstr("-path")) {
        // The type is stored without its dash, and the default is the whole rest of the quoted
        // text after the type word, blanks included: "Book -file my book.bin" gives "my book.bin".
        r.set(string("type"), json_value::from_cstr(type.c_str() + 1));
        const char* rest = dash;
        while (rest < end && uint8_t(*rest) > 32)
            ++rest;
        while (rest < end && uint8_t(*rest) <= 32)
            ++rest;
        set_default(r, json_value::from_string(string::from_range(rest, end)));
    } else if (type.equals_cstr("-combo")) {
        // "Style -combo Solid /// *Normal /// Risky" gives choices Solid, Normal and Risky with
        // default Normal; the first starred choice wins, and with no star the first choice is the
        // default.
        r.set(string("type"), json_value::from_cstr("combo"));
        json_value choices = json_value::make_array();
        string chosen;
        for (int32_t i = 1; i < words.count; ++i) {
            if (words[i].equals_cstr("///"))
                continue;
            string choice = words[i];
            if (choice.c_str()[0] == '*') {
                choice = string::from_cstr(choice.c_str() + 1);
                if (chosen.is_empty())
                    chosen = choice;
            }
            choices.append(json_value::from_string(choice));
        }
        if (chosen.is_empty() && choices.items.count > 0)
            chosen = choices.items[0].text;
        r.set(string("choices"), static_cast<json_value&&>(choices));
        set_default(r, json_value::from_string(chosen));
    } else {
        // The record was already added by option_record, so an unknown type still leaves an option
        // holding just its name.
        log_printf_level(4, "unsupported option type: %s", type.c_str());
    }
    set_entry_options(entry);
}

bool xboard_engine::new_game(bool ponder)
{
    // A search that will not stop in time disconnects the engine.
    if (!stop_search(stop_timeout_ms)) {
        disconnect();
        return false;
    }
    // With nothing sent since the last "new" and the same ponder setting, the engine is already in
    // that fresh state and nothing is resent.
    if (commands_sent() == m_commands_at_new && int32_t(ponder) == m_ponder_sent)
        return true;
    m_ponder_sent = ponder;
    send(text_ref::literal("new"));
    // "hard" then "easy" leaves pondering off whatever it was; a second "hard" turns it on only
    // when asked.
    send(text_ref::literal("hard"));
    send(text_ref::literal("easy"));
    if (ponder)
        send(text_ref::literal("hard"));
    // "post" asks for the thinking lines that parse_thinking reads.
    send(text_ref::literal("post"));
    // "new" takes the engine out of force mode and resets its time control, so both must be sent
    // again.
    m_force_sent.store(0);
    m_level_pending.store(1);
    // Taken after all of the above sends, so it matches commands_sent until another command goes
    // out.
    m_commands_at_new = commands_sent();
    set_last_score(move_score());
    return true;
}

bool xboard_engine::set_fen(const char* fen)
{
    if (!stop_search(stop_timeout_ms)) {
        disconnect();
        return false;
    }
    board b;
    // An invalid or null FEN sends nothing and leaves the record unchanged.
    if (!fen || !b.set_fen(fen)) {
        log_printf_level(5, "ignoring invalid FEN: %s", fen ? fen : "");
        log(text_ref::literal("invalid fen in set_fen"), true);
        return false;
    }
    const bool is_start = b.same_position(m_standard_start);
    char text[128];
    *b.get_fen(text, false) = '\0';
    const bool untouched = commands_sent() == m_commands_at_new;
    if (caps() & caps_setboard) {
        force();
        // Right after "new" the engine already stands at the start position, so "setboard" is left
        // out.
        if (!(is_start && untouched)) {
            string_builder line;
            line.appendf("setboard %s", text);
            send(line.view());
        }
        rw_mutex::write_lock guard(record.lock);
        record.set_fen(text);
        return true;
    }
    {
        rw_mutex::write_lock guard(record.lock);
        record.set_fen(text);
    }
    send(text_ref::literal("new"));
    // "new" takes the engine out of force mode.
    m_force_sent.store(0);
    m_level_pending.store(1);
    force();
    if (is_start)
        return true;
    // Edit mode keeps the side to move, so with black to move a white move is made first in force
    // mode.
    if (b.side == black)
        send(text_ref::literal("a2a3"));
    send(text_ref::literal("edit"));
    // "#" clears the board; white pieces follow as letter and square, "c" switches to black, and
    // "." leaves edit mode.
    send(text_ref::literal("#"));
    // Indexed by piece type 1 to 6; index 0 is never used because empty squares are skipped.
    static const char letters[] = "xPNBRQK";
    for (int colour = 0; colour < 2; ++colour) {
        if (colour == 1)
            send(text_ref::literal("c"));
        for (int sq = 0; sq < 64; ++sq) {
            const uint8_t piece = b.squares[sq];
            const int type = piece & 7;
            if (!type || !((b.bb[colour] >> sq) & 1))
                continue;
            // The board's square order runs from a8 to h1.
            char line[4] = {letters[type], char('a' + (sq & 7)), char('8' - (sq >> 3)), 0};
            send(text_ref::from_chars(line, 3));
        }
    }
    send(text_ref::literal("."));
    return true;
}

bool xboard_engine::set_option(text_ref name, const json_value& value)
{
    // The line is built by value type: unset gives "option NAME", true gives "option NAME=1", a
    // number "option NAME=N" or "cores N", a string "option NAME=TEXT" or "egtpath KIND PATH";
    // other types return false with nothing sent.
    const string own = resolve_option_alias(name);
    string_builder line;
    if (value.is_unset()) {
        line.append_cstr("option ");
        line.append(own);
    } else if (value.type == json_bool) {
        line.append_cstr("option ");
        line.append(own);
        line.append_cstr(value.boolean ? "=1" : "=0");
    } else if (value.type == json_number) {
        if (own.equals_cstr("memory") || own.equals_cstr("cores")) {
            line.append(own);
            line.append_cstr(" ");
        } else {
            line.append_cstr("option ");
            line.append(own);
            line.append_cstr("=");
        }
        append_option_value(line, value);
    } else if (value.type == json_string) {
        if (own.starts_with("egtpath ")) {
            line.append(own);
            line.append_cstr(" ");
        } else {
            line.append_cstr("option ");
            line.append(own);
            line.append_cstr("=");
        }
        line.append(value.text);
    } else {
        return false;
    }
    // The state is taken before stopping, because stop_search ends analysis with "exit"; a running
    // analysis is restarted after the command.
    const engine_state before = state();
    if (!stop_search(stop_timeout_ms)) {
        disconnect();
        return false;
    }
    send(line.view());
    if (before == state_analysing)
        start_analysis();
    return true;
}

// --- playing -------------------------------------------------------------------

void xboard_engine::force()
{
    int32_t expected = 0;
    // "force" goes out once until the flag is cleared by go, new_game, set_fen or start_analysis;
    // the exchange lets only one of concurrent callers send it.
    if (m_force_sent.compare_exchange_strong(expected, 1))
        send(text_ref::literal("force"));
}

void xboard_engine::write_move(const board& before, move m)
{
    char text[32];
    // SAN when the engine sent san=1, coordinates otherwise, both from the position before the
    // move; with usermove=1 the line reads as "usermove e2e4".
    if (m_san.load())
        *before.move_to_san(text, m) = '\0';
    else
        *before.move_to_coord(text, m) = '\0';
    string_builder line;
    if (m_usermove.load())
        line.append_cstr("usermove ");
    line.append_cstr(text);
    send(line.view());
}

bool xboard_engine::stop_search(int32_t milliseconds)
{
    const engine_state s = state();
    // Off fails; ready or starting have nothing to stop; analysis ends with "exit" without waiting
    // for an answer.
    if (s == state_off)
        return false;
    if (s == state_ready || s == state_starting)
        return true;
    if (s == state_analysing) {
        send(text_ref::literal("exit"));
        set_state(state_ready);
        return true;
    }
    // Waits for the move that answers this "?", not for the signal of an earlier one.
    m_move_event.reset();
    if (state() == state_ready)
        return true;
    // Only a thinking engine is told "?"; in the other states the wait is for a move that comes
    // anyway.
    if (s == state_thinking)
        send(text_ref::literal("?"));
    // A negative time waits not at all; true when the move came in time or the state became ready
    // meanwhile.
    return m_move_event.wait(uint32_t(milliseconds < 0 ? 0 : milliseconds)) || state() == state_ready;
}

double xboard_engine::session_move_time()
{
    engine_clock& c = game_clock();
    rw_mutex::read_lock guard(c.lock);
    const double t = c.limits.move_time;
    // Only fixed move times that are not whole seconds count: 2.5 gives 2.5, while 3 gives 0
    // because set_time_limits sends it as "st 3".
    return t > 0 && t != std::floor(t) ? t : 0;
}

void xboard_engine::send_clock_times(double own, double opponent)
{
    string_builder line;
    line.appendf("time %I64d", centiseconds(own));
    send(line.view());
    line.clear();
    line.appendf("otim %I64d", centiseconds(opponent));
    send(line.view());
}

void xboard_engine::set_time_limits(const time_limits& limits)
{
    // The base class stores the limits first; they are read back from the game clock under its
    // lock.
    engine_player::set_time_limits(limits);
    const uint32_t c = caps();
    double move_time;
    int32_t depth;
    int64_t nodes;
    {
        engine_clock& clock = game_clock();
        rw_mutex::read_lock guard(clock.lock);
        move_time = clock.limits.move_time;
        depth = clock.limits.depth;
        nodes = clock.limits.nodes;
    }
    string_builder line;
    // "st" takes whole seconds only; other fixed times go out as a one-move session
    // with each go.
    if (move_time > 0 && move_time == std::floor(move_time)) {
        line.appendf("st %I64d", int64_t(move_time));
        send(line.view());
    }
    if (depth > 0) {
        line.clear();
        line.appendf("sd %d", depth);
        send(line.view());
    }
    // Node limits go out as a speed only when the engine offers nps: 100000 nodes in 2 seconds
    // gives "nps 50000".
    if (move_time > 0 && nodes > 0 && (c & caps_nps)) {
        line.clear();
        line.appendf("nps %I64d", round_half_away(double(nodes) / move_time));
        send(line.view());
    }
    // Whatever time control the engine had must be written again by the next go.
    m_level_pending.store(1);
}

void xboard_engine::go()
{
    const engine_state s = state();
    // A search already running keeps going: only clocks are sent and the clock restarted, with no
    // "go"; otherwise a book move, when one is played, replaces the search.
    if (s != state_thinking) {
        if (!stop_search(stop_timeout_ms)) {
            disconnect();
            return;
        }
        begin_search();
        if (post_own_book_move())
            return;
    }
    time_period period;
    bool has_period = false;
    double own, opponent, move_time;
    int32_t depth;
    {
        engine_clock& c = game_clock();
        rw_mutex::read_lock guard(c.lock);
        if (c.limits.period >= 0 && c.limits.period < c.limits.periods.count) {
            period = c.limits.periods[c.limits.period];
            has_period = true;
        }
        own = c.own_remaining;
        opponent = c.opponent_remaining;
        move_time = c.limits.move_time;
        depth = c.limits.depth;
    }
    int32_t pending = 1;
    // The exchange lets exactly one go use a pending level, so "level" goes out once after each
    // change.
    const bool level = m_level_pending.compare_exchange_strong(pending, 0);
    string_builder line;
    const double session = move_time > 0 && move_time != std::floor(move_time) ? move_time : 0;
    if (session > 0) {
        if (level) {
            // A fractional move time becomes a one-move session of whole seconds rounded up, with
            // both clocks set to the move time each go: 2.5 gives "level 1 0:03 0", "time 250" and
            // "otim 250".
            int64_t seconds = int64_t(std::ceil(session));
            if (seconds < 1)
                seconds = 1;
            line.appendf("level 1 %I64d:%02d 0", seconds / 60, int(seconds % 60));
            send(line.view());
        }
        send_clock_times(session, session);
    } else if (move_time <= 0) {
        // With no period or a zero one the engine gets an effectively unlimited level, plus "sd"
        // when a depth is set.
        if (!has_period || (period.base <= 0 && period.increment <= 0)) {
            if (level) {
                send(text_ref::literal("level 0 9999 9999"));
                if (depth > 0) {
                    line.appendf("sd %d", depth);
                    send(line.view());
                }
            }
        } else {
            if (level) {
                // For 40 moves, base 300 and increment 2.5 this writes "level 40 5 2.5"; both
                // clocks follow on every go.
                line.appendf("level %d ", period.moves);
                append_base_time(line, period.base);
                line.append_cstr(" ");
                append_seconds(line, period.increment);
                send(line.view());
            }
            send_clock_times(own, opponent);
            if (level && depth > 0) {
                line.clear();
                line.appendf("sd %d", depth);
                send(line.view());
            }
        }
    }
    // "go" takes the engine out of force mode, so the next force() must send "force" again.
    m_force_sent.store(0);
    if (s != state_thinking) {
        // The state is thinking before "go" is written, so a move read at once already finds the
        // state on_move accepts.
        set_state(state_thinking);
        start_clock();
        send(text_ref::literal("go"));
        return;
    }
    start_clock();
}

void xboard_engine::play_book_move(const board& position, move m)
{
    // The book move is written to the engine and then reported through on_move in coordinates, as
    // if the engine had played it, so the clock, record and move_found take the same path.
    write_move(position, m);
    char text[16];
    *position.move_to_coord(text, m) = '\0';
    set_state(state_thinking);
    on_move(text, thinking_clock().now());
}

bool xboard_engine::opponent_moved(const int32_t* moves, const move_score* scores, int32_t count)
{
    const engine_state before = state();
    if (before == state_off)
        return false;
    // No moves is no change and succeeds.
    if (count <= 0)
        return true;
    if (!stop_search(stop_timeout_ms)) {
        disconnect();
        return false;
    }
    board position;
    bool all_legal = true;
    bool has_moves;
    {
        // The moves go into the record under its lock; position keeps the board before them so
        // each move can be written in SAN from its own position below.
        rw_mutex::write_lock guard(record.lock);
        position = record.current_board();
        for (int32_t i = 0; i < count; ++i) {
            if (!apply_gui_move(moves[i], scores ? scores[i] : move_score()))
                all_legal = false;
            count_moves(1);
        }
        has_moves = !record.no_legal_moves();
    }
    // A move the record refused sends nothing to the engine.
    if (!all_legal)
        return false;
    // A single move while thinking is written without "force", after the clocks, so the engine
    // answers it with a search of its own.
    if (before == state_thinking && count == 1) {
        double own, opponent, move_time;
        bool clock_on;
        {
            engine_clock& c = game_clock();
            rw_mutex::read_lock guard(c.lock);
            own = c.own_remaining;
            opponent = c.opponent_remaining;
            move_time = c.limits.move_time;
            clock_on = c.limits.period >= 0 && c.limits.period < c.limits.periods.count &&
                       (c.limits.periods[c.limits.period].base > 0 || c.limits.periods[c.limits.period].increment > 0);
        }
        const double session = session_move_time();
        if (session > 0)
            send_clock_times(session, session);
        else if (move_time <= 0 && clock_on)
            send_clock_times(own, opponent);
        write_move(position, move(moves[0]));
        begin_search();
        return true;
    }
    // Otherwise the engine takes the moves in force mode, each written from the position it is
    // played in.
    force();
    for (int32_t i = 0; i < count; ++i) {
        write_move(position, move(moves[i]));
        position.make_move(move(moves[i]));
    }
    // An analysis that was running restarts, unless the moves ended the game.
    if (before == state_analysing && has_moves)
        start_analysis();
    return true;
}

void xboard_engine::start_analysis()
{
    if (!stop_search(stop_timeout_ms)) {
        disconnect();
        return;
    }
    // When analysis_at_leaf returns true no analysis is started.
    if (analysis_at_leaf())
        return;
    send(text_ref::literal("level 0 9999 9999"));
    send(text_ref::literal("post"));
    begin_search();
    // Both flags are cleared so the next game command sends "force" and "level" again.
    m_force_sent.store(0);
    m_level_pending.store(1);
    send(text_ref::literal("analyze"));
    set_state(state_analysing);
}

void xboard_engine::stop_analysis()
{
    if (state() != state_analysing)
        return;
    // "exit" leaves analyze mode; the state becomes ready at once without an answer from the
    // engine.
    send(text_ref::literal("exit"));
    set_state(state_ready);
    begin_search();
}

void xboard_engine::move_now()
{
    // The move that answers "?" comes through on_move.
    if (state() == state_thinking)
        send(text_ref::literal("?"));
}

void xboard_engine::abort_search()
{
    // Waits for the move forced by "?" and disconnects the engine when none comes within
    // stop_timeout_ms.
    if (state() == state_thinking && !stop_search(stop_timeout_ms))
        disconnect();
}

void xboard_engine::game_result(uint8_t code, uint8_t reason, text_ref text)
{
    static const char* const codes[] = {"*", "1-0", "0-1", "1/2-1/2"};
    string_builder line;
    // Codes above 3 are written as "*": code 2 with text "White resigns" gives "result 0-1 {White
    // resigns}".
    line.appendf("result %s {", codes[code <= 3 ? code : 0]);
    line.append_text_ref(text);
    line.append_cstr("}");
    send(line.view());
    // "easy" turns pondering off after the game.
    send(text_ref::literal("easy"));
}

void xboard_engine::quit()
{
    // Marked before the commands, which are sent only to a loaded program; "force" first keeps the
    // engine from starting a move while it quits.
    m_quitting.store(1);
    if (is_loaded()) {
        force();
        const text_ref quit = text_ref::literal("quit");
        send_last(&quit, 1);
    }
}

bool xboard_engine::shutdown(int32_t timeout_ms)
{
    // An unloaded engine has nothing to close.
    if (!is_loaded())
        return true;
    quit();
    return close(timeout_ms);
}

// --- engine output -------------------------------------------------------------

void xboard_engine::process_ended() { m_handshake.signal(); }

void xboard_engine::handle_line(text_ref line, bool from_stderr, uint64_t read_ticks)
{
    // Stderr output is only logged.
    if (from_stderr) {
        log_printf_level(4, "engine writes to stderr: %.*s", int(line.length), line.text);
        return;
    }
    const engine_state s = state();
    if (s == state_starting) {
        const char* cursor = line.text;
        // While starting, only words "feature" count; parse_features reads the rest of the line,
        // and only after done=1 ends it mid-line does a further " feature " continue the scan.
        for (;;) {
            skip_spaces(&cursor);
            if (*cursor == '\0')
                break;
            const string word = read_feature_value(&cursor);
            if (word.equals_cstr("feature")) {
                parse_features(cursor);
                // After "done=1" only a further "feature" word is looked for.
                const char* next = std::strstr(cursor, " feature ");
                if (state() != state_ready || !next)
                    break;
                cursor = next;
            } else if (word.is_empty()) {
                // An empty word advances one character so the scan moves on.
                ++cursor;
            }
        }
        return;
    }
    // In any other state, pondering included, the line is dropped.
    if (s == state_ready || s == state_analysing || s == state_thinking)
        on_play_line(line.text, read_ticks);
}

void xboard_engine::on_play_line(const char* line, uint64_t read_ticks)
{
    const char* cursor = line;
    skip_spaces(&cursor);
    // A line starting with a digit that is not a result is either an old-form move or a thinking
    // line.
    if (is_digit(*cursor) && std::strncmp(cursor, "1-0", 3) != 0 && std::strncmp(cursor, "0-1", 3) != 0 &&
        std::strncmp(cursor, "1/2-1/2", 7) != 0) {
        // The old move form "NUMBER. ... MOVE" or "NUMBER ... MOVE".
        const char* p = cursor;
        while (is_digit(*p))
            ++p;
        if (*p == '.')
            ++p;
        skip_spaces(&p);
        // "12. ... e7e5" hands "e7e5" to on_move; the three dots must be followed by a blank that
        // is not the line's end.
        if (std::strncmp(p, "...", 3) == 0 && uint8_t(p[3]) <= 32 && p[3] != '\0') {
            on_move(p + 3, read_ticks);
            return;
        }
        // "9 156 1084 48000 Nf3 Nc6" is read as a thinking line from its start.
        parse_thinking(cursor);
        return;
    }
    const string word = read_feature_value(&cursor);
    if (word.equals_cstr("1-0") || word.equals_cstr("0-1")) {
        skip_spaces(&cursor);
        const char* lower = cursor;
        bool resigns = false;
        // Looks for "resign" anywhere in the rest, ignoring letter case by setting bit 0x20;
        // results without it, and every "1/2-1/2" line, are ignored.
        for (const char* p = lower; *p && !resigns; ++p) {
            static const char target[] = "resign";
            int k = 0;
            while (k < 6 && p[k] && (p[k] | 0x20) == target[k])
                ++k;
            resigns = k == 6;
        }
        if (!resigns)
            return;
        // "0-1 {White resigns}" is passed on as "White resigns": braces removed and outer blanks
        // trimmed.
        string_builder text;
        for (const char* p = cursor; *p; ++p)
            if (*p != '{' && *p != '}')
                text.append_bytes(p, 1);
        const string all = string::from_text_ref(text.view());
        const char* b = all.c_str();
        const char* e = b + all.length();
        while (b < e && uint8_t(*b) <= 32)
            ++b;
        while (e > b && uint8_t(e[-1]) <= 32)
            --e;
        resign(text_ref::from_chars(b, int32_t(e - b)));
    } else if (word.equals_cstr("resign")) {
        resign(text_ref());
    } else if (word.equals_cstr("move")) {
        on_move(cursor, read_ticks);
    }
}

void xboard_engine::parse_thinking(const char* cursor)
{
    engine_info report;
    report.time_stamp = int32_t(clock::elapsed_ms());
    report.search_id = search_id();
    {
        rw_mutex::read_lock guard(record.lock);
        report.position = record.current_board();
        report.legal_moves = record.legal_move_count();
    }
    report.multipv = 1;
    // Reads "PLY SCORE TIME NODES PV"; a line missing any of the four numbers gives no report.
    int_token ply = parse_int_token(&cursor);
    if (!ply.valid)
        return;
    // A ply of 1000 or more is divided by 1000: 12000 gives depth 12.
    if (ply.value >= 1000)
        ply.value /= 1000;
    // One '.', '&' or '+' after the ply is passed over.
    if (*cursor == '.' || *cursor == '&' || *cursor == '+')
        ++cursor;
    const int_token score = parse_int_token(&cursor);
    const int_token time = parse_int_token(&cursor);
    const int_token nodes = parse_int_token(&cursor);
    if (!score.valid || !time.valid || !nodes.valid)
        return;
    bool flip = false;
    if (report.position.side == black) {
        const engine_entry entry = get_entry();
        // Scores the engine gives from white's side are negated when black is to move; analysis
        // has its own setting.
        flip = state() == state_analysing ? entry.white_pov_analysis : entry.white_pov;
    }
    report.depth = int32_t(ply.value);
    report.score_cp = int32_t(flip ? -score.value : score.value);
    // Time comes in centiseconds: 150 becomes 1500 ms, and 48000 nodes in 150 give 32000 nps; a
    // time of 0 gives nps 0.
    report.time = time.value * 10;
    report.nodes = nodes.value;
    report.nps = time.value ? nodes.value * 100 / time.value : 0;
    report.flags = info_depth | info_score | info_time | info_nodes | info_nps | info_pv;
    set_last_score({report.score_cp, true});
    skip_spaces(&cursor);
    board b = report.position;
    const char* p = cursor;
    // Tokens are parsed on a copy of the board: a legal move is kept, up to max_pv_moves, and
    // played, while anything else such as "10." or annotations is skipped one character at a time.
    while (*p) {
        skip_blanks(&p);
        if (!*p)
            break;
        const char* q = p;
        const move m = b.san_to_move(&q);
        if (m && uint8_t(*q) <= 32 && b.is_legal(m)) {
            if (report.pv_count < engine_info::max_pv_moves)
                report.pv_moves[report.pv_count++] = int32_t(m);
            b.make_move(m);
            p = q;
        } else {
            ++p;
        }
    }
    // The move list is closed with a zero move after the last one kept.
    report.pv_moves[report.pv_count] = 0;
    // The raw text after the numbers is kept as the line's text, cut at max_pv_text bytes.
    int32_t n = int32_t(std::strlen(cursor));
    if (n > engine_info::max_pv_text)
        n = engine_info::max_pv_text;
    std::memcpy(report.pv_text, cursor, size_t(n));
    report.pv_text[n] = '\0';
    report.pv_text_length = n;
    // The flag is cleared here, so only the first report since it was set carries info_first.
    if (m_first_info.exchange(0))
        report.flags |= info_first;
    info(report);
}

void xboard_engine::on_move(const char* cursor, uint64_t read_ticks)
{
    // The lock is held for the whole report; handlers of move_found that tell the opponent must
    // release it around that call.
    spin_lock::scoped_lock lock(bestmove_lock());
    skip_spaces(&cursor);
    const engine_state at_report = state();
    // An engine in analyze mode should not move: the move is taken back with "undo" and not
    // played.
    if (at_report == state_analysing) {
        log(text_ref::literal("unexpected move from engine"), false);
        send(text_ref::literal("undo"));
        return;
    }
    // Only a thinking or pondering engine's move is played; in other states it is dropped.
    if (at_report != state_thinking && at_report != state_pondering)
        return;
    const move_report_scope report(*this, stop_timeout_ms);
    if (state() != at_report) {
        // Changed while another report of the game ran (a disconnect): nothing to play.
        m_move_event.signal();
        return;
    }
    // Charged up to when the move was read, not to when the lock was had.
    stop_clock_at(read_ticks);
    board current;
    {
        rw_mutex::read_lock guard(record.lock);
        current = record.current_board();
    }
    const char* start = cursor;
    const move m = current.san_to_move(&cursor);
    if (!m || !current.is_legal(m)) {
        // The rejected text runs up to the first blank.
        const char* end = start;
        while (uint8_t(*end) > 32)
            ++end;
        const string text = string::from_range(start, end);
        illegal_move(text.view());
    } else {
        bool forfeit = false;
        const move_score score = take_engine_move(int32_t(m), at_report, forfeit);
        // The state is ready before move_found, so a handler that calls go or opponent_moved finds
        // no search to stop.
        set_state(state_ready);
        move_found(int32_t(m), score);
        if (forfeit)
            time_forfeit();
    }
    set_state(state_ready);
    begin_search();
    // Wakes a stop_search waiting for this move, on either branch.
    m_move_event.signal();
}

}  // namespace orvane
