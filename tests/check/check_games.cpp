// orvane-check commands of the tournament logic: pairings (a whole schedule),
// swiss-round (the next swiss round from a schedule and its results), crosstable (the
// rendered table of a list of players and results), elo and sprt. Numbers print with
// "%.17g" through the framework's formatter, so both builds print the same text.
#include "framework/core/core_init.h"
#include "framework/core/logger.h"
#include "framework/core/string_builder.h"
#include "games/crosstable.h"
#include "games/elo.h"
#include "games/pairing_list.h"
#include "games/sprt.h"
#include "games/swiss_pairing.h"
#include "tests/check/check.h"
#include "tests/check/stderr_log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace orvane;
using namespace tessel;

namespace check_games {

using check::stderr_log;

// Core services with warnings of level 4 and up on stderr.
struct core_scope {
    // Starts the core services before hooking the stderr sink into the logger, so warnings raised
    // while a command runs reach stderr.
    core_scope()
    {
        core_init();
        callback.bind_method<&stderr_log::receive>(&sink);
        logger::instance()->add_callback(callback);
    }
    ~core_scope()
    {
        // The callback is removed before core_shutdown, the reverse of the set-up order, so the
        // logger never calls into the sink member once the scope is being destroyed.
        logger::instance()->remove_callback(callback);
        core_shutdown();
    }
    stderr_log sink{4};
    log_callback callback;
};

// True only when every byte reached stdout; the commands turn false into exit status 1.
bool write_all(string_builder& text)
{
    text_ref v = text.view();
    return std::fwrite(v.text, 1, size_t(v.length), stdout) == size_t(v.length);
}

// Accepts only a whole base-10 number in int32 range: "12x", "" and "99999999999" fail, while "-5"
// and " 7" pass, since strtoll skips leading blanks.
bool parse_int(const char* text, int32_t& out)
{
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(text, &end, 10);
    // end == text catches text with no digits, *end catches trailing characters, and errno catches
    // values beyond long long before the int32 range check.
    if (end == text || *end != 0 || errno != 0 || v < INT32_MIN || v > INT32_MAX)
        return false;
    out = int32_t(v);
    return true;
}

bool parse_double(const char* text, double& out)
{
    char* end = nullptr;
    // out is written even when the text is rejected, so a caller must not count on its earlier
    // value after a false return.
    out = std::strtod(text, &end);
    return end != text && *end == 0;
}

// "\n" written as two characters in an argument stands for a line break.
string unescape(const char* text)
{
    string_builder b;
    for (const char* p = text; *p; ++p) {
        // Only a backslash followed by n becomes a line break. A lone backslash at the end is
        // copied as it is, because p[1] is then the terminator.
        if (p[0] == '\\' && p[1] == 'n') {
            b.append_cstr("\n");
            // Skips the 'n' so the loop's own increment moves past the pair.
            ++p;
        } else {
            b.append_bytes(p, 1);
        }
    }
    return string::from_text_ref(b.view());
}

// The lines of a text file split into words (CR, LF, spaces and tabs separate).
struct word_file {
    // Holds the whole file plus one terminating zero. next() cuts words out of this buffer in
    // place, so the word pointers stay valid only while the word_file lives.
    array<char> bytes;
    bool load(const char* path)
    {
        std::FILE* f = std::fopen(path, "rb");
        if (!f)
            return false;
        char buffer[65536];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.append(buffer, int32_t(got));
        std::fclose(f);
        // The trailing zero stops every scan in next(); bytes.count - 1 is therefore the file's
        // own length. load() appends, so each word_file should load one file only.
        bytes.push(0);
        return true;
    }
    // Gives the next line's words (at most `max_words`; the last one takes the rest of
    // the line when `rest` is set) and its number; false at the end.
    int32_t line = 0;
    // Offset of the first byte not yet consumed by next().
    int32_t at = 0;
    bool next(char** words, int32_t& count, int32_t max_words, bool rest = false)
    {
        // Lines that hold no words are skipped here instead of being returned, so callers only
        // ever see lines with at least one word.
        while (at < bytes.count - 1) {
            char* p = bytes.data + at;
            char* end = p;
            while (*end && *end != '\n' && *end != '\r')
                ++end;
            // Moves past the line break and overwrites it with zero, so the line can be read as a
            // C string. CR and LF each end a line.
            at = int32_t(end - bytes.data) + (*end ? 1 : 0);
            if (*end)
                *end = 0;
            ++line;
            count = 0;
            while (*p) {
                while (*p == ' ' || *p == '\t')
                    ++p;
                if (!*p)
                    break;
                // Words beyond max_words are dropped silently. Callers check count to reject lines
                // with too many words.
                if (count == max_words)
                    break;
                words[count++] = p;
                // In rest mode the last word keeps the remainder of the line, with trailing blanks
                // trimmed. With max_words 2, "player Ann Lee seed  " gives "player" and "Ann Lee
                // seed".
                if (rest && count == max_words) {
                    char* e = p + std::strlen(p);
                    while (e > p && (e[-1] == ' ' || e[-1] == '\t'))
                        *--e = 0;
                    break;
                }
                while (*p && *p != ' ' && *p != '\t')
                    ++p;
                // Terminates the word in place and steps past the blank that ended it.
                if (*p)
                    *p++ = 0;
            }
            if (count > 0)
                return true;
        }
        return false;
    }
};

// The names of the settings files, in the order of their values.
const char* const type_names[] = {"round_robin", "gauntlet", "sprt", "team_match", "swiss"};
const char* const layout_names[] = {"simple", "compact", "full"};
const char* const summary_names[] = {"score", "points", "wld"};
const char* const sort_names[] = {"winrate", "points"};

// The index of a name in a table, -1 when absent.
int32_t name_index(const char* text, const char* const* names, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (std::strcmp(text, names[i]) == 0)
            return i;
    return -1;
}

void append_pairing(string_builder& out, const pairing& p)
{
    // Prints opening/round/game_in_round: white-black, e.g. "0/2/1: 3-0".
    out.appendf("%d/%d/%d: %d-%d\n", p.opening, p.round, p.game_in_round, p.white, p.black);
}

int cmd_pairings(int argc, char** argv)
{
    if (argc < 4)
        return check::fail("usage: pairings TYPE COUNT CYCLES [--seeds S] [--reverse] [--same-round] [--base B] [--summary]");
    pairing_request r;
    // A type may be given by name or as a raw number from 0 to 255. The number form reaches values
    // that have no name in type_names.
    int32_t type = name_index(argv[1], type_names, 5);
    if (type < 0 && (!parse_int(argv[1], type) || type < 0 || type > 255))
        return check::fail("unknown tournament type %s", argv[1]);
    r.type = uint8_t(type);
    // Count and cycles are only parsed here; make_pairings receives them unchecked.
    if (!parse_int(argv[2], r.participant_count) || !parse_int(argv[3], r.cycles))
        return check::fail("bad count or cycles");
    bool summary = false;
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seeds") == 0 && i + 1 < argc) {
            if (!parse_int(argv[++i], r.seeds))
                return check::fail("bad seed count %s", argv[i]);
        } else if (std::strcmp(argv[i], "--base") == 0 && i + 1 < argc) {
            if (!parse_int(argv[++i], r.opening_base))
                return check::fail("bad opening base %s", argv[i]);
        } else if (std::strcmp(argv[i], "--reverse") == 0) {
            r.repeat_reverse = true;
        } else if (std::strcmp(argv[i], "--same-round") == 0) {
            r.repeat_same_round = true;
        } else if (std::strcmp(argv[i], "--summary") == 0) {
            summary = true;
        } else {
            return check::fail("unknown option %s", argv[i]);
        }
    }
    pairing_list list = make_pairings(r);
    string_builder out;
    if (summary) {
        // The summary mode prints only the count, the flag and the last pairing, for schedules too
        // long to compare in full.
        out.appendf("count %d\nsingle_game_rounds %d\n", list.pairings.count, list.single_game_rounds ? 1 : 0);
        if (list.pairings.count > 0) {
            out.append_cstr("last ");
            append_pairing(out, list.pairings.last());
        }
        return write_all(out) ? 0 : 1;
    }
    for (const pairing& p : list.pairings) {
        append_pairing(out, p);
        // Flushes in chunks of about 60000 bytes, so a long schedule never builds up in one
        // buffer; a failed write ends the command with status 1.
        if (out.length() > 60000) {
            if (!write_all(out))
                return 1;
            out.clear();
        }
    }
    out.appendf("single_game_rounds %d\n", list.single_game_rounds ? 1 : 0);
    return write_all(out) ? 0 : 1;
}

