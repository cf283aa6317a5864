// orvane-check eco, polyglot-key, book-probe and openings from the command line.
#include "tests/check/tests/run_check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The chess library's test data, reached by going up from this suite's data folder.
const std::string chess_data = ORVANE_TEST_DATA "/../../../../chess/tests/data/";

// Counts newline characters, so a last line with no newline is not counted.
int line_count(const std::string& text)
{
    int n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

struct scratch_folder {
    scratch_folder()
    {
        // A steady_clock reading names the folder; the destructor's remove_all ignores errors.
        auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        dir = (fs::temp_directory_path() / ("orvane_check_books_" + std::to_string(stamp))).generic_string();
        fs::create_directories(dir);
    }
    ~scratch_folder()
    {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    std::string at(const std::string& name) const { return dir + "/" + name; }
    std::string dir;
};

}  // namespace

TEST(check_books, polyglot_key_prints_sixteen_hex_digits)
{
    check_result r = run_check("polyglot-key " + in_quotes("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
    EXPECT_EQ(r.exit_code, 0);
    // The key is printed as sixteen lower-case hex digits.
    EXPECT_EQ(r.out, "463b96181691fc9c\n");
    r = run_check("polyglot-key " + in_quotes("rnbq1bnr/ppp1pkpp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR w - - 0 4"));
    // Leading zeros are printed, keeping the width at sixteen.
    EXPECT_EQ(r.out, "00fdd303c946bdd9\n");
    // A FEN that cannot be read exits with code 1.
    EXPECT_EQ(run_check("polyglot-key " + in_quotes("not a fen") + " 2>&1").exit_code, 1);
}

TEST(check_books, book_probe_lists_moves_and_weights_in_probe_order)
{
    const std::string book = in_quotes(chess_data + "book_games.bin");
    check_result r = run_check("book-probe " + book + " " +
                               in_quotes("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
    EXPECT_EQ(r.exit_code, 0);
    // Each line is a move in coordinate form followed by its weight.
    EXPECT_EQ(r.out, "e2e4 7\nd2d4 2\n");
    // Castling is written as the king's step.
    r = run_check("book-probe " + book + " " +
                  in_quotes("r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4"));
    EXPECT_EQ(r.out, "e1g1 2\n");
    // A missing book file exits with code 1.
    r = run_check("book-probe " + in_quotes(chess_data + "no_such_book.bin") + " " +
                  in_quotes("8/8/8/8/8/8/8/K1k5 w - - 0 1") + " 2>&1");
    EXPECT_EQ(r.exit_code, 1);
}

TEST(check_books, eco_names_the_line_from_the_mounted_file)
{
    // --mount names the folder the ECO file is read from; the moves follow as separate SAN words.
    const std::string mount = "eco --mount " + in_quotes(chess_data + "eco_folder") + " ";
    check_result r = run_check(mount + "e4 e5 Nf3 Nc6 Bb5 a6");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "C60 Ruy Lopez\n");
    EXPECT_EQ(run_check(mount + "e4 e5 Nf3 Nf6").out, "C40 King's knight opening\n");
    // An unknown first move classifies nothing, even though 2. e4 is a known first move.
    r = run_check(mount + "h3 h6 e4 2>&1");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(run_check(mount + "e4 Ke2 2>&1").exit_code, 1) << "an illegal move is refused";
}

TEST(check_books, openings_repeat_in_order_and_replay_a_saved_shuffle)
{
    scratch_folder scratch;
    const std::string pgn = in_quotes(chess_data + "book_games.pgn");
    // Each output line holds at most two plies, and the same line may come several times among the
    // eight.
    check_result r = run_check("openings " + pgn + " --max-plies 2 --in-order --count 8");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "e2e4 e7e5\ne2e4 e7e5\ne2e4 e7e5\nd2d4 d7d5\ne2e4 d7d5\nd2d4 d7d5\ne2e4 c7c5\ne2e4 e7e5\n");

    const std::string state = in_quotes(scratch.at("state.bin"));
    check_result saved = run_check("openings " + pgn + " --max-plies 3 --shuffled --count 14 --save-state " + state);
    ASSERT_EQ(saved.exit_code, 0);
    // The saved state file is exactly 2500 bytes.
    EXPECT_EQ(fs::file_size(scratch.at("state.bin")), 2500u);
    EXPECT_EQ(line_count(saved.out), 14);
    // Loading that state with the same arguments must print the same fourteen lines.
    check_result replayed = run_check("openings " + pgn + " --max-plies 3 --shuffled --count 14 --load-state " + state);
    EXPECT_EQ(replayed.exit_code, 0);
    EXPECT_EQ(replayed.out, saved.out);

    // A book replays its picked lines from the same state too.
    const std::string book = in_quotes(chess_data + "book_games.bin");
    saved = run_check("openings " + book + " --max-plies 6 --shuffled --count 10 --save-state " + state);
    replayed = run_check("openings " + book + " --max-plies 6 --shuffled --count 10 --load-state " + state);
    EXPECT_EQ(saved.exit_code, 0);
    EXPECT_EQ(replayed.out, saved.out);

    // Without --in-order or --shuffled the command is refused.
    EXPECT_EQ(run_check("openings " + pgn + " --max-plies 3 --count 2 2>&1").exit_code, 1) << "no order given";
    // A 100-byte state file, shorter than the 2500 bytes saved above, must make --load-state fail.
    std::ofstream(scratch.at("short.bin"), std::ios::binary) << std::string(100, 'x');
    EXPECT_EQ(run_check("openings " + pgn + " --max-plies 3 --shuffled --count 2 --load-state " +
                        in_quotes(scratch.at("short.bin")) + " 2>&1")
                  .exit_code,
              1);
}
