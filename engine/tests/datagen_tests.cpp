#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/bits.h"
#include "engine/datagen.h"
#include "engine/movegen.h"
#include "engine/nn.h"
#include "engine/perft.h"
#include "engine/search.h"
#include "engine/tests/engine_fixture.h"
#include "engine/tt.h"

namespace fs = std::filesystem;

namespace {

// Rebuilds a position from a record through the engine's own set-up; false when
// the codes do not describe a board (a bad code, nibbles not matching the
// occupancy, not one king a side).
bool decode(const datagen_record& r, search_state* s, std::string* why) {
    clear_board(s);
    int kings[2] = {0, 0};
    uint64_t rest = r.occupancy;
    int k = 0;
    for (; rest; k++) {
        const int square = pop_lowest(rest);
        const int code = k & 1 ? r.pieces[k / 2] >> 4 : r.pieces[k / 2] & 15;
        const int colour = code >> 3, type = code & 7;
        if (type < PAWN || type > KING) {
            *why = "bad code " + std::to_string(code) + " at nibble " + std::to_string(k);
            return false;
        }
        if (type == KING) kings[colour]++;
        put_piece(s, colour, square, type);
    }
    for (; k < 32; k++) {
        const int code = k & 1 ? r.pieces[k / 2] >> 4 : r.pieces[k / 2] & 15;
        if (code) {
            *why = "code beyond the last piece at nibble " + std::to_string(k);
            return false;
        }
    }
    if (kings[0] != 1 || kings[1] != 1) {
        *why = "kings " + std::to_string(kings[0]) + "/" + std::to_string(kings[1]);
        return false;
    }
    s->side = r.black_to_move ? BLACK : WHITE;
    s->key = compute_key(s);
    return true;
}

// Every record on its own: a board, a result byte, a score outside the mate
// range, and the side to move not in check.
void expect_sound_record(const datagen_record& r, search_state* s, size_t index) {
    SCOPED_TRACE("record " + std::to_string(index));
    std::string why;
    ASSERT_LE(popcount(r.occupancy), 32);
    ASSERT_TRUE(decode(r, s, &why)) << why;
    EXPECT_LE(r.result, 2);
    EXPECT_LE(r.black_to_move, 1);
    EXPECT_GE(r.score, -32567);
    EXPECT_LE(r.score, 32567);
    EXPECT_FALSE(is_attacked(s, s->king_square[s->side], s->side ^ 1)) << position_to_fen(s);
}

int piece_count(const datagen_record& r, int colour, int type) {
    int n = 0;
    uint64_t rest = r.occupancy;
    for (int k = 0; rest; k++) {
        pop_lowest(rest);
        const int code = k & 1 ? r.pieces[k / 2] >> 4 : r.pieces[k / 2] & 15;
        if (code == colour * 8 + type) n++;
    }
    return n;
}

}  // namespace

class datagen_test : public engine_test {
protected:
    void SetUp() override {
        engine_test::SetUp();
        nn_init(state());
        if (tt_size != 65536) {
            ASSERT_TRUE(tt_allocate(65536));
        }
        // Shallow searches play the same kind of games in a fraction of the time.
        datagen_node_limit = 1000;
        std::error_code ec;
        old_folder_ = fs::current_path(ec);
        folder_ = fs::temp_directory_path(ec) / ("velkor_datagen_test_" + std::to_string(std::random_device{}()));
        ASSERT_TRUE(fs::create_directories(folder_, ec)) << ec.message();
        // The generator writes into the current folder, and without a "book.txt"
        // there every search is its own.
        fs::current_path(folder_, ec);
        ASSERT_FALSE(ec) << ec.message();
    }
    void TearDown() override {
        datagen_node_limit = 7500;
        std::error_code ec;
        fs::current_path(old_folder_, ec);
        fs::remove_all(folder_, ec);
    }
    // The files the generator left in the test folder.
    std::vector<fs::path> outputs() {
        std::vector<fs::path> found;
        std::error_code ec;
        for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec))
            found.push_back(it->path());
        return found;
    }

    fs::path old_folder_, folder_;
};

TEST(datagen_rng_test, steps_seeds_and_run_seeds) {
    datagen_rng rng{1, 2};
    EXPECT_EQ(datagen_next(&rng), 0x2d4abb04063af67full);
    EXPECT_EQ(rng.b, 0xe78a7a75e2a3110dull);
    EXPECT_EQ(datagen_next(&rng), 0xd804393d43069e75ull);

    datagen_rng x, y;
    datagen_seed(&x, 1765700000);
    datagen_seed(&y, 1765700000);
    for (int i = 0; i < 8; i++) EXPECT_EQ(datagen_next(&x), datagen_next(&y));

    // Two runs in one second differ by their process ids; one process in two
    // seconds differs by the time.
    EXPECT_NE(datagen_run_seed(1765700000, 4242), datagen_run_seed(1765700000, 4243));
    EXPECT_NE(datagen_run_seed(1765700000, 4242), datagen_run_seed(1765700001, 4242));
    EXPECT_NE(datagen_run_seed(1765700001, 0), datagen_run_seed(1765700000, 1));
}

TEST_F(datagen_test, encodes_pieces_lowest_square_first) {
    datagen_record r;
    datagen_encode(state(), -123, &r);
    EXPECT_EQ(r.score, -123);
    EXPECT_EQ(r.black_to_move, 0);
    EXPECT_EQ(r.occupancy, 0xFFFF00000000FFFFull);
    EXPECT_EQ(r.pieces[0], 0x24);   // white rook a1 low, white knight b1 high
    EXPECT_EQ(r.pieces[1], 0x53);   // white bishop c1, white queen d1
    EXPECT_EQ(r.pieces[15], 0xCA);  // black knight g8, black rook h8

    set_up("8/8/8/3k4/8/8/8/K7 b - - 0 1");
    datagen_encode(state(), 7, &r);
    EXPECT_EQ(r.black_to_move, 1);
    EXPECT_EQ(r.occupancy, (1ull << 0) | (1ull << 35));
    EXPECT_EQ(r.pieces[0], 0xE6);  // white king a1, black king d5
    for (int i = 1; i < 16; i++) EXPECT_EQ(r.pieces[i], 0) << i;
}

