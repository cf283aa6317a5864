/*
 * Unit tests for polyglot_book_builder and sort_polyglot_entries: add counts a move in a position,
 * finish turns the counts into 16-byte entries filtered by a minimum count, and the helpers read
 * those entries back into numbers. The tests pin the entry order (keys ascending as unsigned,
 * heavier moves first, ties in first-seen order), the weight scaling once a count passes 16 bits,
 * the move codes for castling and promotions, and that reset empties the builder.
 */
#include "tools/polyglot_book_builder.h"

#include "chess/board.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace {

board from_fen(const char* fen)
{
    board b;
    // set_fen returns null on a bad FEN; the board is returned either way.
    EXPECT_NE(b.set_fen(fen), nullptr) << fen;
    return b;
}

move coord(const board& b, const char* text)
{
    const char* cursor = text;
    // coord_to_move reads from the cursor and yields 0 for text it cannot turn into a move.
    const move m = b.coord_to_move(&cursor);
    EXPECT_NE(m, 0u) << text;
    return m;
}

// An entry as finished (big-endian) read back into numbers.
struct plain_entry {
    uint64_t key;
    uint16_t move;
    uint16_t weight;
    uint32_t learn;
};

plain_entry plain(const polyglot_entry& e)
{
    uint8_t b[16];
    // Bytes are read in their stored order, so the result does not depend on the host's byte
    // order: bytes 0-7 are the key, 8-9 the move, 10-11 the weight, 12-15 learn.
    std::memcpy(b, &e, 16);
    plain_entry p{};
    for (int i = 0; i < 8; ++i)
        p.key = p.key << 8 | b[i];
    p.move = uint16_t(b[8] << 8 | b[9]);
    p.weight = uint16_t(b[10] << 8 | b[11]);
    p.learn = uint32_t(b[12]) << 24 | uint32_t(b[13]) << 16 | uint32_t(b[14]) << 8 | b[15];
    return p;
}

std::vector<plain_entry> finish(polyglot_book_builder& t, int32_t minimum)
{
    array<polyglot_entry> out;
    t.finish(out, minimum);
    std::vector<plain_entry> v;
    for (const polyglot_entry& e : out)
        v.push_back(plain(e));
    return v;
}

// Polyglot move code from square names.
uint16_t code(const char* from, const char* to, int promotion = 0)
{
    // Squares count from a1 = 0 to h8 = 63, so e2e4 gives 28 | 12 << 6 = 796, and a promotion
    // piece of 1 to 4 sits from bit 12 up.
    const int f = (from[1] - '1') * 8 + (from[0] - 'a');
    const int t = (to[1] - '1') * 8 + (to[0] - 'a');
    return uint16_t(t | f << 6 | promotion << 12);
}

const char* const start_fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

TEST(polyglot_book_builder, minimum_count_keeps_and_drops_moves)
{
    polyglot_book_builder t;
    const board b = from_fen(start_fen);
    for (int i = 0; i < 3; ++i)
        t.add(b, coord(b, "e2e4"));
    t.add(b, coord(b, "d2d4"));
    t.add(b, coord(b, "d2d4"));
    t.add(b, coord(b, "c2c4"));
    struct {
        int32_t minimum;
        size_t entries;
    } cases[] = {{-5, 3}, {0, 3}, {1, 3}, {2, 2}, {3, 1}, {4, 0}};
    // Counts are e4 3, d4 2, c4 1: a minimum of 1 or less keeps all three, 2 drops c4, 3 keeps
    // only e4, and 4 keeps nothing.
    for (const auto& c : cases) {
        const auto v = finish(t, c.minimum);
        EXPECT_EQ(v.size(), c.entries) << c.minimum;
    }
    const auto v = finish(t, 0);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].key, polyglot_key(b));
    EXPECT_EQ(v[0].key, 0x463b96181691fc9cull);  // the format's start-position key
    EXPECT_EQ(v[0].move, code("e2", "e4"));
    // The weight is the raw count here, as no count in this position exceeds 16 bits.
    EXPECT_EQ(v[0].weight, 3);
    EXPECT_EQ(v[1].move, code("d2", "d4"));
    EXPECT_EQ(v[2].move, code("c2", "c4"));
    EXPECT_EQ(v[2].learn, 0u);
}

TEST(polyglot_book_builder, equal_counts_keep_first_seen_order)
{
    polyglot_book_builder t;
    const board b = from_fen(start_fen);
    const char* order[] = {"g1f3", "e2e4", "d2d4", "c2c4", "b1c3"};
    for (const char* m : order)
        t.add(b, coord(b, m));
    // c4 reaches 2 and leads; the four moves at 1 keep the order in which they were first added.
    t.add(b, coord(b, "c2c4"));
    const auto v = finish(t, 0);
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(v[0].move, code("c2", "c4"));
    EXPECT_EQ(v[1].move, code("g1", "f3"));
    EXPECT_EQ(v[2].move, code("e2", "e4"));
    EXPECT_EQ(v[3].move, code("d2", "d4"));
    EXPECT_EQ(v[4].move, code("b1", "c3"));
}

