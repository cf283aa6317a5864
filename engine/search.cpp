#include "engine/search.h"

#include "engine/movegen.h"
#include "engine/makemove.h"

int32_t move_time = 2000000;

// Placeholder until the alpha-beta search lands: plays the legal move with the best
// ordering score, so the console can already play a game.
void think(search_state* state, int search_mode) {
    engine_move list[MAX_MOVES];
    state->search_ply = 0;
    int count = generate_moves(state, state->side, list, ~0ull);
    state->pv_length[0] = 0;
    state->pv[0][0] = engine_move{0, 0, 0, 0, 0, MOVE_NONE, -1};
    int best_score = 0;
    for (int i = 0; i < count; i++) {
        if (make_move(state, &list[i])) continue;
        unmake_move(state);
        if (state->pv_length[0] == 0 || list[i].score > best_score) {
            best_score = list[i].score;
            state->pv[0][0] = list[i];
            state->pv_length[0] = 1;
        }
    }
}
