// Plays the fuzzer's bytes to the engine as one session on main_state: console
// lines until one says "uci", UCI lines after it. After every line, once a search
// it started has stopped thinking, the board must be sound: bitboards, mailbox and
// king squares agree, the key equals one computed afresh, and one ply of moves
// keeps keys and accumulators equal to fresh ones.
//
// Left out so that an input runs in milliseconds: perft and divide deeper than 3
// (up to the refused depths), "datagen", and Hash or Threads settings above 16 MB
// or 4 threads. Every "go" gets a node limit, and the console's searches one too.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/console.h"
#include "engine/makemove.h"
#include "engine/movegen.h"
#include "engine/nn.h"
#include "engine/position.h"
#include "engine/search.h"
#include "engine/setup.h"
#include "engine/tablebase.h"
#include "engine/tables.h"
#include "engine/tt.h"
#include "engine/uci.h"
#include "engine/workers.h"

static const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
static const uint64_t NODE_CAP = 256;

static void check(bool ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "broken: %s\n", what);
        abort();
    }
}

static void check_board(search_state* s) {
    check(s->search_ply == 0, "search ply left above 0");
    check(s->accumulator_top == nullptr, "accumulators left in use");
    check(s->side == WHITE || s->side == BLACK, "side");
    check((s->colours[WHITE] & s->colours[BLACK]) == 0, "colours overlap");
    check(s->occupied == (s->colours[WHITE] | s->colours[BLACK]), "occupied");
    check(s->pieces[0] == 0, "pieces[0]");
    uint64_t all = 0;
    for (int t = PAWN; t <= KING; t++) {
        check((all & s->pieces[t]) == 0, "piece types overlap");
        all |= s->pieces[t];
    }
    check(all == s->occupied, "type union");
    for (int sq = 0; sq < 64; sq++) {
        const int type = s->squares[sq];
        check(type >= 0 && type <= KING, "mailbox value");
        check((type != 0) == ((s->occupied >> sq) & 1), "mailbox");
        if (type) check((s->pieces[type] >> sq) & 1, "mailbox type");
    }
    for (int c = 0; c < 2; c++) {
        const uint64_t king = s->pieces[KING] & s->colours[c];
        check(king && (king & (king - 1)) == 0, "one king each");
        check(s->king_square[c] >= 0 && s->king_square[c] < 64 && (king >> s->king_square[c] & 1), "king square");
    }
    check(s->ep_square == -1 || (s->ep_square >= 16 && s->ep_square < 24) || (s->ep_square >= 40 && s->ep_square < 48),
          "en-passant square");
    check(s->game_ply >= s->settled_ply && s->game_ply <= GAME_PLY_LIMIT, "game ply");
    check(s->key == compute_key(s), "key");

    // One ply with the accumulators kept as the search keeps them: every move of
    // a special kind and the first few quiet ones (a fresh refresh is the cost).
    const uint64_t key = s->key;
    s->accumulator_top = s->accumulators;
    nn_refresh(s, &s->accumulators[0]);
    engine_move list[MAX_MOVES];
    const int count = generate_moves(s, s->side, list, ~0ull);
    static nn_accumulator fresh;
    int quiet = 0;
    for (int i = 0; i < count; i++) {
        if (list[i].kind == MOVE_QUIET && ++quiet > 4) continue;
        if (make_move(s, &list[i])) continue;
        check(s->key == compute_key(s), "key after a move");
        nn_refresh(s, &fresh);
        check(memcmp(&fresh, &s->accumulators[1], sizeof(fresh)) == 0, "accumulator after a move");
        unmake_move(s);
    }
    s->accumulator_top = nullptr;
    s->search_ply = 0;
    check(s->key == key && s->key == compute_key(s), "key after the moves were taken back");
}

// The number after the word "value" (0 without one).
static long value_of(const std::string& line) {
    const size_t at = line.find("value");
    return at == std::string::npos ? 0 : strtol(line.c_str() + at + 5, nullptr, 10);
}

// The word at or after at, as the engine splits words (codes 33 to 127; a NUL
// ends the text); at moves past it.
static std::string word_at(const std::string& line, size_t* at) {
    size_t i = *at;
    auto inside = [](unsigned char c) { return c >= 33 && c <= 127; };
    while (i < line.size() && line[i] && !inside((unsigned char)line[i])) i++;
    const size_t start = i;
    while (i < line.size() && inside((unsigned char)line[i])) i++;
    *at = i;
    return line.substr(start, i - start);
}

// Whether a line would run too long for fuzzing.
static bool too_slow(const std::string& line) {
    size_t at = 0;
    const std::string word = word_at(line, &at), next = word_at(line, &at);
    const char* first = word.c_str();
    const char* second = next.c_str();
    if (!strcmp(first, "perft") || !strcmp(first, "Perft") || !strcmp(first, "divide")) {
        const long depth = strtol(second, nullptr, 10);
        if (depth > 3 && depth <= MAX_PERFT_DEPTH) return true;
    }
    if (!strcmp(first, "datagen") || line.find("--datagen") != std::string::npos) return true;
    if (!strcmp(first, "setoption")) {
        if (line.find("Hash") != std::string::npos && line.find("Clear Hash") == std::string::npos &&
            value_of(line) > 16)
            return true;
        if (line.find("Threads") != std::string::npos && value_of(line) > 4) return true;
    }
    return false;
}

static void start_up() {
    // The engine's output is of no interest here.
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) dup2(null_fd, 1);
    check(tt_allocate(65536) != 0, "table");
    setup_new_game(&main_state, START);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        start_up();
        ready = true;
    }
    search_state* s = &main_state;
    // Every input starts a fresh session on the same engine.
    stop_all();
    own_book = 1;
    syzygy_enable = 1;
    release_tablebases();
    setup_new_game(s, START);
    s->uci_stop.exchange(0);

    const std::string text(reinterpret_cast<const char*>(data), size);
    bool uci = false, ended = false;
    size_t at = 0;
    while (at < text.size() && !ended) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (too_slow(line)) continue;
        if (uci) {
            size_t word_end = 0;
            // The engine reads a line up to its first NUL: the limit goes before it.
            if (word_at(line, &word_end) == "go")
                line = line.substr(0, line.find('\0')) + " nodes " + std::to_string(NODE_CAP);
            if (!uci_command(s, line.c_str())) ended = true;
            uci_wait_for_search();
        } else if (!line.empty()) {
            FILE* in = fmemopen(&line[0], line.size(), "r");
            check(in != nullptr, "fmemopen");
            console_input = in;
            for (;;) {
                s->node_limit = NODE_CAP;
                const int step = console_step(s);
                if (step == CONSOLE_GOES_ON) continue;
                if (step == CONSOLE_UCI) {
                    uci_start(s);
                    uci = true;
                } else if (!feof(in)) {
                    ended = true;  // "quit"
                }
                break;
            }
            console_input = stdin;
            fclose(in);
        }
        check_board(s);
    }
    if (uci) uci_finish();
    return 0;
}
