/*
 * Checks the neural network evaluator against its embedded data and against itself. Each test
 * starts from a freshly built network. The tests compare the working copy with velkor_net_data and
 * compare accumulators of colour-mirrored positions made by mirrored_fen. They also check the
 * evaluation cache and replay seeded random games, in which the incrementally kept accumulator of
 * each ply must equal a full nn_refresh.
 */
#include <cstring>
#include <random>
#include <string>

#include "engine/makemove.h"
#include "engine/movegen.h"
#include "engine/nn.h"
#include "engine/search.h"
#include "engine/tests/engine_fixture.h"

class nn_test : public engine_test {
protected:
    void SetUp() override {
        engine_test::SetUp();
        nn_init(state());
    }
    void expect_equal_accumulators(const nn_accumulator& a, const nn_accumulator& b, const std::string& where) {
        ASSERT_EQ(memcmp(a.values, b.values, sizeof(a.values)), 0) << where;
    }
};

TEST_F(nn_test, working_copy_is_transposed_aligned_and_stable) {
    const int pairs[][2] = {{0, 0}, {0, 767}, {511, 0}, {511, 767}, {137, 400}};
    for (auto& p : pairs)
        EXPECT_EQ(network.feature_weights[p[1] * 512 + p[0]], velkor_net_data[p[0] * 768 + p[1]]);
    // The output weights follow the 393216 feature values and are copied byte for byte: 1024 + 512
    // + 1 values of two bytes each.
    EXPECT_EQ(memcmp(network.output_weights, velkor_net_data + 393216, (1024 + 512 + 1) * 2), 0);
    const uintptr_t start = (uintptr_t)network.feature_weights, block = (uintptr_t)network.block;
    // feature_weights must be 64-byte aligned and lie within the first 64 bytes of the raw block.
    EXPECT_EQ(start % 64, 0u);
    EXPECT_LT(start - block, 64u);

    std::string before((const char*)network.feature_weights, (size_t)NN_VALUES * 2);
    // Initialising again without a release keeps the same buffer; after nn_release clears block, a
    // new init must rebuild identical bytes.
    nn_init(state());
    EXPECT_EQ(network.feature_weights, (int16_t*)start);
    nn_release();
    EXPECT_EQ(network.block, nullptr);
    nn_init(state());
    EXPECT_EQ(std::string((const char*)network.feature_weights, (size_t)NN_VALUES * 2), before);
}

TEST_F(nn_test, embedded_values_stay_in_range) {
    for (int i = 0; i < NN_VALUES; i++) ASSERT_LE(abs(velkor_net_data[i]), 504) << i;
}

TEST_F(nn_test, feature_index_and_mirror_agree) {
    EXPECT_EQ(nn_feature_index(WHITE, WHITE, PAWN, 12), 12);
    // From black's perspective the same pawn gets a different index; the loops require
    // nn_feature_mirror to turn every white-perspective index into the black one.
    EXPECT_EQ(nn_feature_index(BLACK, WHITE, PAWN, 12), 436);
    for (int colour = 0; colour < 2; colour++)
        for (int type = PAWN; type <= KING; type++)
            for (int s = 0; s < 64; s++)
                ASSERT_EQ(nn_feature_mirror(nn_feature_index(WHITE, colour, type, s)),
                          nn_feature_index(BLACK, colour, type, s));
}

// Colours swapped, ranks mirrored, other side to move.
static std::string mirrored_fen(const std::string& fen) {
    // A FEN with fewer than six fields leaves at on its end, so the missing fields come out empty.
    std::string fields[6];
    size_t at = 0;
    for (int i = 0; i < 6; i++) {
        size_t end = fen.find(' ', at);
        fields[i] = fen.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? fen.size() : end + 1;
    }
    std::string ranks[8], board;
    size_t r = 0, start = 0;
    for (size_t i = 0; i <= fields[0].size(); i++)
        if (i == fields[0].size() || fields[0][i] == '/') ranks[r++] = fields[0].substr(start, i - start), start = i + 1;
    // Writing rank 1 first and swapping the case of piece letters flips the board and exchanges
    // the colours; digits pass unchanged.
    for (int i = 7; i >= 0; i--) {
        for (char c : ranks[i]) board += isalpha((unsigned char)c) ? (char)(isupper((unsigned char)c) ? tolower(c) : toupper(c)) : c;
        if (i) board += '/';
    }
    std::string castling;
    // Castling letters swap case and are then put back in KQkq order, e.g. Kq becomes kQ and then
    // Qk; no right left gives -.
    for (char c : fields[2]) castling += c == '-' ? '-' : (char)(isupper((unsigned char)c) ? tolower(c) : toupper(c));
    std::string sorted;
    for (char c : std::string("KQkq"))
        if (castling.find(c) != std::string::npos) sorted += c;
    // The en passant rank is reflected as '1' + '8' - rank, so f6 becomes f3.
    std::string ep = fields[3] == "-" ? "-" : std::string(1, fields[3][0]) + (char)('1' + '8' - fields[3][1]);
    return board + (fields[1] == "w" ? " b " : " w ") + (sorted.empty() ? "-" : sorted) + " " + ep + " " + fields[4] + " " + fields[5];
}

