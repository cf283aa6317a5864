/*
 * Scores a capture by playing the whole exchange out on its target square: each side recaptures
 * with its cheapest attacker and may stop when going on would lose. The captures are made on the
 * real record with light_make and light_unmake, which stack what they change in see_stack and
 * leave key, occupied and king_square alone, so every make is undone in reverse order, with the
 * same side, before the caller sees the board again.
 */
#include "engine/see.h"

#include <cstdio>

#include "engine/bits.h"
#include "engine/position.h"
#include "engine/setup.h"
#include "engine/tables.h"

// Indexed by piece type, with 0 for an empty square, so a move onto one gains nothing.
const int32_t see_values[7] = {0, 100, 300, 300, 500, 900, 1500};
int see_trace;

// Letter the trace prints for each piece type.
static const char see_letters[7] = {' ', 'P', 'C', 'F', 'T', 'D', 0};

// Records from, to, mover and victim on see_stack, which grows by one entry per capture of the
// exchange.
static inline void light_make(search_state* state, int from, int to, int side) {
    see_entry& e = state->see_stack[state->see_count++];
    const int mover = state->squares[from], captured = state->squares[to];
    e = see_entry{from, to, mover, captured};
    const uint64_t f = 1ull << from, t = 1ull << to;
    // The victim goes first: a capture of the same type must not toggle the mover's
    // new bit away.
    state->pieces[captured] &= ~t;
    state->colours[side ^ 1] &= ~t;
    state->pieces[mover] ^= f | t;
    state->colours[side] ^= f | t;
    state->squares[to] = mover;
    state->squares[from] = 0;
}

// Pops the latest entry; side must be the one given to the matching light_make, since it picks
// which colour board gets the mover back and which the victim.
static inline void light_unmake(search_state* state, int side) {
    const see_entry& e = state->see_stack[--state->see_count];
    const uint64_t f = 1ull << e.from, t = 1ull << e.to;
    state->pieces[e.mover] ^= f | t;
    state->colours[side] ^= f | t;
    if (e.captured) {
        state->pieces[e.captured] |= t;
        state->colours[side ^ 1] |= t;
    }
    state->squares[e.to] = e.captured;
    state->squares[e.from] = e.mover;
}

// Attack test against an occupancy the caller gives rather than the board's, so a square can be
// tested with a piece lifted off it.
int is_attacked_through(const search_state* state, int square, int by_side, uint64_t occupancy) {
    const uint64_t by = state->colours[by_side];
    if (pawn_attacks[by_side ^ 1][square] & state->pieces[PAWN] & by) return 1;
    if (knight_attacks[square] & state->pieces[KNIGHT] & by) return 1;
    if (bishop_attacks(square, occupancy) & (state->pieces[BISHOP] | state->pieces[QUEEN]) & by) return 1;
    if (rook_attacks(square, occupancy) & (state->pieces[ROOK] | state->pieces[QUEEN]) & by) return 1;
    if (king_attacks[square] & state->pieces[KING] & by) return 1;
    return 0;
}

// Cheapest first (pawn, knight, bishop, rook, queen, then king), the lowest square among equals;
// -1 when nothing attacks.
int least_attacker(const search_state* state, int square, int side) {
    const uint64_t own = state->colours[side];
    // Built from the colour boards, which light_make keeps current, not from occupied, which it
    // does not; a slider behind a piece that already captured is found this way.
    const uint64_t occupancy = state->colours[0] | state->colours[1];
    uint64_t set = pawn_attacks[side ^ 1][square] & state->pieces[PAWN] & own;
    if (set) return lowest_square(set);
    set = knight_attacks[square] & state->pieces[KNIGHT] & own;
    if (set) return lowest_square(set);
    const uint64_t diagonal = bishop_attacks(square, occupancy);
    set = diagonal & state->pieces[BISHOP] & own;
    if (set) return lowest_square(set);
    const uint64_t straight = rook_attacks(square, occupancy);
    set = straight & state->pieces[ROOK] & own;
    if (set) return lowest_square(set);
    set = (diagonal | straight) & state->pieces[QUEEN] & own;
    if (set) return lowest_square(set);
    const int king = state->king_square[side];
    // The king may only capture into a square nobody defends, so it is never recaptured.
    // The light make does not move king_square, so a king that already went to the
    // square (an opening king capture) must not be found again on its old square.
    if (king >= 0 && ((king_attacks[square] >> king) & 1) && ((state->pieces[KING] & own) >> king & 1) &&
        !is_attacked_through(state, square, side ^ 1, occupancy & ~(1ull << king)))
        return king;
    return -1;
}

// Gain for side of capturing now, the piece on square being the last capturer: its value less the
// opponent's best reply, floored at 0 because side may decline. Example: after a pawn takes a
// knight guarded by one pawn, the guard gains 100 - 0 = 100.
int32_t see_swap(search_state* state, int square, int side) {
    const int attacker = least_attacker(state, square, side);
    if (attacker == -1) return 0;
    const int32_t value = see_values[state->squares[square]];
    if (see_trace) {
        printf("num = %d  , piece trouvee : %s  %c  val : %d\n", state->see_count, square_name(attacker),
               see_letters[state->squares[attacker]], value);
    }
    light_make(state, attacker, square, side);
    const int32_t reply = see_swap(state, square, side ^ 1);
    light_unmake(state, side);
    return value >= reply ? value - reply : 0;
}

// Here the first capture is forced, so the result can be negative. Example: a pawn taking a knight
// guarded by a pawn gives 300 - 100 = 200, returned as 50200; a queen taking a pawn guarded by a
// pawn gives 100 - 900 = -800.
int32_t see_capture(search_state* state, int from, int to, int side) {
    const int victim = state->squares[to];
    state->see_count = 0;
    if (see_trace) {
        printf("move : %s  ", square_name(from));
        printf(" %s  =  %d\n", square_name(to), see_values[victim]);
    }
    light_make(state, from, to, side);
    const int32_t reply = see_swap(state, to, side ^ 1);
    light_unmake(state, side);
    const int32_t d = see_values[victim] - reply;
    if (see_trace) {
        printf("see score for the move %s ", square_name(from));
        printf(" %s : %d\n", square_name(to), d);
    }
    return d >= 0 ? d + 50000 : d;
}
