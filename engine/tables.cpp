/*
 * Fills global attack tables once: pawn, knight and king targets from fixed offsets, the eight
 * rays from each square, and magic lookup tables for rooks and bishops whose multipliers are found
 * by random search. init_tables builds them in dependency order: square_bit, then rays, then the
 * blockers and behind sets that slow_slider_attacks reads, then the relevance masks, and last the
 * magic search, which fills each table from slow_slider_attacks. tables_ready makes later calls
 * return at once, so the magics and magic_seed stay as first drawn.
 */
#include "engine/tables.h"

#include <cstdlib>
#include <cstring>

#include "engine/bits.h"
#include "engine/position.h"

uint64_t square_bit[64];
uint64_t pawn_attacks[2][64];
uint64_t knight_attacks[64];
uint64_t king_attacks[64];
uint64_t rays[8][64];
uint64_t bishop_rays[64];
uint64_t rook_rays[64];
// Indexed by piece type, but only the ROOK, BISHOP and QUEEN rows are filled: for each ray from
// the square, all its squares except the last one on the board edge.
uint64_t blockers[7][64];
// behind[s][b] holds the squares past b on the ray from s through b, and stays zero when b lies on
// no ray from s.
uint64_t behind[64][64];
uint64_t king_zone[64];
uint64_t rook_mask[64];
uint64_t rook_magic[64];
// A rook index is the top 12 bits of the product and a bishop index the top 9, hence 4096 and 512
// slots.
uint64_t rook_table[64][4096];
uint64_t bishop_mask[64];
uint64_t bishop_magic[64];
uint64_t bishop_table[64][512];
// Advanced by every draw in find_magic; a second init_tables leaves it untouched.
uint64_t magic_seed = 1;
int tables_ready;

static int file_of(int s) { return s & 7; }
static int rank_of(int s) { return s >> 3; }

// The file-distance test drops offsets that wrap across an edge: a knight on h1 (7) plus 10 lands
// on 17 (b3), a file change of -6, so it is rejected.
static uint64_t leaper_targets(int square, const int* offsets, int count, int max_file_step) {
    uint64_t targets = 0;
    for (int i = 0; i < count; i++) {
        int t = square + offsets[i];
        if (t < 0 || t > 63) continue;
        int df = file_of(t) - file_of(square);
        if (df < -max_file_step || df > max_file_step) continue;
        targets |= square_bit[t];
    }
    return targets;
}

// Starts one step away, so a square is never in its own ray, and stops at the board edge.
static uint64_t walk_ray(int square, int file_step, int rank_step) {
    uint64_t ray = 0;
    int f = file_of(square) + file_step, r = rank_of(square) + rank_step;
    while (f >= 0 && f < 8 && r >= 0 && r < 8) {
        ray |= square_bit[r * 8 + f];
        f += file_step;
        r += rank_step;
    }
    return ray;
}

uint64_t slow_slider_attacks(int piece, int square, uint64_t occupancy) {
    uint64_t attacks = piece == ROOK ? rook_rays[square] : bishop_rays[square];
    // Each blocker stays in the attack set but cuts off the squares behind it; edge squares are
    // not in blockers because nothing lies past them.
    uint64_t stops = occupancy & blockers[piece][square];
    while (stops) attacks &= ~behind[square][pop_lowest(stops)];
    return attacks;
}

static uint64_t magic_random() {
    magic_seed = magic_seed * 1103515245ull + (uint64_t)rand();
    return magic_seed;
}

// Every subset of the mask must land in its own slot: the search keeps drawing
// sparse candidates until one maps all of them without a collision.
static void find_magic(int piece, int square) {
    const bool rook = piece == ROOK;
    const uint64_t mask = rook ? rook_mask[square] : bishop_mask[square];
    // A shift of 52 leaves 12 index bits and 55 leaves 9, enough for the largest rook mask (12
    // squares, on a corner) and bishop mask (9, on a centre square).
    const int shift = rook ? 52 : 55;
    const int slots = rook ? 4096 : 512;
    const int bits = popcount(mask);
    const int subsets = 1 << bits;
    static uint64_t occupancy[4096];
    static uint16_t mark[4096];  // generation stamps instead of clearing per candidate
    static uint16_t stamp;

    int mask_squares[12];
    uint64_t m = mask;
    for (int i = 0; i < bits; i++) mask_squares[i] = pop_lowest(m);
    // Subset i takes mask square j when bit j of i is set, so all 2^bits occupancies are listed.
    for (int i = 0; i < subsets; i++) {
        uint64_t o = 0;
        for (int j = 0; j < bits; j++)
            if (i & (1 << j)) o |= square_bit[mask_squares[j]];
        occupancy[i] = o;
    }

    uint64_t candidate;
    for (;;) {
        // ANDing four draws leaves roughly one bit in sixteen set, giving a sparse candidate.
        candidate = magic_random() & magic_random() & magic_random() & magic_random();
        // When the 16-bit stamp wraps to zero the marks are cleared and it restarts at 1, so marks
        // left from an earlier pass with that stamp cannot read as collisions.
        if (++stamp == 0) {
            memset(mark, 0, sizeof(mark));
            stamp = 1;
        }
        int i = 0;
        for (; i < subsets; i++) {
            int index = (int)((occupancy[i] * candidate) >> shift);
            // Any shared slot rejects the candidate, even when both subsets would give the same
            // attacks.
            if (mark[index] == stamp) break;
            mark[index] = stamp;
        }
        if (i == subsets) break;
    }

    uint64_t* table = rook ? rook_table[square] : bishop_table[square];
    // Slots that no subset reaches stay zero.
    memset(table, 0, sizeof(uint64_t) * slots);
    for (int i = 0; i < subsets; i++)
        table[(occupancy[i] * candidate) >> shift] = slow_slider_attacks(piece, square, occupancy[i]);
    if (rook) rook_magic[square] = candidate;
    else bishop_magic[square] = candidate;
}

