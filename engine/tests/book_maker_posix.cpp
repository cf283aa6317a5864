// The book maker against the engine's own book: moves the engine takes from the
// written "book.txt" follow the games that built it.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "engine/book.h"
#include "engine/output.h"
#include "engine/perft.h"
#include "engine/tests/engine_fixture.h"
#include "engine/tests/run_program.h"

namespace fs = std::filesystem;

class book_maker_test : public engine_test {
protected:
    void SetUp() override {
        engine_test::SetUp();
        std::error_code ec;
        old_folder_ = fs::current_path(ec);
        folder_ = fs::temp_directory_path(ec) / ("velkor_book_test_" + std::to_string(std::random_device{}()));
        ASSERT_TRUE(fs::create_directories(folder_, ec)) << ec.message();
        fs::current_path(folder_, ec);
        ASSERT_FALSE(ec) << ec.message();
    }
    void TearDown() override {
        std::error_code ec;
        fs::current_path(old_folder_, ec);
        fs::remove_all(folder_, ec);
    }
    // The engine's book move after the given moves from the start position, or "none".
    std::string book_after(const char* moves) {
        set_up(START_POSITION);
        state()->key = compute_key(state());
        std::istringstream words(moves);
        std::string word;
        while (words >> word) {
            EXPECT_TRUE(play_move_text(state(), word.c_str())) << word;
        }
        int from = -1, to = -1;
        testing::internal::CaptureStdout();
        book_move(state(), &from, &to);
        testing::internal::GetCapturedStdout();
        return from < 0 || to < 0 ? "none" : square_pair_text(from, to);
    }

    fs::path old_folder_, folder_;
};

TEST_F(book_maker_test, book_follows_the_winners_of_positions_reached_often_enough) {
    std::ifstream fixture(std::string(ORVANE_TEST_DATA) + "/book_games.txt", std::ios::binary);
    std::stringstream games;
    games << fixture.rdbuf();
    std::string said;
    ASSERT_EQ(run_program(own_folder() + "velkor-make-book", games.str(), &said), 0) << said;

    // Every line is a key and a move.
    FILE* book = fopen("book.txt", "r");
    ASSERT_NE(book, nullptr);
    unsigned long long key;
    char move[21];
    int lines = 0;
    while (fscanf(book, "%llu %20s", &key, move) == 2) lines++;
    EXPECT_EQ(fgetc(book), EOF);
    fclose(book);
    EXPECT_GT(lines, 0);

    struct {
        const char* moves;
        const char* book;
    } cases[] = {
        {"d2d4 d7d5", "c2c4"},            // the winning and drawing white sides all played it
        {"d2d4 d7d5 c2c4", "c7c6"},       // the losers' e7e6 (two games) is left out: one line each
        {"d2d4 d7d5 c2c4 e7e6", "b1c3"},  // the game cut at its bad move still counts up to it
        {"e2e4 c7c5", "none"},            // reached by one game only
        {"d2d4 d7d5 c2c4 e7e6 b1c3", "none"},
    };
    for (const auto& c : cases) EXPECT_EQ(book_after(c.moves), c.book) << c.moves;
}
