// The tablebase wrapper's conversions, checked against a stand-in kit that records what
// it was given and answers what the test sets (the real tables: syzygy_tables_test).
#include "chess/syzygy.h"
#include "chess_test_util.h"

#include <cstdlib>
#include <string>

using namespace orvane;

namespace {

// Copies each position it is given into seen, counts init and release calls, and answers from its
// public fields. A test therefore sets wdl_ok, wdl_value, dtz, best and words before it probes,
// and reads seen afterwards.
class stand_in_kit final : public syzygy_kit {
public:
    int init_calls = 0;
    int release_calls = 0;
    syzygy_position seen{};
    bool wdl_ok = true;
    int32_t wdl_value = 0;
    // Returned by probe_root; root_result_follows_dtz_and_the_clock expects 1 to give a result and
    // 0, 0xFFFE and 0xFFFF to give syzygy_failed.
    uint32_t best = 1;
    int32_t dtz = 0;
    // Copied into the caller's results and followed by syzygy_end_word, so the array must hold
    // words.size() + 1 entries.
    std::vector<uint32_t> words;

    bool init(const char*) override
    {
        ++init_calls;
        return true;
    }
    void release() override { ++release_calls; }
    // The 5 and 7 come back through syzygy_max_pieces and syzygy_wdl_file_count once a path is
    // set.
    int32_t largest() override { return 5; }
    int32_t wdl_file_count() override { return 7; }
    bool probe_wdl(const syzygy_position& p, int32_t& value) override
    {
        seen = p;
        value = wdl_value;
        return wdl_ok;
    }
    uint32_t probe_root(const syzygy_position& p, int32_t& d, uint32_t* results) override
    {
        seen = p;
        d = dtz;
        // With a null array only d and the return value are given.
        if (results) {
            for (size_t i = 0; i < words.size(); ++i)
                results[i] = words[i];
            results[words.size()] = syzygy_end_word;
        }
        return best;
    }
};

// A result word: squares in a1 = 0 numbering.
uint32_t word(int wdl, int from, int to, int promotion, bool ep, int dtz)
{
    // Packs wdl into bits 0-3, to into bits 4-9, from into bits 10-15, promotion from bit 16, the
    // en-passant flag at bit 19 and dtz from bit 20. For example, word(4, sq("d4"), sq("e3"), 0,
    // true, 7) holds from 27 and to 20.
    return uint32_t(wdl) | uint32_t(to) << 4 | uint32_t(from) << 10 | uint32_t(promotion) << 16 |
           (ep ? 0x80000u : 0u) | uint32_t(dtz) << 20;
}

// a1 = 0 numbering of a square name.
int sq(const char* name) { return (name[1] - '1') * 8 + (name[0] - 'a'); }

// SetUp routes every wrapper call to kit. TearDown frees while kit is still installed, then
// restores nullptr, so that no later test calls into this fixture's kit after it is destroyed.
class syzygy : public ::testing::Test {
protected:
    stand_in_kit kit;
    void SetUp() override { syzygy_use_kit(&kit); }
    void TearDown() override
    {
        syzygy_free();
        syzygy_use_kit(nullptr);
    }
};

}  // namespace

TEST_F(syzygy, switches_on_with_a_path_and_off_with_an_empty_one)
{
    // An empty or null path succeeds but leaves tablebases off, and the kit sees no init or
    // release call.
    EXPECT_TRUE(syzygy_init(""));
    EXPECT_TRUE(syzygy_init(nullptr));
    EXPECT_EQ(kit.init_calls + kit.release_calls, 0) << "nothing touched while disabled";
    board b = from_fen("8/8/8/8/8/8/8/K1k5 w - - 0 1");
    EXPECT_EQ(syzygy_probe_wdl(b), syzygy_failed);
    EXPECT_EQ(syzygy_max_pieces(), 0);

    EXPECT_TRUE(syzygy_init("/tables"));
    EXPECT_EQ(syzygy_max_pieces(), 5);
    EXPECT_EQ(syzygy_wdl_file_count(), 7);
    // The kit's value 2 maps to syzygy_win and -1 to syzygy_blessed_loss, and a false return maps
    // to syzygy_failed.
    kit.wdl_value = 2;
    EXPECT_EQ(syzygy_probe_wdl(b), syzygy_win);
    kit.wdl_value = -1;
    EXPECT_EQ(syzygy_probe_wdl(b), syzygy_blessed_loss);
    kit.wdl_ok = false;
    EXPECT_EQ(syzygy_probe_wdl(b), syzygy_failed);

    // Switching off releases the kit once; the later syzygy_free finds nothing loaded and releases
    // nothing more.
    EXPECT_TRUE(syzygy_init(""));
    EXPECT_EQ(kit.release_calls, 1);
    EXPECT_FALSE(syzygy_enabled());
    syzygy_free();
    EXPECT_EQ(kit.release_calls, 1);
}