TEST_F(datagen_test, game_over_by_mate_stalemate_fifty_and_repetition) {
    struct {
        const char* fen;
        const char* moves;
        bool over;
        int32_t result;
    } cases[] = {
        {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "", true, 1},              // black mated
        {"8/8/8/8/8/6k1/6q1/7K w - - 0 1", "", true, -1},             // white mated
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "", true, 0},              // stalemate
        {"7k/8/6K1/8/8/8/8/R7 w - - 99 80", "a1a2", true, 0},         // fifty moves
        {"7k/8/6K1/8/8/8/8/R7 w - - 98 80", "a1a2", false, -2},       // one ply short of it
        {START_POSITION, "g1f3 g8f6 f3g1 f6g8", true, 0},             // one repetition suffices
        {START_POSITION, "g1f3 g8f6 f3g1", false, -2},                // same squares, other side to move
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.moves);
        set_up(c.fen);
        state()->key = compute_key(state());
        std::string moves = c.moves;
        for (size_t at = 0; at < moves.size();) {
            size_t end = moves.find(' ', at);
            if (end == std::string::npos) end = moves.size();
            ASSERT_TRUE(play_move_text(state(), moves.substr(at, end - at).c_str()));
            at = end + 1;
        }
        state()->search_ply = 0;
        int32_t result = 99;
        EXPECT_EQ(datagen_game_over(state(), &result), c.over);
        EXPECT_EQ(result, c.result);
    }
}

TEST_F(datagen_test, openings_follow_the_seed) {
    auto opening_keys = [&](uint64_t seed) {
        datagen_rng rng;
        datagen_seed(&rng, seed);
        std::vector<uint64_t> keys;
        for (int game = 0; game < 3; game++) {
            while (!datagen_opening(state(), &rng)) {}
            EXPECT_EQ(state()->game_ply, 8);
            keys.push_back(state()->key);
        }
        return keys;
    };
    const std::vector<uint64_t> first = opening_keys(datagen_run_seed(1765700000, 4242));
    EXPECT_EQ(opening_keys(datagen_run_seed(1765700000, 4242)), first);
    EXPECT_NE(opening_keys(datagen_run_seed(1765700000, 4243)), first);
}

// Whole games: every record sound, pieces never come back within a game, and each
// record carries the result that the final position of its game shows.
TEST_F(datagen_test, games_label_every_record_with_their_result) {
    std::vector<datagen_record> records(DATAGEN_GAME_RECORDS);
    std::unique_ptr<search_state> decoded(new search_state());
    datagen_rng rng;
    datagen_seed(&rng, datagen_run_seed(1765700000, 7));
    int recorded = 0;
    testing::internal::CaptureStdout();
    for (int game = 0; game < 2; game++) {
        SCOPED_TRACE("game " + std::to_string(game));
        const int n = datagen_game(state(), &rng, records.data());
        int32_t result = -2;
        const bool over = datagen_game_over(state(), &result);
        if (n == 0) continue;
        recorded += n;
        ASSERT_TRUE(over);
        const uint8_t expected = result == 1 ? 2 : result == 0 ? 1 : 0;
        for (int i = 0; i < n; i++) {
            expect_sound_record(records[i], decoded.get(), (size_t)i);
            EXPECT_EQ(records[i].result, expected);
            if (i == 0) continue;
            for (int colour = 0; colour < 2; colour++) {
                EXPECT_LE(piece_count(records[i], colour, PAWN), piece_count(records[i - 1], colour, PAWN));
                EXPECT_LE(popcount(records[i].occupancy), popcount(records[i - 1].occupancy));
            }
        }
    }
    testing::internal::GetCapturedStdout();
    EXPECT_GT(recorded, 0);
}

TEST_F(datagen_test, writes_whole_records_of_sound_positions) {
    testing::internal::CaptureStdout();
    ASSERT_TRUE(run_datagen(state(), 200));
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("done\n"), std::string::npos);

    const std::vector<fs::path> files = outputs();
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0].filename().string();
    EXPECT_EQ(name.rfind("velkor_datagen_", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".bin");

    std::error_code ec;
    const uintmax_t size = fs::file_size(files[0], ec);
    ASSERT_EQ(size % sizeof(datagen_record), 0u);
    ASSERT_GE(size / sizeof(datagen_record), 200u);
    std::vector<datagen_record> records(size / sizeof(datagen_record));
    FILE* file = fopen(files[0].string().c_str(), "rb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(fread(records.data(), sizeof(datagen_record), records.size(), file), records.size());
    fclose(file);
    std::unique_ptr<search_state> decoded(new search_state());
    for (size_t i = 0; i < records.size(); i++) expect_sound_record(records[i], decoded.get(), i);
}

TEST_F(datagen_test, zero_positions_make_an_empty_file) {
    testing::internal::CaptureStdout();
    EXPECT_TRUE(run_datagen(state(), 0));
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(said.substr(said.size() - 5), "done\n");
    const std::vector<fs::path> files = outputs();
    ASSERT_EQ(files.size(), 1u);
    std::error_code ec;
    EXPECT_EQ(fs::file_size(files[0], ec), 0u);
}