void init_tables() {
    if (tables_ready) return;
    // square_bit comes first because leaper_targets and walk_ray read it.
    for (int s = 0; s < 64; s++) square_bit[s] = 1ull << s;
    tables_ready = 1;

    for (int s = 0; s < 64; s++) {
        uint64_t b = square_bit[s];
        // A shift of 9 moves up a rank and right a file, and a shift of 7 moves up and left; the
        // masks clear squares that wrapped across the a or h file. For e4 (28) this gives 37 and
        // 35, f5 and d5.
        pawn_attacks[WHITE][s] = ((b << 9) & 0xFEFEFEFEFEFEFE00ull) | ((b << 7) & 0x7F7F7F7F7F7F7F00ull);
        pawn_attacks[BLACK][s] = ((b >> 9) & 0x007F7F7F7F7F7F7Full) | ((b >> 7) & 0x00FEFEFEFEFEFEFEull);
    }

    static const int king_offsets[8] = {1, -1, 7, -7, 8, -8, 9, -9};
    static const int knight_offsets[8] = {6, 10, 15, 17, -6, -10, -15, -17};
    for (int s = 0; s < 64; s++) {
        king_attacks[s] = leaper_targets(s, king_offsets, 8, 1);
        knight_attacks[s] = leaper_targets(s, knight_offsets, 8, 2);
    }

    // Pairs are file step then rank step, in the order of the RAY_ enum, so directions 0 to 3 are
    // rook lines and 4 to 7 diagonals, which the slider choice below relies on.
    static const int steps[8][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}, {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    for (int dir = 0; dir < 8; dir++)
        for (int s = 0; s < 64; s++) rays[dir][s] = walk_ray(s, steps[dir][0], steps[dir][1]);
    for (int s = 0; s < 64; s++) {
        bishop_rays[s] = rays[RAY_NORTH_EAST][s] | rays[RAY_NORTH_WEST][s] | rays[RAY_SOUTH_EAST][s] |
                         rays[RAY_SOUTH_WEST][s];
        rook_rays[s] = rays[RAY_NORTH][s] | rays[RAY_SOUTH][s] | rays[RAY_EAST][s] | rays[RAY_WEST][s];
    }

    for (int s = 0; s < 64; s++) {
        for (int dir = 0; dir < 8; dir++) {
            const int slider = dir < 4 ? ROOK : BISHOP;
            uint64_t walk = rays[dir][s];
            while (walk) {
                int b = pop_lowest(walk);
                behind[s][b] = rays[dir][b];
                // Removing everything from b onward leaves the squares strictly between s and b;
                // their union over all b is the ray without its edge square.
                uint64_t without_edge = rays[dir][s] ^ rays[dir][b] ^ square_bit[b];
                blockers[slider][s] |= without_edge;
                blockers[QUEEN][s] |= without_edge;
            }
        }
    }

    for (int s = 0; s < 64; s++) {
        king_zone[s] = square_bit[s] | king_attacks[s];
        uint64_t rank_mask = 0xFFull << (8 * rank_of(s));
        uint64_t file_mask = 0x0101010101010101ull << file_of(s);
        // A piece on an edge square changes no attack, so edges are left out: a1 gets b1 to g1 and
        // a2 to a7, twelve squares, while d4 gets ten.
        rook_mask[s] = ((rank_mask & 0x7E7E7E7E7E7E7E7Eull) | (file_mask & 0x00FFFFFFFFFFFF00ull)) & ~square_bit[s];
        // The bishop rays minus the outer ring give six squares for a1 and nine for d4.
        bishop_mask[s] = bishop_rays[s] & 0x007E7E7E7E7E7E00ull;
    }

    // Magics come last because they need the masks and slow_slider_attacks, which reads rays,
    // blockers and behind.
    for (int s = 0; s < 64; s++) find_magic(ROOK, s);
    for (int s = 0; s < 64; s++) find_magic(BISHOP, s);
}
