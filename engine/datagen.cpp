/*
 * Produces self-play training records. Each game starts from eight random legal plies from the
 * start position, retried when that ends early. The engine then searches each position silently
 * under a node limit and plays its best move until the game ends or runs too long. Positions with
 * an in-range score, not in check and not played from the book are packed into records, which
 * receive the game's result at the end. run_datagen seeds the generator from the clock and process
 * id, names its file from it, and writes whole games until the requested position count is
 * reached.
 */
#include "engine/datagen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "engine/bits.h"
#include "engine/makemove.h"
#include "engine/movegen.h"
#include "engine/position.h"
#include "engine/process_id.h"
#include "engine/search.h"
#include "engine/setup.h"
#include "engine/tablebase.h"
#include "engine/tt.h"

static const int OPENING_PLIES = 8;
// Scores outside ±32567 are not recorded, so every stored score fits the record's 16-bit field.
static const int32_t RECORD_SCORE_LIMIT = 32567;
static const uint64_t PROGRESS_EVERY = 128;

uint64_t datagen_node_limit = 7500;

static inline uint64_t rotr(uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }

uint64_t datagen_next(datagen_rng* rng) {
    const uint64_t a = rng->a, b = rng->b;
    rng->a = rotr(b ^ 0x9576080C75ECFC58ull, 9) + a;
    rng->b = (rotr(a, 1) ^ 0x678A7A75E2A3110Bull) + b;
    return rng->a;
}

void datagen_seed(datagen_rng* rng, uint64_t seed) {
    rng->a = rng->b = seed;
    // 64 steps are discarded before any output is used.
    for (int i = 0; i < 64; i++) datagen_next(rng);
}

// The process id goes in the high 32 bits and the seconds are xor-ed in: pid 5 at 1000 seconds
// gives 0x5000003E8, so runs started in the same second still differ.
uint64_t datagen_run_seed(uint64_t seconds, uint32_t pid) { return ((uint64_t)pid << 32) ^ seconds; }

void datagen_encode(const search_state* state, int32_t score, datagen_record* out) {
    memset(out, 0, sizeof(*out));
    out->score = (int16_t)score;
    out->black_to_move = state->side == BLACK;
    out->occupancy = state->occupied;
    uint64_t rest = state->occupied;
    // Pieces are packed two per byte in ascending square order. The code colour * 8 + type of the
    // k-th occupied square goes to the low nibble of pieces[k / 2] for even k and to the high
    // nibble for odd k.
    for (int k = 0; rest; k++) {
        const int s = pop_lowest(rest);
        const int code = colour_on(state, s) * 8 + state->squares[s];
        out->pieces[k / 2] |= (uint8_t)(k & 1 ? code << 4 : code);
    }
}

static int in_check(const search_state* state) {
    return is_attacked_no_king(state, state->king_square[state->side], state->side ^ 1);
}


int datagen_opening(search_state* state, datagen_rng* rng) {
    setup_new_game(state, START_FEN);
    engine_move list[MAX_MOVES];
    // Eight random moves are made. The ninth pass only checks that the position reached still has
    // material and a legal move. A return of 0 asks the caller for a new opening.
    for (int ply = 0; ply <= OPENING_PLIES; ply++) {
        if (insufficient_material(state)) return 0;
        const int count = legal_moves(state, list);
        if (count == 0) return 0;
        if (ply == OPENING_PLIES) break;
        make_move(state, &list[datagen_next(rng) % (uint64_t)count]);
    }
    state->search_ply = 0;
    return 1;
}

// A single earlier occurrence within the fifty-move window is enough.
static int repeated(const search_state* state) { return repetition_count(state) > 0; }

// Result codes are 1 when black is mated, -1 when white is, 0 for a draw, and -2 while play goes
// on. The fifty counter past 99 and a repetition are checked before any search for legal moves.
bool datagen_game_over(search_state* state, int32_t* result) {
    *result = -2;
    if (state->fifty > 99 || repeated(state)) {
        *result = 0;
        return true;
    }
    if (has_legal_move(state)) return false;
    if (!in_check(state)) *result = 0;
    else *result = state->side == BLACK ? 1 : -1;
    return true;
}

