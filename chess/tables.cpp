// Start-up tables of the chess layer. Every table is computed straight from its
// definition; the slider attack arrays are filled through the magic multipliers so
// that a lookup is one multiply and one shift.
#include "chess/tables.h"

#include "chess/zobrist.h"
#include "framework/core/heap.h"

#include <cstring>

namespace orvane {

bitboard square_bit[64];
bitboard king_attacks[64];
bitboard knight_attacks[64];
bitboard pawn_attacks[2][64];
uint8_t king_adjacent[64][64];
bitboard segment[64][64];
bitboard ray_through[64][64];
bitboard bishop_rays[64];
bitboard rook_rays[64];
bitboard queen_rays[64];
uint8_t direction[64][64];
uint8_t attack_relation[64][64];
uint8_t bit_count16[65536];

slider_entry rook_table[64];
slider_entry bishop_table[64];

namespace {

// Steps of the eight directions as (file, row) deltas, indexed by direction code - 1.
constexpr int dir_file[8] = {0, 0, -1, 1, -1, 1, -1, 1};
// Squares are numbered row * 8 + file with row 0 as the top row (a8 = 0, a1 = 56), so a row step
// of -1 moves the square number by -8.
constexpr int dir_row[8] = {-1, 1, 0, 0, -1, -1, 1, 1};

// One block from the tracked heap holds all 128 attack arrays, so they sit close
// together in memory; cache-line aligned.
constexpr size_t attack_block_alignment = 64;
// Null until init_slider_tables allocates it. Every attack pointer of rook_table and bishop_table
// points into this block.
bitboard* g_attack_block = nullptr;

bool on_board(int file, int row) { return file >= 0 && file < 8 && row >= 0 && row < 8; }

// Deltas landing off the board are dropped. For a knight on a8 (0), only (1, 2) -> 17 and (2, 1)
// -> 10 remain.
bitboard leaper(int square, const int (*deltas)[2], int count)
{
    bitboard set = 0;
    for (int i = 0; i < count; ++i) {
        int f = file_of(square) + deltas[i][0];
        int r = row_of(square) + deltas[i][1];
        if (on_board(f, r))
            set |= bitboard(1) << (r * 8 + f);
    }
    return set;
}

// Takes a direction code, not an index: callers pass d + 1, and codes 5 to 8 are the diagonals.
bool is_diagonal(int dir) { return dir >= 5; }

}  // namespace

void init_bit_tables()
{
    static const int king_deltas[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    static const int knight_deltas[8][2] = {{-1, -2}, {1, -2}, {-2, -1}, {2, -1}, {-2, 1}, {2, 1}, {-1, 2}, {1, 2}};
    // White pawns capture towards row 0. From a2 (48), (1, -1) gives file 1, row 5 = 41, which is
    // b3.
    static const int white_pawn_deltas[2][2] = {{-1, -1}, {1, -1}};
    static const int black_pawn_deltas[2][2] = {{-1, 1}, {1, 1}};

    for (int i = 0; i < 65536; ++i)
        bit_count16[i] = uint8_t(std::popcount(unsigned(i)));

    // These tables are filled with |= or only for aligned pairs, so they are cleared first; a
    // second call then builds the same tables.
    std::memset(segment, 0, sizeof segment);
    std::memset(ray_through, 0, sizeof ray_through);
    std::memset(direction, 0, sizeof direction);
    std::memset(attack_relation, 0, sizeof attack_relation);
    std::memset(king_adjacent, 0, sizeof king_adjacent);

    for (int s = 0; s < 64; ++s) {
        square_bit[s] = bitboard(1) << s;
        king_attacks[s] = leaper(s, king_deltas, 8);
        knight_attacks[s] = leaper(s, knight_deltas, 8);
        pawn_attacks[white][s] = leaper(s, white_pawn_deltas, 2);
        pawn_attacks[black][s] = leaper(s, black_pawn_deltas, 2);
        // Cleared for the same reason: both are filled with |= below.
        bishop_rays[s] = 0;
        rook_rays[s] = 0;
    }

    for (int a = 0; a < 64; ++a) {
        for (int d = 0; d < 8; ++d) {
            // Walk the ray from a; every square b met lies in direction d from a.
            bitboard passed = 0;
            int f = file_of(a) + dir_file[d];
            int r = row_of(a) + dir_row[d];
            bitboard whole_ray = 0;
            // The whole ray is built before the walk, because ray_through needs it for every b on
            // the ray, not only the squares passed so far.
            for (int ff = f, rr = r; on_board(ff, rr); ff += dir_file[d], rr += dir_row[d])
                whole_ray |= square_bit[rr * 8 + ff];
            if (is_diagonal(d + 1))
                bishop_rays[a] |= whole_ray;
            else
                rook_rays[a] |= whole_ray;
            for (; on_board(f, r); f += dir_file[d], r += dir_row[d]) {
                int b = r * 8 + f;
                direction[a][b] = uint8_t(d + 1);
                // passed holds the squares strictly between a and b, since b is added only after
                // this line. From a8 to d5 it is b7 and c6. With a == b never visited,
                // segment[a][a] stays empty.
                segment[a][b] = square_bit[a] | passed | square_bit[b];
                ray_through[a][b] = whole_ray;
                // The queen bit is set for every aligned pair. Pawns get no bit in this table.
                attack_relation[a][b] |= uint8_t(1 << queen);
                attack_relation[a][b] |= uint8_t(1 << (is_diagonal(d + 1) ? bishop : rook));
                passed |= square_bit[b];
            }
        }
        for (int b = 0; b < 64; ++b) {
            if (king_attacks[a] & square_bit[b]) {
                king_adjacent[a][b] = 1;
                attack_relation[a][b] |= uint8_t(1 << king);
            }
            if (knight_attacks[a] & square_bit[b])
                attack_relation[a][b] |= uint8_t(1 << knight);
        }
        queen_rays[a] = bishop_rays[a] | rook_rays[a];
    }
}

// Rooks take direction indices 0 to 3 and bishops 4 to 7. A rook on a1 gets a2 to a7 and b1 to g1,
// 12 squares.
bitboard slider_mask(int square, bool is_bishop)
{
    bitboard mask = 0;
    for (int d = is_bishop ? 4 : 0; d < (is_bishop ? 8 : 4); ++d) {
        int f = file_of(square) + dir_file[d];
        int r = row_of(square) + dir_row[d];
        // Stop before the edge square: its occupancy never changes the attack set.
        while (on_board(f + dir_file[d], r + dir_row[d])) {
            mask |= bitboard(1) << (r * 8 + f);
            f += dir_file[d];
            r += dir_row[d];
        }
    }
    return mask;
}

// The first occupied square is included whatever piece stands there, so captures of either colour
// show up.
bitboard slider_attacks_slow(int square, bitboard occupancy, bool is_bishop)
{
    bitboard attacks = 0;
    for (int d = is_bishop ? 4 : 0; d < (is_bishop ? 8 : 4); ++d) {
        int f = file_of(square) + dir_file[d];
        int r = row_of(square) + dir_row[d];
        for (; on_board(f, r); f += dir_file[d], r += dir_row[d]) {
            bitboard bit = bitboard(1) << (r * 8 + f);
            attacks |= bit;
            if (occupancy & bit)
                break;
        }
    }
    return attacks;
}

void init_slider_tables()
{
    // Frees any earlier block first, so a repeated call does not keep two.
    free_slider_tables();
    // Each square needs one slot per subset of its mask: 2^12 = 4096 for a rook on a1.
    size_t total = 0;
    for (int s = 0; s < 64; ++s)
        total += (size_t(1) << std::popcount(slider_mask(s, false))) + (size_t(1) << std::popcount(slider_mask(s, true)));
    g_attack_block = static_cast<bitboard*>(
        tessel::mem_alloc_aligned(nullptr, total * sizeof(bitboard), attack_block_alignment));
    TESSEL_ASSERT(g_attack_block);
    // Slots that no subset reaches stay zero.
    std::memset(g_attack_block, 0, total * sizeof(bitboard));

    bitboard* next = g_attack_block;
    for (int kind = 0; kind < 2; ++kind) {
        bool is_bishop = kind == 1;
        slider_entry* table = is_bishop ? bishop_table : rook_table;
        const bitboard* multipliers = is_bishop ? bishop_multipliers : rook_multipliers;
        for (int s = 0; s < 64; ++s) {
            slider_entry& e = table[s];
            e.mask = slider_mask(s, is_bishop);
            int n = std::popcount(e.mask);
            // Shifting by 64 - n keeps the top n bits of the product, an index in [0, 2^n).
            e.shift = uint32_t(64 - n);
            e.multiplier = multipliers[s];
            e.attacks = next;
            // Arrays sit back to back in the block: all rook squares first, then the bishops.
            next += size_t(1) << n;
            // Enumerate every subset of the mask (carry-rippler) and store its attacks.
            bitboard subset = 0;
            do {
                e.attacks[(subset * e.multiplier) >> e.shift] = slider_attacks_slow(s, subset, is_bishop);
                // (subset - mask) & mask steps to the next subset of mask. It starts at 0 and
                // returns to 0 after all 2^n subsets, which ends the loop.
                subset = (subset - e.mask) & e.mask;
            } while (subset != 0);
        }
    }
}

void free_slider_tables()
{
    tessel::mem_free_aligned(g_attack_block, attack_block_alignment);
    g_attack_block = nullptr;
    // Cleared so no entry keeps pointing into the freed block.
    for (int s = 0; s < 64; ++s) {
        rook_table[s].attacks = nullptr;
        bishop_table[s].attacks = nullptr;
    }
}

void init_chess_tables()
{
    init_bit_tables();
    init_slider_tables();
    init_zobrist_keys();
}

void prepare_chess_tables()
{
    // A function-local static is initialised once: the first caller runs init_chess_tables and
    // concurrent callers wait for it. The comma expression gives the static a bool to hold.
    static const bool built = (init_chess_tables(), true);
    (void)built;
}

}  // namespace orvane