bool parse_sort(const char* text, crosstable_sort& sort)
{
    int32_t k = name_index(text, sort_names, 2);
    sort = crosstable_sort(k < 0 ? 0 : k);
    return k >= 0;
}

int cmd_swiss_round(int argc, char** argv)
{
    if (argc < 2)
        return check::fail("usage: swiss-round FILE [--sort winrate|points]");
    crosstable_sort sort = crosstable_sort::winrate;
    for (int i = 2; i < argc; ++i) {
        // A --sort with a bad or missing value falls through to the error, so the reset sort value
        // is never used.
        if (std::strcmp(argv[i], "--sort") == 0 && i + 1 < argc && parse_sort(argv[i + 1], sort))
            ++i;
        else
            return check::fail("unknown option %s", argv[i]);
    }
    // The core services are started only after the options are accepted, so a usage error never
    // initialises them.
    core_scope core;
    word_file file;
    if (!file.load(argv[1]))
        return check::fail("cannot read %s", argv[1]);
    crosstable table;
    // Rebuilds are held while players and results are loaded one line at a time, and released once
    // the round is set.
    table.hold_rebuilds();
    table.set_format(crosstable_layout::compact, crosstable_summary::score, sort);
    pairing_list list;
    char* w[8];
    int32_t count = 0;
    int32_t v[5] = {};
    while (file.next(w, count, 8)) {
        bool ok = true;
        // Words 1 to 5 must all be integers; v[k - 1] takes word k. A word that fails parsing
        // sends the line to "not understood".
        for (int32_t k = 1; k < count && k < 6; ++k)
            ok = ok && parse_int(w[k], v[k - 1]);
        // "players N" adds players named p0, p1 and so on, up to 1000000 of them.
        if (ok && std::strcmp(w[0], "players") == 0 && count == 2 && v[0] >= 0 && v[0] <= 1000000) {
            for (int32_t p = 0; p < v[0]; ++p) {
                char name[24];
                std::snprintf(name, sizeof name, "p%d", p);
                table.add_player(string(name), false);
            }
        } else if (ok && std::strcmp(w[0], "pair") == 0 && count == 6) {
            // A pair line is OPENING ROUND GAME WHITE BLACK, in the field order of pairing. Its
            // position among the pair lines, counted from 0, is the game number used by result
            // lines.
            list.pairings.push(pairing{v[0], v[1], v[2], v[3], v[4]});
        } else if (ok && std::strcmp(w[0], "result") == 0 && count == 4) {
            if (v[0] < 0 || v[0] >= list.pairings.count)
                return check::fail("line %d: no pairing for game %d", file.line, v[0]);
            // "result GAME X Y" takes white and black from that pairing; X and Y must fit in a
            // byte before add_result sees them.
            const pairing& p = list.pairings[v[0]];
            if (v[1] < 0 || v[1] > 255 || v[2] < 0 || v[2] > 255 ||
                !table.add_result(v[0], p.white, p.black, uint8_t(v[1]), uint8_t(v[2])))
                return check::fail("line %d: result refused", file.line);
        } else {
            return check::fail("line %d: not understood", file.line);
        }
    }
    // The round of the last pair line is taken as the current round, and the next round is
    // last_round + 1. With no pair lines this gives round 0, then 1.
    int32_t last_round = list.pairings.count > 0 ? list.pairings.last().round : 0;
    table.set_round(last_round, last_round + 1);
    table.release_rebuilds();
    array<swiss_standing> standings;
    table.standings(standings);
    hash_set<uint64_t> played;
    table.played_pairs(played);
    // swiss_pair_round appends to list, so only the pairings from this index on are the new round
    // and get printed.
    int32_t first_new = list.pairings.count;
    bool relaxed = false;
    if (!swiss_pair_round(list, standings, played, &relaxed)) {
        std::fprintf(stderr, "failed to generate next swiss round\n");
        return 1;
    }
    string_builder out;
    // Prints a first line "relaxed" when swiss_pair_round reports it through the flag.
    if (relaxed)
        out.append_cstr("relaxed\n");
    for (int32_t g = first_new; g < list.pairings.count; ++g) {
        const pairing& p = list.pairings[g];
        out.appendf("pair %d %d %d %d %d\n", p.opening, p.round, p.game_in_round, p.white, p.black);
    }
    return write_all(out) ? 0 : 1;
}

