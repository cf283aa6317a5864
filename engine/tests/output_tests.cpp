/*
 * Tests the per-thread output buffer and the text helpers. print_buffered appends to the buffer
 * from thread_output_buffer until flush_output writes it and empties it. move_text and print_pv
 * render moves, and compute_attack_maps fills eval_scratch.attack_maps per map and colour.
 */
#include "engine/tests/engine_fixture.h"

#include <string>

#include "engine/attack_maps.h"
#include "engine/output.h"

using output_test = engine_test;

TEST_F(output_test, buffer_appends_cuts_and_flushes) {
    output_buffer* out = thread_output_buffer();
    out->length = 0;
    testing::internal::CaptureStdout();
    flush_output(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    print_buffered("info depth %d", 3);
    print_buffered(" pv");
    // "info depth 3" is 12 characters and " pv" 3 more, 15 in all.
    EXPECT_EQ(out->length, 15u);
    testing::internal::CaptureStdout();
    flush_output(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "info depth 3 pv");
    EXPECT_EQ(out->length, 0u);

    const std::string long_text(10000, 'x');
    print_buffered("%s", long_text.c_str());
    print_buffered("%s", long_text.c_str());
    // The buffer keeps at most 16383 characters plus a terminating zero: the first 10000 fit
    // whole, the second append keeps only 6383, and the flush writes exactly that many.
    EXPECT_EQ(out->length, 16383u);
    EXPECT_EQ(out->text[16383], 0);
    testing::internal::CaptureStdout();
    flush_output(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout().size(), 16383u);
}

TEST_F(output_test, move_texts) {
    output_buffer* out = thread_output_buffer();
    char text[8];
    engine_move none{0, 0, 0, 0, 0, MOVE_NONE, -1};
    // Squares count from a1 = 0 along the files, so 52 is e7 and 60 is e8; a null move prints as
    // 0000 and a promotion adds the piece letter.
    EXPECT_STREQ(move_text(text, &none), "0000");
    engine_move promotion{0, 52, 60, PAWN, 0, MOVE_PROMO_QUEEN, -1};
    EXPECT_STREQ(move_text(text, &promotion), "e7e8q");
    promotion.kind = MOVE_PROMO_KNIGHT;
    EXPECT_STREQ(move_text(text, &promotion), "e7e8n");
    engine_move castle{0, 4, 6, KING, 0, MOVE_CASTLE, -1};
    EXPECT_STREQ(move_text(text, &castle), "e1g1");
    EXPECT_STREQ(square_pair_text(63, 0), "h8a1");
    // The three cases fit the two counts summed and divided by the milliseconds, with zero
    // milliseconds taken as one: 1000 / 10 = 100.
    EXPECT_EQ(nodes_per_ms(500, 500, 0), 1000u);
    EXPECT_EQ(nodes_per_ms(500, 500, 1), 1000u);
    EXPECT_EQ(nodes_per_ms(500, 500, 10), 100u);

    out->length = 0;
    state()->pv_length[0] = 3;
    state()->pv[0][0] = engine_move{0, 12, 28, PAWN, 0, MOVE_QUIET, 20};
    state()->pv[0][1] = engine_move{0, 52, 36, PAWN, 0, MOVE_QUIET, 44};
    state()->pv[0][2] = engine_move{0, 6, 21, KNIGHT, 0, MOVE_QUIET, -1};
    print_pv(state());
    // Each PV move is written with a space on both sides and the line ends in a newline; the
    // buffer is emptied afterwards so nothing leaks into later tests.
    EXPECT_EQ(std::string(out->text, out->length), " e2e4  e7e5  g1f3 \n");
    out->length = 0;
}

// Swapping the eight bytes reverses the ranks, flipping a bitboard top to bottom.
static uint64_t mirrored(uint64_t b) { return __builtin_bswap64(b); }

TEST_F(output_test, attack_maps) {
    compute_attack_maps(state());
    const uint64_t (*maps)[2] = state()->eval_scratch.attack_maps;
    EXPECT_EQ(maps[MAP_PAWN][WHITE], 0x0000000000FF0000ull);
    EXPECT_EQ(maps[MAP_PAWN][BLACK], 0x0000FF0000000000ull);
    EXPECT_EQ(maps[MAP_KNIGHT][WHITE], 0x0000000000A51800ull);
    EXPECT_EQ(maps[MAP_ROOK][WHITE], 0x0000000000008142ull);
    EXPECT_EQ(maps[MAP_ALL][WHITE] & ~0xFFFFFFull, 0u);

    set_up("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    compute_attack_maps(state());
    EXPECT_EQ(__builtin_popcountll(maps[MAP_ROOK][WHITE]), 11) << "a2..a8 and b1..e1, stopping at the king";

    set_up("7k/8/8/8/8/8/4K3/R7 w - - 0 1");
    compute_attack_maps(state());
    // With the king on e2, the rook sees all seven squares up the a-file and all seven along the
    // first rank.
    EXPECT_EQ(__builtin_popcountll(maps[MAP_ROOK][WHITE]), 14);

    // Colour mirror: each side's maps equal the other side's maps flipped top to bottom.
    set_up("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    compute_attack_maps(state());
    uint64_t white[7];
    for (int k = 0; k < 7; k++) white[k] = maps[k][WHITE];
    set_up("r3k2r/pppbbppp/2n2q1P/1P2p3/3pn3/BN2PNP1/P1PPQPB1/R3K2R b KQkq - 0 1");
    compute_attack_maps(state());
    for (int k = 0; k < 7; k++) EXPECT_EQ(mirrored(maps[k][BLACK]), white[k]) << k;
}
