// Opening sources: weight shaping, the weighted pick, the factory and cache, PGN and
// EPD suites drawn in order and shuffled, and the saved random state that replays the
// same draws.
#include "chess/opening_source.h"
#include "chess/pgn_opening_source.h"
#include "chess_test_util.h"
#include "framework/core/core_init.h"
#include "framework/core/memory_stream.h"

#include <fstream>
#include <string>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace {

// Writes in binary mode so line endings stay as given. The temporary stream is closed at the end
// of its statement, so the file is complete before the path is returned.
std::string write_text(const char* name, const std::string& text)
{
    std::string file = ::testing::TempDir() + name;
    std::ofstream(file, std::ios::binary) << text;
    return file;
}

// A source whose moves are set by the test.
class fixed_source final : public opening_source {
public:
    // get_moves returns these verbatim and reports false when the vector is empty, which lets
    // tests drive pick_move directly.
    std::vector<weighted_move> moves;
    bool open(const char*, int32_t, int32_t) override { return true; }
    bool close() override { return true; }
    bool is_open() const override { return true; }
    int32_t max_plies() const override { return 0; }
    int32_t randomness() const override { return 0; }
    bool get_moves(const board&, array<weighted_move>& out) override
    {
        out.clear();
        out.append(moves.data(), int32_t(moves.size()));
        return !moves.empty();
    }
    // This source has no suite to draw, so shuffled draws always fail.
    bool next_shuffled(board&, array<move>&) override { return false; }
};

// Six games. "broken" has the impossible reply e4 e4, and "no moves" starts from its own FEN and
// plays nothing; the order test expects the broken game to be skipped.
const char* const suite_pgn =
    "[Event \"a\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 *\n\n"
    "[Event \"b\"]\n\n1. e4 e5 2. Nf3 Nf6 *\n\n"
    "[Event \"c\"]\n\n1. e4 e5 2. Nf3 Nc6 *\n\n"
    "[Event \"broken\"]\n\n1. e4 e4 *\n\n"
    "[Event \"d\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bc4 *\n\n"
    "[Event \"no moves\"]\n[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/8/4K2R w K - 3 9\"]\n\n*\n";

// Each line is the start FEN followed by the moves in coordinates. Every move is played on b after
// it is written, because coord_of must see the position before that move.
std::vector<std::string> draw_lines(opening_source& source, bool shuffled, int n)
{
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
        board b;
        array<move> line;
        EXPECT_TRUE(shuffled ? source.next_shuffled(b, line) : source.next_in_order(b, line));
        std::string text = fen_of(b);
        for (move m : line) {
            text += ' ';
            text += coord_of(b, m);
            b.make_move(m);
        }
        out.push_back(text);
    }
    return out;
}

// The framework core is started once before the suite's first test and shut down after its last.
class opening_sources : public ::testing::Test {
protected:
    static void SetUpTestSuite() { core_init(); }
    static void TearDownTestSuite() { core_shutdown(); }

    // Opens through the factory and waits for the load to finish, so tests see the complete data.
    // A failed open is reported and returned as null.
    static strong_ref<opening_source> open_loaded(const std::string& file, int32_t max_plies = 0, int32_t randomness = 0)
    {
        strong_ref<opening_source> s = open_opening_source(file.c_str(), max_plies, randomness);
        EXPECT_TRUE(s) << file;
        if (s)
            s->wait_loaded();
        return s;
    }
};

}  // namespace

TEST(opening_source, shapes_weights_by_randomness)
{
    const struct {
        int32_t randomness;
        std::vector<uint32_t> in, out;
    } cases[] = {
        {100, {65535, 1}, {65535, 65535}},
        {-100, {10, 5, 10}, {65535, 0, 65535}},
        {0, {10, 5}, {10, 5}},
        {50, {4, 0, 2}, {65535, 0, 49151}},
        {-50, {4, 2}, {65535, 16384}},
        {100, {0, 0}, {0, 0}},
    };
    // The cases show that zero weights stay zero, that 100 lifts every nonzero weight to 65535,
    // and that -100 keeps only the largest. At 50 the weight 2 of a maximum 4 becomes 49151; at
    // -50 it becomes 16384.
    for (const auto& c : cases) {
        std::vector<weighted_move> moves;
        for (uint32_t w : c.in)
            moves.push_back({1, w, 0, 0});
        shape_weights(moves.data(), int32_t(moves.size()), c.randomness);
        std::vector<uint32_t> got;
        for (const weighted_move& m : moves)
            got.push_back(m.weight);
        EXPECT_EQ(got, c.out) << c.randomness;
    }
}