TEST_F(nn_test, evaluation_is_colour_symmetric) {
    const char* const fens[] = {
        START_POSITION,
        "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
        "8/2k5/3p4/p2P1p2/P2P1P2/8/3K4/8 b - - 0 1",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
        "4k3/8/8/8/8/8/8/4K2Q w - - 0 1",
    };
    for (const char* fen : fens) {
        set_up(fen);
        nn_accumulator a, b;
        nn_refresh(state(), &a);
        const int32_t eval = nn_evaluate(state());
        const std::string twin = mirrored_fen(fen);
        set_up(twin.c_str());
        nn_refresh(state(), &b);
        // Each accumulator is two halves of 512 16-bit values, 1024 bytes each. The original's
        // first half must equal the mirror's second half and the reverse, and the side-to-move
        // evaluation must not change.
        EXPECT_EQ(memcmp(a.values, b.values + 512, 1024), 0) << fen << " / " << twin;
        EXPECT_EQ(memcmp(a.values + 512, b.values, 1024), 0) << fen;
        EXPECT_EQ(nn_evaluate(state()), eval) << fen;
    }
    set_up(START_POSITION);
    nn_accumulator start;
    nn_refresh(state(), &start);
    EXPECT_EQ(memcmp(start.values, start.values + 512, 1024), 0);
}

TEST_F(nn_test, a_queen_up_is_clearly_better_for_either_side_to_move) {
    set_up("4k3/8/8/8/8/8/8/3QK3 w - - 0 1");
    // Scores are from the side to move, so the same white queen gives a large positive and then a
    // large negative score.
    EXPECT_GT(nn_evaluate(state()), 300);
    set_up("4k3/8/8/8/8/8/8/3QK3 b - - 0 1");
    EXPECT_LT(nn_evaluate(state()), -300);
}

TEST_F(nn_test, cache_answers_repeats_and_outside_a_search_accumulators_stay_untouched) {
    set_up("4k3/8/8/8/8/8/8/3RK3 w - - 0 1");
    // The 0x5A pattern would reveal any write nn_evaluate made to the two stack accumulators;
    // outside a search the second one must keep it.
    memset(state()->accumulators, 0x5A, sizeof(nn_accumulator) * 2);
    const int32_t first = nn_evaluate(state());
    const uint32_t slot = (uint32_t)(state()->key & (EVAL_CACHE_SIZE - 1));
    EXPECT_EQ(state()->eval_cache_keys[slot], state()->key);
    // A planted cache value proves the second evaluation reads the cache.
    state()->eval_cache_scores[slot] = first + 7;
    EXPECT_EQ(nn_evaluate(state()), first + 7);
    for (int i = 0; i < 1024; i++) ASSERT_EQ((uint16_t)state()->accumulators[1].values[i], 0x5A5A);
}

// Random walks forward and back from positions rich in castling, en passant and
// promotions: the incremental accumulator of every ply equals a full refresh.
TEST_F(nn_test, incremental_update_equals_refresh_in_random_games) {
    const char* const fens[] = {
        START_POSITION,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
        "r3k2r/1P4P1/8/2pP4/8/8/1p4p1/R3K2R w KQkq c6 0 1",
    };
    std::mt19937 random(12345);
    int kinds_seen[9] = {};
    for (const char* fen : fens) {
        for (int game = 0; game < 20; game++) {
            set_up(fen);
            state()->search_ply = 0;
            // The test expects make_move and unmake_move to keep accumulators[search_ply] current
            // once accumulator_top points at the stack with a refreshed root entry; it is set back
            // to null after each game.
            state()->accumulator_top = state()->accumulators;
            nn_refresh(state(), &state()->accumulators[0]);
            for (int step = 0; step < 300; step++) {
                engine_move list[MAX_MOVES];
                const int n = legal_moves(state(), list);
                // Steps back only above the root, when no move is legal, at ply 150, or on a
                // one-in-four draw; the fixed seed makes any failing ply reproducible.
                const bool back = state()->search_ply > 0 && (n == 0 || state()->search_ply >= 150 || random() % 4 == 0);
                if (back) {
                    unmake_move(state());
                } else if (n) {
                    const engine_move m = list[random() % n];
                    kinds_seen[m.kind]++;
                    ASSERT_EQ(make_move(state(), &m), 0);
                } else {
                    break;
                }
                nn_accumulator fresh;
                nn_refresh(state(), &fresh);
                expect_equal_accumulators(state()->accumulators[state()->search_ply], fresh,
                                          std::string(fen) + " at ply " + std::to_string(state()->search_ply));
            }
            state()->accumulator_top = nullptr;
        }
    }
    // Every kind from MOVE_QUIET to MOVE_PROMO_QUEEN must have gone through the incremental update
    // at least once.
    for (int kind = MOVE_QUIET; kind <= MOVE_PROMO_QUEEN; kind++) EXPECT_GT(kinds_seen[kind], 0) << "kind " << kind;
}