// Plays the game from the opening on the board; records go to records and their
// count to *count. The result code of the game, -2 when it was not decided.
static int32_t play_game(search_state* state, datagen_record* records, int* count) {
    *count = 0;
    state->node_limit = datagen_node_limit;
    state->max_depth = 100;
    int32_t result;
    if (datagen_game_over(state, &result)) return result;
    for (;;) {
        // The history must keep room for the search's own plies.
        if (state->game_ply >= GAME_PLY_LIMIT) return -2;
        // A "stop" before the command would otherwise end every search at once.
        state->stop.exchange(0);
        state->uci_stop.exchange(0);
        state->search_ply = 0;
        int32_t score = NO_VALUE;
        search_result searched;
        think(&searched, state, 100, SEARCH_SILENT, &score);
        // A book move comes without a score: such a position is not recorded.
        if (!searched.from_book && score >= -RECORD_SCORE_LIMIT && score <= RECORD_SCORE_LIMIT && !in_check(state) &&
            *count < DATAGEN_GAME_RECORDS)
            datagen_encode(state, score, &records[(*count)++]);
        // With no move, or one that make_move refuses, the game ends with whatever
        // datagen_game_over finds, and -2 when it finds no ending.
        if (searched.best.kind == MOVE_NONE || make_move(state, &searched.best)) {
            datagen_game_over(state, &result);
            return result;
        }
        state->search_ply = 0;
        if (state->fifty > 99 || repeated(state)) return 0;
        if (!has_legal_move(state)) return in_check(state) ? (state->side == BLACK ? 1 : -1) : 0;
    }
}

int datagen_game(search_state* state, datagen_rng* rng, datagen_record* records) {
    while (!datagen_opening(state, rng)) {}
    int count = 0;
    const int32_t result = play_game(state, records, &count);
    // An undecided game has no label to give its positions.
    if (result == -2) return 0;
    // Labels each position from white's side: 2 for a white win, 1 for a draw, 0 for a black win.
    const uint8_t code = result == 1 ? 2 : result == 0 ? 1 : 0;
    for (int i = 0; i < count; i++) records[i].result = code;
    return count;
}

bool run_datagen(search_state* state, uint64_t count) {
    datagen_record* records = (datagen_record*)malloc(DATAGEN_GAME_RECORDS * sizeof(datagen_record));
    if (!records) return false;
    if (!tb_loaded) report_tablebases("c:/syzygy");

    datagen_rng rng;
    datagen_seed(&rng, datagen_run_seed((uint64_t)time(nullptr), process_id()));
    char name[256];
    snprintf(name, sizeof(name), "velkor_datagen_%llx.bin", (unsigned long long)datagen_next(&rng));
    FILE* file = fopen(name, "wb");
    if (!file) {
        free(records);
        fprintf(stderr, "failed to create %s", name);
        return false;
    }

    // Unbuffered, so that each game reaches the file in one write of its own.
    setvbuf(file, nullptr, _IONBF, 0);

    bool written = true;
    uint64_t remaining = count, total = 0, games = 0;
    while (remaining > 0) {
        const int n = datagen_game(state, &rng, records);
        if (n > 0) {
            // Whole games only: a run ended from outside leaves no partial game.
            if (fwrite(records, sizeof(datagen_record), (size_t)n, file) != (size_t)n || fflush(file) != 0) {
                fprintf(stderr, "failed to write %s\n", name);
                written = false;
                break;
            }
        }
        // The last game is written whole even when it overshoots: with 30 positions left and a
        // game of 45, all 45 are written and the run stops.
        if (remaining <= (uint64_t)n) break;
        remaining -= (uint64_t)n;
        total += (uint64_t)n;
        // Progress counts games, including undecided ones that wrote nothing.
        if (++games % PROGRESS_EVERY == 0) {
            printf("\r%llu positions\n", (unsigned long long)total);
            fflush(stdout);
        }
    }

    if (fclose(file) != 0 && written) {
        fprintf(stderr, "failed to write %s\n", name);
        written = false;
    }
    free(records);
    if (!written) return false;
    printf("done\n");
    fflush(stdout);
    return true;
}