TEST_F(syzygy, fills_the_kits_position_record)
{
    syzygy_init("/tables");
    // Black is to move, e3 is the en-passant square and the clock is 37, so each field of the
    // record can be checked against a known value.
    board b = from_fen("4k3/8/8/8/3pP3/8/8/R3K1N1 b - e3 37 50");
    syzygy_probe_wdl(b);
    // e3 in a1 = 0 numbering is 2 * 8 + 4 = 20. turn is 0 for Black here and 1 for White below,
    // and ep is 0 when the FEN has none.
    EXPECT_EQ(kit.seen.ep, 20) << "e3";
    EXPECT_EQ(kit.seen.turn, 0);
    EXPECT_EQ(kit.seen.rule50, 0) << "the win/draw/loss probe passes no clock";
    EXPECT_EQ(kit.seen.kings, (1ull << sq("e1")) | (1ull << sq("e8")));
    EXPECT_EQ(kit.seen.white, (1ull << sq("a1")) | (1ull << sq("e1")) | (1ull << sq("g1")) | (1ull << sq("e4")));
    EXPECT_EQ(kit.seen.black, (1ull << sq("e8")) | (1ull << sq("d4")));
    EXPECT_EQ(kit.seen.pawns, (1ull << sq("d4")) | (1ull << sq("e4")));
    EXPECT_EQ(kit.seen.rooks, 1ull << sq("a1"));
    EXPECT_EQ(kit.seen.knights, 1ull << sq("g1"));
    EXPECT_EQ(kit.seen.queens | kit.seen.bishops, 0u);
    uint32_t results[syzygy_results_capacity];
    syzygy_probe_root(b, results);
    // Only the root probe hands over the FEN's clock.
    EXPECT_EQ(kit.seen.rule50, 37);
    syzygy_probe_wdl(from_fen("8/8/8/8/8/8/8/K1k5 w - - 0 1"));
    EXPECT_EQ(kit.seen.turn, 1);
    EXPECT_EQ(kit.seen.ep, 0);
}

// With dtz 15, clock 80 expects a win and clock 90 a cursed win; with dtz -20 the same clocks give
// a loss and a blessed loss. Clock plus distance is 95 or 100 in the plain cases and 105 or 110 in
// the others.
TEST_F(syzygy, root_result_follows_dtz_and_the_clock)
{
    syzygy_init("/tables");
    const struct {
        int clock;
        int32_t dtz;
        uint32_t best;
        syzygy_result expected;
    } cases[] = {
        {80, 15, 1, syzygy_win},          {90, 15, 1, syzygy_cursed_win}, {0, 0, 1, syzygy_draw},
        {80, -20, 1, syzygy_loss},        {90, -20, 1, syzygy_blessed_loss},
        {0, 5, 0, syzygy_failed},         {0, 5, 0xFFFE, syzygy_failed},  {0, 5, 0xFFFF, syzygy_failed},
    };
    for (const auto& c : cases) {
        board b = from_fen(("4k3/8/8/8/8/8/8/R3K3 w - - " + std::to_string(c.clock) + " 60").c_str());
        kit.dtz = c.dtz;
        kit.best = c.best;
        // A result word is always present, so each failure case also shows that the wrapper ends
        // results at its first entry.
        kit.words = {word(4, sq("a1"), sq("a8"), 0, false, 1)};
        uint32_t results[syzygy_results_capacity];
        EXPECT_EQ(syzygy_probe_root(b, results), c.expected) << c.clock << " " << c.dtz;
        if (c.expected == syzygy_failed) {
            EXPECT_EQ(results[0], syzygy_end_word);
        }
    }
}

TEST_F(syzygy, converts_root_words_to_moves_and_scores)
{
    // Black to move with en passant on e3, so d4e3 is legal; a White pawn on b7 allows the
    // promotion words.
    board b = from_fen("4k3/1P6/8/3p4/3pP3/2N5/8/4K3 b - e3 0 1");
    const struct {
        uint32_t word;
        const char* move_text;
        move flags;
        int32_t score;
    } cases[] = {
        {word(4, sq("d4"), sq("e3"), 0, true, 7), "d4e3", move_en_passant, 25000 - 7},
        {word(0, sq("d4"), sq("c3"), 0, false, 12), "d4c3", move_capture, 12 - 25000},
        {word(2, sq("e8"), sq("d7"), 0, false, 0), "e8d7", 0, 0},
        {word(3, sq("b7"), sq("b8"), 1, false, 3), "b7b8", move(queen) << 12, 1},
        {word(1, sq("b7"), sq("b8"), 4, false, 3), "b7b8", move(knight) << 12, -1},
    };
    // The test expects these score rules: a win scores 25000 less dtz (7 gives 24993), a loss
    // scores dtz less 25000, a draw scores 0, wdl 3 scores 1 and wdl 1 scores -1. Promotion 1 is
    // expected to map to a queen and 4 to a knight.
    uint32_t results[syzygy_results_capacity];
    int n = 0;
    for (const auto& c : cases)
        results[n++] = c.word;
    results[n++] = 9;  // an unknown value is skipped
    results[n] = syzygy_end_word;
    move moves[syzygy_results_capacity];
    int32_t scores[syzygy_results_capacity];
    // Six entries are stored before the end word, but the unknown 9 is not counted.
    ASSERT_EQ(syzygy_root_moves(b, results, moves, scores), 5);
    for (int i = 0; i < 5; ++i) {
        const auto& c = cases[i];
        int from = (c.move_text[1] - '1') * 8 + (c.move_text[0] - 'a');
        int to = (c.move_text[3] - '1') * 8 + (c.move_text[2] - 'a');
        // Moves use a square numbering mirrored by rank: XOR 56 maps d4 from 27 to 35.
        EXPECT_EQ(moves[i], make_move_code(from ^ 56, to ^ 56, c.flags)) << i;
        EXPECT_EQ(scores[i], c.score) << i;
    }
    // Null moves and scores arrays still give the count.
    EXPECT_EQ(syzygy_root_moves(b, results, nullptr, nullptr), 5);
    // A null results array gives no moves.
    EXPECT_EQ(syzygy_root_moves(b, nullptr, moves, scores), 0);
}