TEST(opening_source, picks_by_weight_and_never_a_zero_weight_or_illegal_move)
{
    board start = from_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    move e4 = read_coord(start, "e2e4");
    move d4 = read_coord(start, "d2d4");
    strong_ref<fixed_source> source = make_ref<fixed_source>();

    // Weights 1 and 3 should give e4 in about 3000 of 4000 picks; the 2700 to 3300 window allows
    // for chance.
    source->moves = {{int32_t(d4), 1, 0, 0}, {int32_t(e4), 3, 0, 0}};
    int e4_count = 0;
    for (int i = 0; i < 4000; ++i) {
        book_pick pick = source->pick_move(start);
        ASSERT_TRUE(pick.found);
        e4_count += pick.move_code == e4;
    }
    EXPECT_GT(e4_count, 2700);
    EXPECT_LT(e4_count, 3300);

    // With every weight zero, there is nothing to pick.
    source->moves = {{int32_t(e4), 0, 0, 0}, {int32_t(d4), 0, 0, 0}};
    for (int i = 0; i < 50; ++i)
        EXPECT_FALSE(source->pick_move(start).found);
    // e2e5 is not a move: the pick finds nothing rather than another move.
    source->moves = {{int32_t(make_move_code(square_at(4, 2), square_at(4, 5))), 5, 0, 0}};
    EXPECT_FALSE(source->pick_move(start).found);
    source->moves = {};
    EXPECT_FALSE(source->pick_move(start).found);
}

TEST(opening_source, bounded_draws_cover_the_range_and_a_single_value_costs_nothing)
{
    // next(1) must return 0 without consuming from the generator, which the two generators still
    // agreeing proves. Over 1000 draws of next(5), each value is expected about 200 times and must
    // appear more than 120 times.
    mt19937 a, b;
    bounded_draw draw(a);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(draw.next(1), 0u);
    EXPECT_EQ(a.next(), b.next());
    std::vector<int> seen(5);
    for (int i = 0; i < 1000; ++i) {
        uint64_t v = draw.next(5);
        ASSERT_LT(v, 5u);
        ++seen[v];
    }
    for (int n : seen)
        EXPECT_GT(n, 120);
}

