#include "engine/uci.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "engine/clock.h"
#include "engine/datagen.h"
#include "engine/makemove.h"
#include "engine/nn.h"
#include "engine/output.h"
#include "engine/perft.h"
#include "engine/search.h"
#include "engine/setup.h"
#include "engine/tablebase.h"
#include "engine/tt.h"
#include "engine/worker_thread.h"
#include "engine/workers.h"

static const int LINE_SIZE = 65536;

static char input_line[LINE_SIZE];
static char position_line[LINE_SIZE];
static char option_value[LINE_SIZE];
// "go infinite": the answer waits for "stop" even when the search ends by itself.
static std::atomic<uint8_t> go_infinite;
// Set by "go" until the job's search has returned (its answer may still wait).
static std::atomic<uint8_t> thinking;
// The game ply of the position the last "go" searched: a "ponderhit" settles it.
static int32_t go_ply;
// Set when the last position's moves ran past the history the engine can hold:
// the board then shows an earlier position, perhaps with the other side to move,
// so "go" answers no move rather than a move for the wrong position.
static uint8_t game_too_long;

static inline int word_char(unsigned char c) { return c >= 33 && c <= 127; }

// Copies the next word (at most 255 characters) into word and returns the text
// after it; word is empty at the end of the text.
static const char* next_word(const char* text, char* word) {
    while (*text && !word_char((unsigned char)*text)) text++;
    int n = 0;
    while (*text && word_char((unsigned char)*text)) {
        if (n < 255) word[n++] = *text;
        text++;
    }
    word[n] = 0;
    return text;
}

// Stops every search; when a ponder move was taken back from the board, the
// stored position text no longer describes the board and is dropped, so the next
// "position" command is read in full.
static void stop_searches() {
    if (stop_all()) position_line[0] = 0;
}

void print_bestmove(const search_result* result) {
    char best[8], ponder[8];
    if (result->ponder.kind != MOVE_NONE)
        print_buffered("bestmove %s ponder %s\n", move_text(best, &result->best), move_text(ponder, &result->ponder));
    else print_buffered("bestmove %s\n", move_text(best, &result->best));
    flush_output(stdout);
}

