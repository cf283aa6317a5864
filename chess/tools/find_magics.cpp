// Searches magic multipliers for the rook and bishop attack tables and prints them as
// the C++ table of chess/magic_multipliers.cpp. Run once; the output is committed.
// A multiplier already in the table (non-zero) is kept when it still works.
//
//   g++ -O2 -DNDEBUG -std=c++20 -I. chess/tools/find_magics.cpp chess/tables.cpp chess/zobrist.cpp \
//       chess/magic_multipliers.cpp framework/core/heap.cpp framework/core/heap_posix.cpp \
//       -o /tmp/find_magics && /tmp/find_magics
#include "chess/tables.h"
#include "chess/zobrist.h"

#include <bit>
#include <cstdio>
#include <vector>

using namespace orvane;

static bool works(int square, bool is_bishop, uint64_t multiplier)
{
    uint64_t mask = slider_mask(square, is_bishop);
    int n = std::popcount(mask);
    std::vector<uint64_t> used(size_t(1) << n, 0);
    std::vector<bool> taken(size_t(1) << n, false);
    uint64_t subset = 0;
    do {
        uint64_t attacks = slider_attacks_slow(square, subset, is_bishop);
        size_t index = (subset * multiplier) >> (64 - n);
        if (taken[index] && used[index] != attacks)
            return false;
        taken[index] = true;
        used[index] = attacks;
        subset = (subset - mask) & mask;
    } while (subset != 0);
    return true;
}

int main()
{
    init_bit_tables();
    key_generator gen;
    gen.seed(0x6d61676963ull);
    for (int kind = 0; kind < 2; ++kind) {
        bool is_bishop = kind == 1;
        const uint64_t* known = is_bishop ? bishop_multipliers : rook_multipliers;
        std::printf("const bitboard %s_multipliers[64] = {\n", is_bishop ? "bishop" : "rook");
        for (int s = 0; s < 64; ++s) {
            uint64_t m = known[s];
            uint64_t mask = slider_mask(s, is_bishop);
            while (m == 0 || !works(s, is_bishop, m) || std::popcount((mask * m) >> 56) < 6) {
                m = gen.next() & gen.next() & gen.next();
            }
            std::printf("    0x%016llxull,%s", (unsigned long long)m, s % 4 == 3 ? "\n" : "");
        }
        std::printf("};\n\n");
    }
    return 0;
}