TEST_F(opening_sources, factory_picks_the_kind_by_extension_and_the_cache_shares_sources)
{
    // The kind is chosen by extension regardless of case: .PGN and .BIN open, .txt is refused, and
    // a missing file is refused. A 16-byte zeroed .BIN opens as a book, named without its
    // directory.
    std::string pgn = write_text("suite.PGN", suite_pgn);
    std::string bin = ::testing::TempDir() + "book.BIN";
    std::ofstream(bin, std::ios::binary) << std::string(16, '\0');
    EXPECT_TRUE(open_loaded(pgn));
    strong_ref<opening_source> book = open_loaded(bin);
    ASSERT_TRUE(book);
    EXPECT_TRUE(book->is_open());
    EXPECT_EQ(std::string(book->name.c_str()), "book.BIN");
    EXPECT_FALSE(open_opening_source(write_text("suite.txt", suite_pgn).c_str(), 0, 0));
    EXPECT_FALSE(open_opening_source((::testing::TempDir() + "missing.pgn").c_str(), 0, 0));

    // The cache shares one source per path and parameters: the same arguments return the same
    // object, and a different randomness gives a separate one.
    opening_source_cache cache;
    strong_ref<opening_source> first = cache.get(bin.c_str(), 0, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(cache.get(bin.c_str(), 0, 0).get(), first.get());
    strong_ref<opening_source> other = cache.get(bin.c_str(), 0, 50);
    ASSERT_TRUE(other);
    EXPECT_NE(other.get(), first.get());
    EXPECT_EQ(cache.get(bin.c_str(), 0, 50).get(), other.get());

    std::string late = ::testing::TempDir() + "late.bin";
    // Removes any copy left by an earlier run so the first lookup really fails.
    std::remove(late.c_str());
    EXPECT_FALSE(cache.get(late.c_str(), 0, 0));
    std::ofstream(late, std::ios::binary) << std::string(16, '\0');
    // The failed lookup stays cached even once the file exists; only clear forgets it.
    EXPECT_FALSE(cache.get(late.c_str(), 0, 0)) << "a failed open is remembered";
    cache.clear();
    EXPECT_TRUE(cache.get(late.c_str(), 0, 0));
}

TEST_F(opening_sources, pgn_suite_serves_openings_in_order_cyclically_and_counts_moves)
{
    // The limit of 8 plies cuts the first game after 4...Nf6, before 5. O-O.
    strong_ref<opening_source> source = open_loaded(write_text("suite.pgn", suite_pgn), 8);
    ASSERT_TRUE(source);
    ASSERT_TRUE(source->is_open());
    std::vector<std::string> lines = draw_lines(*source, false, 6);
    const std::string start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    EXPECT_EQ(lines[0], start + " e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6") << "cut at 8 plies";
    EXPECT_EQ(lines[1], start + " e2e4 e7e5 g1f3 g8f6");
    EXPECT_EQ(lines[3], start + " e2e4 e7e5 g1f3 b8c6 f1c4");
    EXPECT_EQ(lines[4], "4k3/8/8/8/8/8/8/4K2R w K - 3 9") << "the broken game is skipped";
    EXPECT_EQ(lines[5], lines[0]);

    // After 1. e4 e5 2. Nf3: Nc6 in three games, Nf6 in one.
    board b = from_fen("rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2");
    array<weighted_move> moves;
    ASSERT_TRUE(source->get_moves(b, moves));
    ASSERT_EQ(moves.count, 2);
    EXPECT_EQ(coord_of(b, move(moves[0].move_code)), "b8c6");
    EXPECT_EQ(moves[0].weight, 3u);
    EXPECT_EQ(coord_of(b, move(moves[1].move_code)), "g8f6");
    EXPECT_EQ(moves[1].weight, 1u);
    // Moves past the eighth ply were not counted.
    EXPECT_FALSE(source->get_moves(from_fen("r1bqkb1r/1ppp1ppp/p1n2n2/4p3/B3P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 2 5"), moves));

    // Randomness reshapes the counted weights once the load is done.
    strong_ref<opening_source> even = open_loaded(write_text("suite.pgn", suite_pgn), 8, 100);
    ASSERT_TRUE(even->get_moves(b, moves));
    ASSERT_EQ(moves.count, 2);
    EXPECT_EQ(moves[0].weight, 65535u);
    EXPECT_EQ(moves[1].weight, 65535u);
}

TEST_F(opening_sources, a_saved_state_replays_the_same_shuffled_draws)
{
    std::string text;
    // Forty positions that differ only in their half-move clock, so every draw is identifiable by
    // its FEN.
    for (int i = 0; i < 40; ++i)
        text += "[Event \"" + std::to_string(i) + "\"]\n[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/8/4K3 w - - " +
                std::to_string(i) + " 1\"]\n\n*\n\n";
    std::string file = write_text("many.pgn", text);
    strong_ref<opening_source> first = open_loaded(file);
    ASSERT_TRUE(first);
    strong_ref<memory_stream> state = make_ref<memory_stream>();
    ASSERT_TRUE(first->save_state(*state));
    // The saved state is exactly 2500 bytes; the truncated copy at the end checks that one byte
    // short is refused.
    EXPECT_EQ(state->length(), 2500);
    std::vector<std::string> drawn = draw_lines(*first, true, 40);
    EXPECT_NE(drawn, draw_lines(*open_loaded(file), false, 40)) << "the shuffled order is not file order";

    // Draws made after the save do not matter: the saved state is the one the order
    // was shuffled with.
    strong_ref<opening_source> second = open_loaded(file);
    // The stream must be rewound to be read from its start.
    state->rewind();
    ASSERT_TRUE(second->load_state(*state));
    EXPECT_EQ(draw_lines(*second, true, 40), drawn);
    // Loading again restarts the draws.
    state->rewind();
    ASSERT_TRUE(first->load_state(*state));
    EXPECT_EQ(draw_lines(*first, true, 40), drawn);

    strong_ref<memory_stream> short_state = memory_stream::from_data(state->data(), 2499);
    strong_ref<opening_source> third = open_loaded(file);
    EXPECT_FALSE(third->load_state(*short_state));
}

TEST_F(opening_sources, epd_suite_serves_positions_with_clocks_and_no_book_moves)
{
    // The hmvc and fmvn opcodes give the clocks 7 and 30. The line that is not a position is
    // skipped, and the last line has no clocks, so only its first 26 characters are compared.
    std::string file = write_text("suite.epd", "4k3/8/8/8/8/8/8/4K2R w K - hmvc 7; fmvn 30; id \"one\";\n"
                                               "this is not a position\n"
                                               "4k3/8/8/8/8/8/8/R3K3 b Q -\n");
    strong_ref<opening_source> source = open_loaded(file);
    ASSERT_TRUE(source);
    std::vector<std::string> lines = draw_lines(*source, false, 3);
    EXPECT_EQ(lines[0], "4k3/8/8/8/8/8/8/4K2R w K - 7 30");
    EXPECT_EQ(lines[1].substr(0, 26), "4k3/8/8/8/8/8/8/R3K3 b Q -") << "the line that is no position is skipped";
    EXPECT_EQ(lines[2], lines[0]);
    array<weighted_move> moves;
    // An EPD suite serves positions only, so it has no book moves to list or pick.
    EXPECT_FALSE(source->get_moves(from_fen("4k3/8/8/8/8/8/8/4K2R w K - 7 30"), moves));
    EXPECT_FALSE(source->pick_move(from_fen("4k3/8/8/8/8/8/8/4K2R w K - 7 30")).found);
}

TEST_F(opening_sources, an_empty_suite_is_ready_but_has_nothing_to_draw)
{
    // A file with no games still opens and is ready, but both kinds of draw fail.
    strong_ref<opening_source> source = open_loaded(write_text("empty.pgn", "no games here\n"));
    ASSERT_TRUE(source);
    EXPECT_TRUE(source->is_open());
    board b;
    array<move> line;
    EXPECT_FALSE(source->next_in_order(b, line));
    EXPECT_FALSE(source->next_shuffled(b, line));
}