// Holds the answer until "stop" (or "ponderhit" when pondering); 0 when the
// search was cancelled by another command meanwhile.
static int wait_for_release(search_state* state, int pondering) {
    for (;;) {
        if (state->uci_stop.load()) return 1;
        if (pondering && !state->pondering.load()) return 1;
        if (!pondering && !go_infinite.load()) return 1;
        if (state->stop.load()) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

static void go_job(search_state* state) {
    search_result result;
    think(&result, state, state->max_depth, SEARCH_UCI, nullptr);
    thinking.store(0);
    if (state->stop.load() && !state->uci_stop.load()) return;
    if (go_infinite.load() && !wait_for_release(state, 0)) return;
    print_bestmove(&result);
}

static void ponder_job(search_state* state) {
    search_result result;
    think(&result, state, MAX_SEARCH_DEPTH, SEARCH_UCI, nullptr);
    thinking.store(0);
    if (!wait_for_release(state, 1)) return;
    // After "ponderhit" an infinite search still waits for "stop".
    if (go_infinite.load() && !wait_for_release(state, 0)) return;
    print_bestmove(&result);
}

void uci_identify() {
    print_buffered("id name VelkorBB NN 4.5\n");
    print_buffered("id author the Velkor developers\n");
    print_buffered("option name Hash type spin min 1 max 65536 default 32\n");
    print_buffered("option name Clear Hash type button\n");
    print_buffered("option name Ponder type check default false\n");
    print_buffered("option name OwnBook type check default true\n");
    print_buffered("option name Threads type spin min 1 max %d default 1\n", MAX_THREADS);
    print_buffered("option name SyzygyPath type string default <empty>\n");
    print_buffered("option name SyzygyEnable type check default true\n");
    print_buffered("uciok\n");
    flush_output(stdout);
}

// A number word as a decimal integer (0 without digits), kept within +-1e9 so
// that no sum or product of the time arithmetic can overflow.
static int32_t read_number(const char* word) {
    const long long n = strtoll(word, nullptr, 10);
    if (n > 1000000000) return 1000000000;
    if (n < -1000000000) return -1000000000;
    return (int32_t)n;
}

static void apply_moves(const char* text, search_state* state) {
    char word[256];
    for (;;) {
        text = next_word(text, word);
        if (!word[0]) break;
        if (!play_move_text(state, word)) {
            print_buffered("info string invalid move: %s\n", word);
            flush_output(stdout);
            if (state->game_ply >= GAME_PLY_LIMIT) {
                game_too_long = 1;
                // The stored text is no longer the board's: the next command is read in full.
                position_line[0] = 0;
            }
            break;
        }
    }
    state->search_ply = 0;
}

static void uci_setoption(const char* args, search_state* state) {
    char word[256], name[256];
    const char* rest = next_word(args, word);
    if (strcmp(word, "name") != 0) {
        print_flush("info string name expected\n");
        return;
    }
    name[0] = 0;
    const char* value = "";
    for (;;) {
        const char* after = next_word(rest, word);
        if (!word[0]) break;
        if (!strcmp(word, "value")) {
            value = after;
            while (*value && !word_char((unsigned char)*value)) value++;
            break;
        }
        // Names longer than the buffer are cut.
        size_t at = strlen(name);
        if (at && at + 1 < sizeof(name)) name[at++] = ' ';
        for (const char* c = word; *c && at + 1 < sizeof(name); c++) name[at++] = *c;
        name[at] = 0;
        rest = after;
    }
    if (!strcmp(name, "Clear Hash")) {
        tt_clear();
    } else if (!strcmp(name, "Hash")) {
        stop_searches();
        const uint64_t old_mb = tt_size / 65536;
        if (!tt_resize(atoll(value)))
            print_flush("info string Failed to allocate memory for transposition table, keeping %llu MB\n",
                        (unsigned long long)old_mb);
    } else if (!strcmp(name, "Threads")) {
        stop_searches();
        // The message names the value asked for and the cap that applies.
        const int asked = read_number(value);
        int n = asked < 1 ? 1 : asked;
        // More threads than processors take turns: the clock's checks come late
        // and every stop waits for them all, so the search would overrun its time.
        const int processors = processor_count();
        if (n > processors && processors <= MAX_THREADS) {
            print_flush("info string Threads %d is more than the %d processors of this machine, using %d\n", n,
                        processors, processors);
            n = processors;
        } else if (n > MAX_THREADS) {
            print_flush("info string Threads %d is more than the maximum %d, using %d\n", n, MAX_THREADS, MAX_THREADS);
            n = MAX_THREADS;
        }
        create_worker_pool(state, n);
    } else {
        size_t n = 0;
        while (value[n] && (unsigned char)value[n] >= 32 && (unsigned char)value[n] <= 127) n++;
        memcpy(option_value, value, n);
        option_value[n] = 0;
        if (!strcmp(name, "OwnBook")) {
            stop_searches();
            own_book = !strcmp(option_value, "true");
        } else if (!strcmp(name, "Ponder")) {
            stop_searches();
        } else if (!strcmp(name, "SyzygyEnable")) {
            stop_searches();
            syzygy_enable = !strcmp(option_value, "true");
        } else if (!strcmp(name, "SyzygyPath")) {
            stop_searches();
            report_tablebases(option_value);
        } else {
            print_flush("info string uknown option: %s\n", name);
        }
    }
}

static void uci_position(const char* args, search_state* state) {
    stop_searches();
    const size_t stored = strlen(position_line);
    // An extension repeats the stored text and adds whole words to it.
    const int extension = stored && strncmp(args, position_line, stored) == 0 && !word_char((unsigned char)args[stored]);
    size_t n = 0;
    while (args[n] && args[n] != '\n' && args[n] != '\r') n++;
    memcpy(position_line, args, n);
    position_line[n] = 0;
    state->search_ply = 0;
    game_too_long = 0;
    if (extension) {
        apply_moves(args + stored, state);
        return;
    }
    char word[256];
    const char* text = args;
    for (;;) {
        const char* after = next_word(text, word);
        if (!word[0]) {
            position_line[0] = 0;
            return;
        }
        if (!strcmp(word, "startpos")) {
            parse_fen(state, START_FEN);
            state->key = compute_key(state);
            text = after;
        } else if (!strcmp(word, "fen")) {
            // The FEN runs to the next keyword.
            const char* end = after;
            while (*end && strncmp(end, "moves", 5) && strncmp(end, "fen", 3) && strncmp(end, "startpos", 8)) end++;
            char fen[512];
            size_t length = (size_t)(end - after);
            if (length >= sizeof(fen)) length = sizeof(fen) - 1;
            memcpy(fen, after, length);
            fen[length] = 0;
            // A refused FEN keeps the previous position; moves meant for the
            // refused one must not be played on it.
            if (parse_fen(state, fen) != 0) {
                position_line[0] = 0;
                return;
            }
            state->key = compute_key(state);
            text = end;
        } else if (!strcmp(word, "moves")) {
            apply_moves(after, state);
            return;
        } else {
            print_buffered("info string invalid position command: %s\n", word);
            flush_output(stdout);
            position_line[0] = 0;
            return;
        }
    }
}

static void uci_go(const char* args, search_state* state) {
    // The GUI's clock runs from the moment the command arrived.
    const uint32_t received = millisecond_clock();
    stop_searches();
    if (game_too_long) {
        print_buffered("info string game longer than %d plies, no move\n", GAME_PLY_LIMIT);
        print_buffered("bestmove 0000\n");
        flush_output(stdout);
        return;
    }
    state->stop.exchange(0);
    state->max_depth = 100;
    state->node_limit = ~0ull;
    enum { TIME_NONE, TIME_CLOCK, TIME_FIXED } mode = TIME_NONE;
    int ponder = 0, infinite = 0;
    int32_t wtime = 0, btime = 0, winc = 0, binc = 0, movestogo = 0, movetime = 0;
    char word[256], number[256];
    const char* text = args;
    for (;;) {
        text = next_word(text, word);
        if (!word[0]) break;
        int32_t* target = nullptr;
        if (!strcmp(word, "infinite")) {
            mode = TIME_NONE;
            infinite = 1;
        } else if (!strcmp(word, "ponder")) {
            ponder = 1;
        } else if (!strcmp(word, "wtime")) target = &wtime;
        else if (!strcmp(word, "btime")) target = &btime;
        else if (!strcmp(word, "winc")) target = &winc;
        else if (!strcmp(word, "binc")) target = &binc;
        else if (!strcmp(word, "movestogo")) target = &movestogo;
        else if (!strcmp(word, "movetime")) target = &movetime;
        else if (!strcmp(word, "depth") || !strcmp(word, "nodes")) {
            text = next_word(text, number);
            if (word[0] == 'd') state->max_depth = read_number(number);
            else state->node_limit = strtoull(number, nullptr, 10);
            continue;
        }
        if (target) {
            text = next_word(text, number);
            *target = read_number(number);
            mode = target == &movetime ? TIME_FIXED : TIME_CLOCK;
        }
    }
    if (state->max_depth > MAX_SEARCH_DEPTH) {
        print_flush("info string depth %d out of range, searching to depth %d\n", state->max_depth, MAX_SEARCH_DEPTH);
        state->max_depth = MAX_SEARCH_DEPTH;
    }
    if (mode == TIME_FIXED) {
        // A negative time is no time at all.
        move_time = movetime < 0 ? 0 : movetime;
        time_limit = move_time;
    } else if (mode == TIME_CLOCK) {
        const int32_t time = state->side == WHITE ? wtime : btime;
        const int32_t inc = state->side == WHITE ? winc : binc;
        move_time = allot_time(state->game_ply, movestogo, time, inc);
        time_limit = clock_limit(time);
    } else {
        move_time = 1073741823;
        time_limit = NO_TIME_LIMIT;
    }
    state->limit_start.store(received);
    stop_searches();
    go_infinite.store(infinite);
    state->skip_book = (infinite || ponder) ? 1 : 0;
    // Cleared and set here, before the job starts, so that a "stop" or a
    // "ponderhit" that follows at once is never undone by the starting search.
    state->uci_stop.exchange(0);
    state->pondering.exchange(ponder ? 1 : 0);
    go_ply = state->game_ply;
    thinking.store(1);
    start_worker(0, ponder ? ponder_job : go_job);
}

static void uci_perft(const char* args, search_state* state) {
    stop_searches();
    char word[256];
    next_word(args, word);
    const int n = read_number(word);
    if (n > MAX_PERFT_DEPTH) {
        print_flush("info string perft depth %d out of range, at most %d\n", n, MAX_PERFT_DEPTH);
        return;
    }
    for (int d = 1; d <= n; d++) {
        if (state->game_ply + d > UNDO_SIZE) break;
        const uint32_t start = millisecond_clock();
        const int64_t count = perft(state, (unsigned)d);
        print_buffered("Perft %d\tNoeuds = %lld", d, (long long)count);
        print_buffered("\tTemps  = %u ms\n", millisecond_clock() - start);
        flush_output(stdout);
    }
}

void uci_start(search_state* state) {
    create_worker_pool(state, thread_count < 1 ? 1 : thread_count);
    uci_identify();
    stop_searches();
    setup_new_game(state, START_FEN);
    position_line[0] = 0;
}

int uci_command(search_state* state, const char* line) {
    char word[256];
    const char* args = next_word(line, word);
    if (!word[0]) return 1;
    if (!strcmp(word, "quit")) return 0;
    if (!strcmp(word, "isready")) {
        print_flush("readyok\n");
    } else if (!strcmp(word, "uci")) {
        uci_identify();
    } else if (!strcmp(word, "setoption")) {
        uci_setoption(args, state);
        fflush(stdout);
    } else if (!strcmp(word, "ucinewgame")) {
        stop_searches();
        game_too_long = 0;
        setup_new_game(state, START_FEN);
        position_line[0] = 0;
    } else if (!strcmp(word, "position")) {
        uci_position(args, state);
    } else if (!strcmp(word, "go")) {
        uci_go(args, state);
    } else if (!strcmp(word, "stop")) {
        state->uci_stop.exchange(1);
        stop_searches();
    } else if (!strcmp(word, "ponderhit")) {
        // The engine's clock starts now, and the ponder move is the game's. Only
        // this thread clears pondering, so the test and the exchange agree.
        if (state->pondering.load()) {
            state->limit_start.store(millisecond_clock());
            state->pondering.exchange(0);
            state->settled_ply = go_ply;
        }
    } else if (!strcmp(word, "perft") || !strcmp(word, "Perft")) {
        uci_perft(args, state);
    } else if (!strcmp(word, "datagen")) {
        stop_searches();
        // The generator's searches end by nodes, never by a clock of an earlier "go".
        time_limit = NO_TIME_LIMIT;
        state->skip_book = 0;
        run_datagen(state, DATAGEN_POSITIONS);
        // The generator leaves its last game on the board.
        position_line[0] = 0;
        fflush(stdout);
    } else if (!strcmp(word, "e") || !strcmp(word, "eval")) {
        stop_searches();
        print_flush("SCORE : %d\n", nn_evaluate(state));
    } else {
        print_flush("info string unsupported uci command: %s\n", word);
    }
    return 1;
}

void uci_wait_for_search() {
    while (thinking.load()) std::this_thread::yield();
}

void uci_finish() {
    stop_searches();
    release_tablebases();
}

// Reads one line without its line end into input_line: 1 read, 0 end of input,
// -1 a line too long for the buffer, read to its end and dropped.
static int read_line(FILE* in) {
    size_t n = 0;
    int c, any = 0, overlong = 0;
    while ((c = getc(in)) != EOF) {
        any = 1;
        if (c == '\n') break;
        if (n < (size_t)LINE_SIZE - 1) input_line[n++] = (char)c;
        else overlong = 1;
    }
    input_line[n] = 0;
    if (!any) return 0;
    return overlong ? -1 : 1;
}

void uci_loop(search_state* state) {
    uci_start(state);
    for (;;) {
        const int got = read_line(stdin);
        if (got == 0) break;
        if (got < 0) {
            // Its tail is no command of its own, and a cut command would be wrong.
            print_flush("info string line longer than %d characters ignored\n", LINE_SIZE - 1);
            continue;
        }
        if (!uci_command(state, input_line)) break;
    }
    uci_finish();
}
