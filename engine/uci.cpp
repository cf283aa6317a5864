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
#include "engine/workers.h"

static const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
static const int LINE_SIZE = 65536;

static char input_line[LINE_SIZE];
static char position_line[LINE_SIZE];
static char option_value[LINE_SIZE];
// "go infinite": the answer waits for "stop" even when the search ends by itself.
static std::atomic<uint8_t> go_infinite;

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
    if (state->stop.load() && !state->uci_stop.load()) return;
    if (go_infinite.load() && !wait_for_release(state, 0)) return;
    print_bestmove(&result);
}

static void ponder_job(search_state* state) {
    search_result result;
    think(&result, state, 100, SEARCH_UCI, nullptr);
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
    print_buffered("option name Threads type spin min 1 max 512 default 1\n");
    print_buffered("option name SyzygyPath type string default <empty>\n");
    print_buffered("option name SyzygyEnable type check default true\n");
    print_buffered("uciok\n");
    flush_output(stdout);
}

static void apply_moves(const char* text, search_state* state) {
    char word[256];
    for (;;) {
        text = next_word(text, word);
        if (!word[0]) break;
        if (!play_move_text(state, word)) {
            print_buffered("info string invalid move: %s\n", word);
            flush_output(stdout);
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
        int n = atoi(value);
        if (n < 1) n = 1;
        if (n > 512) n = 512;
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
            parse_fen(state, fen);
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
    stop_searches();
    state->stop.exchange(0);
    state->max_depth = 100;
    state->node_limit = ~0ull;
    enum { TIME_NONE, TIME_CLOCK, TIME_FIXED } mode = TIME_NONE;
    int ponder = 0, infinite = 0;
    int64_t wtime = 0, btime = 0, winc = 0, binc = 0, movestogo = 0, movetime = 0;
    char word[256], number[256];
    const char* text = args;
    for (;;) {
        text = next_word(text, word);
        if (!word[0]) break;
        int64_t* target = nullptr;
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
            if (word[0] == 'd') state->max_depth = atoi(number);
            else state->node_limit = strtoull(number, nullptr, 10);
            continue;
        }
        if (target) {
            text = next_word(text, number);
            *target = atoll(number);
            mode = target == &movetime ? TIME_FIXED : TIME_CLOCK;
        }
    }
    if (mode == TIME_FIXED) move_time = (int32_t)movetime;
    else if (mode == TIME_CLOCK) {
        const int64_t time = state->side == WHITE ? wtime : btime;
        const int64_t inc = state->side == WHITE ? winc : binc;
        move_time = allot_time(state->game_ply, (int)movestogo, (int)time, (int)inc);
    } else move_time = 1073741823;
    stop_searches();
    go_infinite.store(infinite);
    // Cleared and set here, before the job starts, so that a "stop" or a
    // "ponderhit" that follows at once is never undone by the starting search.
    state->uci_stop.exchange(0);
    state->pondering.exchange(ponder ? 1 : 0);
    start_worker(0, ponder ? ponder_job : go_job);
}

static void uci_perft(const char* args, search_state* state) {
    stop_searches();
    char word[256];
    next_word(args, word);
    const int n = atoi(word);
    for (int d = 1; d <= n; d++) {
        if (state->game_ply + d > UNDO_SIZE) break;
        const uint32_t start = millisecond_clock();
        const int64_t count = perft(state, (unsigned)d);
        print_buffered("Perft %d\tNoeuds = %lld", d, (long long)count);
        print_buffered("\tTemps  = %u ms\n", millisecond_clock() - start);
        flush_output(stdout);
    }
}

void uci_loop(search_state* state) {
    create_worker_pool(state, thread_count < 1 ? 1 : thread_count);
    uci_identify();
    stop_searches();
    setup_new_game(state, START_FEN);
    position_line[0] = 0;
    char word[256];
    while (fgets(input_line, LINE_SIZE, stdin)) {
        const char* args = next_word(input_line, word);
        if (!word[0]) continue;
        if (!strcmp(word, "quit")) break;
        if (!strcmp(word, "isready")) {
            print_flush("readyok\n");
        } else if (!strcmp(word, "uci")) {
            uci_identify();
        } else if (!strcmp(word, "setoption")) {
            uci_setoption(args, state);
            fflush(stdout);
        } else if (!strcmp(word, "ucinewgame")) {
            stop_searches();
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
            state->pondering.exchange(0);
        } else if (!strcmp(word, "perft") || !strcmp(word, "Perft")) {
            uci_perft(args, state);
        } else if (!strcmp(word, "datagen")) {
            stop_searches();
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
    }
    stop_searches();
    release_tablebases();
}