int cmd_crosstable(int argc, char** argv)
{
    if (argc < 2)
        return check::fail("usage: crosstable FILE [options]");
    crosstable_layout type = crosstable_layout::compact;
    crosstable_summary compact = crosstable_summary::score;
    crosstable_sort sort = crosstable_sort::winrate;
    bool anomalies = false, team = false, html = false;
    int32_t round = -1, total_rounds = -1, total = -1;
    string description, status;
    for (int i = 2; i < argc; ++i) {
        const char* o = argv[i];
        // The option's possible argument; null when o is the last word.
        const char* a = i + 1 < argc ? argv[i + 1] : nullptr;
        // Set for options that take an argument, so it is skipped after handling. An option whose
        // argument is missing falls through to the flag branch and fails as unknown.
        bool used = true;
        if (std::strcmp(o, "--type") == 0 && a) {
            int32_t k = name_index(a, layout_names, 3);
            if (k < 0)
                return check::fail("unknown type %s", a);
            type = crosstable_layout(k);
        } else if (std::strcmp(o, "--compact") == 0 && a) {
            int32_t k = name_index(a, summary_names, 3);
            if (k < 0)
                return check::fail("unknown compact type %s", a);
            compact = crosstable_summary(k);
        } else if (std::strcmp(o, "--sort") == 0 && a) {
            if (!parse_sort(a, sort))
                return check::fail("unknown sort %s", a);
        } else if (std::strcmp(o, "--swiss") == 0 && a) {
            // Takes ROUND/TOTAL, e.g. "3/9" sets round 3 of 9. Without the option both stay -1.
            if (std::sscanf(a, "%d/%d", &round, &total_rounds) != 2)
                return check::fail("bad round %s", a);
        } else if (std::strcmp(o, "--total") == 0 && a) {
            if (!parse_int(a, total))
                return check::fail("bad total %s", a);
        } else if (std::strcmp(o, "--description") == 0 && a) {
            description = unescape(a);
        } else if (std::strcmp(o, "--status") == 0 && a) {
            status = unescape(a);
        } else {
            used = false;
            if (std::strcmp(o, "--anomalies") == 0)
                anomalies = true;
            else if (std::strcmp(o, "--team") == 0)
                team = true;
            else if (std::strcmp(o, "--html") == 0)
                html = true;
            else
                return check::fail("unknown option %s", o);
        }
        if (used)
            ++i;
    }
    core_scope core;
    word_file file;
    if (!file.load(argv[1]))
        return check::fail("cannot read %s", argv[1]);
    crosstable table;
    table.hold_rebuilds();
    char* w[8];
    int32_t count = 0;
    hash_set<int32_t> games;
    // Two words, the second holding the rest of the line: w[0] is the keyword and w[1] everything
    // after it.
    while (file.next(w, count, 2, true)) {
        if (std::strcmp(w[0], "player") == 0 && count == 2) {
            // NAME may hold spaces; a last word "seed" marks a seed.
            char* name = w[1];
            size_t len = std::strlen(name);
            // The name must keep at least one character before " seed". "Ann Lee seed" becomes the
            // seeded player "Ann Lee", while a player named just "seed" stays unseeded.
            bool seed = len > 5 && std::strcmp(name + len - 5, " seed") == 0;
            if (seed) {
                len -= 5;
                while (len > 0 && name[len - 1] == ' ')
                    --len;
                name[len] = 0;
            }
            if (table.add_player(string(name), seed) < 0)
                return check::fail("line %d: player refused", file.line);
            continue;
        }
        char* words[8];
        int32_t n = 0;
        // Split the rest of the line into numbers.
        for (char* p = count == 2 ? w[1] : nullptr; p && *p && n < 8;) {
            while (*p == ' ' || *p == '\t')
                ++p;
            if (!*p)
                break;
            words[n++] = p;
            while (*p && *p != ' ' && *p != '\t')
                ++p;
            if (*p)
                *p++ = 0;
        }
        int32_t v[5] = {};
        bool ok = true;
        for (int32_t k = 0; k < n && k < 5; ++k)
            ok = ok && parse_int(words[k], v[k]);
        // "result GAME WHITE BLACK X Y" needs exactly five integers; X and Y must fit in a byte.
        if (ok && std::strcmp(w[0], "result") == 0 && n == 5) {
            if (v[3] < 0 || v[3] > 255 || v[4] < 0 || v[4] > 255 ||
                !table.add_result(v[0], v[1], v[2], uint8_t(v[3]), uint8_t(v[4])))
                return check::fail("line %d: result refused", file.line);
            // Each distinct game number is counted once; the count becomes the total number of
            // games unless --total gives one.
            games.find_or_insert(v[0]);
        } else if (ok && std::strcmp(w[0], "remove") == 0 && n == 1) {
            table.remove_result(v[0]);
        } else {
            return check::fail("line %d: not understood", file.line);
        }
    }
    // All formatting is applied while rebuilds are still held, then one rebuild produces the
    // output.
    table.set_format(type, compact, sort);
    table.set_show_anomalies(anomalies);
    table.set_team_match(team);
    table.set_round(round, total_rounds);
    table.set_total_games(total >= 0 ? total : games.count());
    table.set_description(description);
    table.status_text = status;
    table.release_rebuilds();
    table.rebuild();
    const string& out = html ? table.get_html() : table.get_text();
    return std::fwrite(out.c_str(), 1, size_t(out.length()), stdout) == size_t(out.length()) ? 0 : 1;
}

