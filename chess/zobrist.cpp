/*
 * Fills the global Zobrist key tables from key_generator seeded with 0, so every run draws the
 * same keys. init_zobrist_keys has to run before any table is read, because the tables stay zero
 * until it does. The keys are drawn in a fixed order: the side key, then the eight en-passant file
 * keys, then the piece keys, then the castling keys.
 */
#include "chess/zobrist.h"

#include <cstring>

namespace orvane {

uint64_t zobrist_side;
uint64_t zobrist_ep[8];
uint64_t zobrist_piece[2][7][64];
uint64_t zobrist_castling[2][137];

namespace {

// Needs n between 1 and 63, because a shift by 64 is undefined; every call here passes 5, 37, 41
// or 47.
constexpr uint64_t rol(uint64_t v, int n) { return v << n | v >> (64 - n); }

}  // namespace

void key_generator::seed(uint64_t s)
{
    // All four words start equal to s, and the 64 discarded draws that follow mix them apart
    // before any key is taken.
    x = y = z = w = s;
    for (int i = 0; i < 64; ++i)
        next();
}

uint64_t key_generator::next()
{
    uint64_t t = y + w - x - z;
    uint64_t nw = w ^ rol(z, 5);
    uint64_t nz = z + rol(y, 37);
    uint64_t ny = y - rol(x, 41);
    uint64_t nx = x ^ (rol(t, 47) + 0x53145413f35efe6ull);
    x = nx;
    y = ny;
    z = nz;
    w = nw;
    return x;
}

void init_zobrist_keys()
{
    // The drawing order is part of the key definition: keys stored in books, game
    // records and repetition lists depend on it.
    key_generator gen;
    gen.seed(0);
    zobrist_side = gen.next();
    for (int f = 0; f < 8; ++f)
        zobrist_ep[f] = gen.next();
    // The loop below skips type 0, so this clearing is what keeps the type-0 rows at 0.
    std::memset(zobrist_piece, 0, sizeof zobrist_piece);
    for (int c = 0; c < 2; ++c)
        for (int t = 1; t <= 6; ++t)
            for (int s = 0; s < 64; ++s)
                zobrist_piece[c][t][s] = gen.next();
    for (int c = 0; c < 2; ++c) {
        zobrist_castling[c][0] = 0;
        for (int b = 1; b <= 136; ++b)
            zobrist_castling[c][b] = gen.next();
    }
}

}  // namespace orvane
