/*
 * Orders moves and keeps the tables that steer ordering. pick_move is one selection-sort step, so
 * a node sorts only as far as it searches. Killers hold two quiet moves per search ply. History,
 * kept per side, piece and target square, rewards a quiet cutoff move and penalises the quiet
 * moves tried before it.
 */
#include "engine/search.h"

void pick_move(engine_move* list, int count, int i) {
    int best = i;
    for (int j = i + 1; j < count; j++)
        if (list[j].score > list[best].score) best = j;
    if (best != i) {
        const engine_move t = list[i];
        list[i] = list[best];
        list[best] = t;
    }
}

void update_killers(search_state* state, const engine_move* move) {
    killer_move* k = state->killers[state->search_ply];
    if (k[0].from == move->from && k[0].to == move->to && k[0].piece == move->piece) return;
    k[1] = k[0];
    k[0] = killer_move{move->from, move->to, move->piece};
}

void update_history(search_state* state, const engine_move* list, int i, int depth) {
    const int bonus = depth * depth;
    int32_t (*h)[64] = state->history[state->side];
    int32_t v = h[list[i].piece][list[i].to] + bonus;
    // Halving keeps the values near ±20000: 19900 plus 144 (depth 12) gives 20044, which is stored
    // as 10022.
    if (v >= 20001) v /= 2;
    h[list[i].piece][list[i].to] = v;
    for (int j = 0; j < i; j++) {
        if (list[j].kind != MOVE_QUIET) continue;
        v = h[list[j].piece][list[j].to] - bonus;
        if (v <= -20001) v /= 2;
        h[list[j].piece][list[j].to] = v;
    }
}

void clear_grandchild_killers(search_state* state) {
    killer_move* k = state->killers[state->search_ply + 2];
    k[0] = killer_move{0, 0, 0};
    k[1] = killer_move{0, 0, 0};
}
