// The search: iterative deepening over a principal variation search with a
// quiescence search at its leaves, shared transposition table, Lazy-SMP helpers.
#pragma once
#include <cstdint>

#include "engine/position.h"

// Milliseconds the next search may use; 2000000 means no time limit.
extern int32_t move_time;
// Milliseconds after the state's limit_start that no iteration may pass, not even
// the first ones that ignore move_time: what the clock allows, less the reserve.
extern int32_t time_limit;
constexpr int32_t NO_TIME_LIMIT = 0x7FFFFFFF;
// The UCI option OwnBook.
extern int32_t own_book;

enum { SEARCH_SILENT = 0, SEARCH_CONSOLE = 1, SEARCH_UCI = 3 };

// The deepest iteration a search runs. Deeper requests are cut to it: the table
// keeps depths in a signed byte, and "no depth limit" already means this depth.
constexpr int MAX_SEARCH_DEPTH = 100;
// The deepest perft or divide: each ply of it generates moves on a per-ply row.
constexpr int MAX_PERFT_DEPTH = MAX_PLY;

struct search_result {
    engine_move best;    // kind 0 when no iteration completed or there is no legal move
    engine_move ponder;  // expected reply; kind 0 when none
    int from_book;       // 1 when best came from the opening book
};

search_result* think(search_result* result, search_state* state, int max_depth, int mode, int32_t* score_out);
search_result* think_to_depth(search_result* result, search_state* state, int max_depth, int mode);
void helper_job(search_state* state);
int legal_moves(search_state* state, engine_move* list);
// 1 when the side to move has a legal move.
int has_legal_move(search_state* state);
int32_t pvs(search_state* state, int32_t alpha, int32_t beta, int depth, int null_ok, int e);
int32_t quiesce(search_state* state, int32_t alpha, int32_t beta);
void make_null_move(search_state* state);
void unmake_null_move(search_state* state);
// Score of a mate for output: moves to mate, negative when the side to move is mated.
int mate_distance(int32_t score);

// Move ordering.
void pick_move(engine_move* list, int count, int i);
void update_killers(search_state* state, const engine_move* move);
void update_history(search_state* state, const engine_move* list, int i, int depth);
void clear_grandchild_killers(search_state* state);

// Draw rules and the tablebase probe below the root.
int repetition_count(const search_state* state);
int insufficient_material(const search_state* state);
int32_t tb_probe_search(const search_state* state);

// Time: the budget of a search in milliseconds, never more than the time left.
int32_t allot_time(int ply, int movestogo, int time, int inc);
// The most a search may take with time ms left on the clock: all of it but the
// reserve the answer needs to reach the GUI in time.
int32_t clock_limit(int time);