int cmd_elo(int argc, char** argv)
{
    int32_t w, l, d;
    if (argc != 4 || !parse_int(argv[1], w) || !parse_int(argv[2], l) || !parse_int(argv[3], d))
        return check::fail("usage: elo W L D");
    // The counts go to estimate_elo as parsed, with no range check here.
    elo_estimate e = estimate_elo(w, l, d);
    string_builder out;
    out.appendf("elo %.17g\nerror %.17g\n", e.elo, e.error);
    return write_all(out) ? 0 : 1;
}

int cmd_sprt(int argc, char** argv)
{
    int32_t w, l, d;
    if (argc < 4 || !parse_int(argv[1], w) || !parse_int(argv[2], l) || !parse_int(argv[3], d))
        return check::fail("usage: sprt W L D [--elo0 E] [--elo1 E] [--alpha A] [--beta B] [--name NAME]");
    // Defaults: elo0 0, elo1 5, alpha and beta 0.05.
    double elo0 = 0, elo1 = 5, alpha = 0.05, beta = 0.05;
    const char* name = nullptr;
    // The condition reduces to i < argc; a missing argument shows up as a == nullptr.
    for (int i = 4; i + 1 < argc + 1; ++i) {
        const char* o = argv[i];
        const char* a = i + 1 < argc ? argv[i + 1] : nullptr;
        double* target = std::strcmp(o, "--elo0") == 0   ? &elo0
                         : std::strcmp(o, "--elo1") == 0  ? &elo1
                         : std::strcmp(o, "--alpha") == 0 ? &alpha
                         : std::strcmp(o, "--beta") == 0  ? &beta
                                                          : nullptr;
        // A numeric option is consumed together with its argument only when the argument parses as
        // a double; otherwise the option is reported as unknown.
        if (target && a && parse_double(a, *target)) {
            ++i;
        } else if (std::strcmp(o, "--name") == 0 && a) {
            name = a;
            ++i;
        } else {
            return check::fail("unknown option %s", o);
        }
    }
    core_scope core;
    sprt_state state;
    state.init(elo0, elo1, alpha, beta);
    // init marks the parameters invalid, and nothing is printed on stdout in that case.
    if (state.invalid) {
        std::fprintf(stderr, "invalid sprt parameters\n");
        return 1;
    }
    string_builder status;
    text_ref set_name = name ? text_ref::from_chars(name, int32_t(std::strlen(name))) : text_ref{};
    // Without --name, no set name is passed. The decision code and the status text that
    // sprt_status builds are printed after the numbers.
    int32_t decision = sprt_status(state, w, l, d, name ? &set_name : nullptr, status);
    string_builder out;
    out.appendf("llr %.17g\nbounds %.17g %.17g\ndraw_elo %.17g\ndecision %d\n", state.llr, state.lower_bound,
                state.upper_bound, state.draw_elo(), decision);
    out.append_text_ref(status.view());
    return write_all(out) ? 0 : 1;
}

// Each registration names the command and its usage text, and binds the command function.
CHECK_COMMAND("pairings", "TYPE COUNT CYCLES [--seeds S] [--reverse] [--same-round] [--base B] [--summary]",
              cmd_pairings);
CHECK_COMMAND("swiss-round", "FILE [--sort winrate|points]", cmd_swiss_round);
CHECK_COMMAND("crosstable",
              "FILE [--type simple|compact|full] [--compact score|points|wld] [--sort winrate|points] [--anomalies] "
              "[--team] [--swiss ROUND/TOTAL] [--total N] [--description TEXT] [--status TEXT] [--html]",
              cmd_crosstable);
CHECK_COMMAND("elo", "W L D", cmd_elo);
CHECK_COMMAND("sprt", "W L D [--elo0 E] [--elo1 E] [--alpha A] [--beta B] [--name NAME]", cmd_sprt);

}  // namespace check_games