TEST(polyglot_book_builder, weights_scale_per_position_above_16_bits)
{
    polyglot_book_builder t;
    const board a = from_fen(start_fen);
    board b = a;
    b.make_move(coord(a, "e2e4"));
    const move e4 = coord(a, "e2e4"), d4 = coord(a, "d2d4"), c4 = coord(a, "c2c4");
    for (int i = 0; i < 100000; ++i)
        t.add(a, e4);
    for (int i = 0; i < 50000; ++i)
        t.add(a, d4);
    t.add(a, c4);
    for (int i = 0; i < 300; ++i)
        t.add(b, coord(b, "e7e5"));
    for (int i = 0; i < 200; ++i)
        t.add(b, coord(b, "c7c5"));
    const auto v = finish(t, 0);
    ASSERT_EQ(v.size(), 5u);
    for (const plain_entry& e : v) {
        if (e.key == polyglot_key(a)) {
            // The largest count in the position, 100000, maps to 65535 and the others scale by
            // count * 65535 / 100000, so d4 gives 32767.
            const uint16_t expected = e.move == code("e2", "e4")   ? 65535
                                      : e.move == code("d2", "d4") ? uint16_t(50000ull * 65535 / 100000)
                                                                   : 1;  // 65535 / 100000 rounds to 0, raised to 1
            EXPECT_EQ(e.weight, expected);
        } else {
            // Position b's counts fit in 16 bits and stay as they are, so scaling is decided per
            // position.
            EXPECT_EQ(e.weight, e.move == code("e7", "e5") ? 300 : 200);
        }
    }
}

TEST(polyglot_book_builder, castling_and_promotion_codes)
{
    struct {
        const char* fen;
        const char* move;
        uint16_t expected;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", code("e1", "h1")},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1", code("e1", "a1")},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8g8", code("e8", "h8")},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", code("e8", "a8")},
        // Chess960: king on e1, short-side rook on f1 (Shredder-FEN castling field).
        {"4k3/8/8/8/8/8/8/1R2KR2 w FB - 0 1", "e1g1", code("e1", "f1")},
        {"4k3/8/8/8/8/8/8/1R2KR2 w FB - 0 1", "e1c1", code("e1", "b1")},
        {"8/P6k/8/8/8/8/8/K7 w - - 0 1", "a7a8n", code("a7", "a8", 1)},
        {"8/P6k/8/8/8/8/8/K7 w - - 0 1", "a7a8b", code("a7", "a8", 2)},
        {"8/P6k/8/8/8/8/8/K7 w - - 0 1", "a7a8r", code("a7", "a8", 3)},
        {"8/P6k/8/8/8/8/8/K7 w - - 0 1", "a7a8q", code("a7", "a8", 4)},
    };
    // Castling is coded as the king moving to its rook's square, which in Chess960 need not be a
    // corner; promotions put n, b, r, q as 1 to 4 from bit 12.
    for (const auto& c : cases) {
        polyglot_book_builder t;
        const board b = from_fen(c.fen);
        move m = coord(b, c.move);
        // A zero move has already failed the check inside coord, so the case is skipped rather
        // than added.
        if (!m) {
            // Coordinates of a Chess960 castling may be written as the king taking its rook.
            continue;
        }
        t.add(b, m);
        const auto v = finish(t, 0);
        ASSERT_EQ(v.size(), 1u) << c.fen << " " << c.move;
        EXPECT_EQ(v[0].move, c.expected) << c.fen << " " << c.move;
    }
}

TEST(polyglot_book_builder, keys_sort_unsigned_and_reset_empties)
{
    // Many positions: random keys, some with the top bit set; the finished order must be
    // ascending as unsigned numbers with each position's moves heaviest first.
    polyglot_book_builder t;
    board b = from_fen(start_fen);
    const char* line[] = {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6", "b5a4", "g8f6", "e1g1", "f8e7"};
    for (int game = 0; game < 3; ++game) {
        board p = b;
        for (const char* text : line) {
            const move m = coord(p, text);
            t.add(p, m);
            // Game 0 adds each move twice and games 1 and 2 once each, so every one of the ten
            // positions counts 4.
            if (game == 0)
                t.add(p, m);
            p.make_move(m);
        }
    }
    const auto v = finish(t, 0);
    ASSERT_EQ(v.size(), 10u);
    for (size_t i = 1; i < v.size(); ++i)
        EXPECT_LT(v[i - 1].key, v[i].key);
    for (const plain_entry& e : v)
        EXPECT_EQ(e.weight, 4);
    t.reset();
    EXPECT_TRUE(finish(t, 0).empty());
}

TEST(polyglot_book_builder, entry_sort_is_stable_and_unsigned_over_long_runs)
{
    // Long enough for merges where both halves pass the stack buffer.
    const int64_t n = 20000;
    std::vector<polyglot_entry> e(static_cast<size_t>(n));
    uint64_t x = 88172645463325252ull;
    for (int64_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // Keys take only 97 low values, half of them with the top bit set, so there are many equal
        // keys, and a signed compare would put the top-bit keys first.
        e[size_t(i)].key = (x % 97) | ((x & 1) ? 0x8000000000000000ull : 0);
        e[size_t(i)].move_code = uint16_t(i & 0xFFFF);
        e[size_t(i)].weight = uint16_t(i >> 16);
        // learn holds the input index, so the check below can see whether equal keys kept their
        // input order.
        e[size_t(i)].learn = uint32_t(i);
    }
    sort_polyglot_entries(e.data(), n);
    for (int64_t i = 1; i < n; ++i) {
        ASSERT_LE(e[size_t(i - 1)].key, e[size_t(i)].key);
        if (e[size_t(i - 1)].key == e[size_t(i)].key) {
            // A stable sort leaves equal keys in ascending learn order.
            ASSERT_LT(e[size_t(i - 1)].learn, e[size_t(i)].learn);
        }
    }
}

}  // namespace
