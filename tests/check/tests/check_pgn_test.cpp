/*
 * Runs orvane-check's PGN and EPD commands through run_check on files written into a fresh
 * temporary folder, then checks exit codes, printed text and written files. The last test hands
 * the writer's output to pgn-extract through run_pgn_extract, whose platform version decides
 * whether that test runs or skips.
 */
#include "tests/check/tests/check_pgn_test.h"
#include "tests/check/tests/run_check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Two games in raw bytes: the first opens with a UTF-8 byte order mark and has Latin-1 bytes, a
// NAG, nested variations and a comment over two lines; the second starts from a FEN with en
// passant square d6, so its main line has an en passant capture and a capturing promotion.
const char* const sample_games =
    "\xEF\xBB\xBF[Event \"Caf\xE9\"]\n[Site \"?\"]\n[Date \"2024.01.02\"]\n[Round \"1\"]\n[White \"J\xE9r\xF4me\"]\n"
    "[Black \"B\"]\n[Result \"1-0\"]\n\n"
    "1. e4 {d\xE9j\xE0 vu} e5 $1 (1... c5 2. Nf3 d6 (2... Nc6 3. d4) 3. d4) 2. Nf3 Nc6!? 3. Bb5 a6 4. Ba4 Nf6\n"
    "5. O-O Be7 6. Re1 b5 7. Bb3 d6 8. c3 O-O 9. h3 {a long comment that the writer has to wrap somewhere\n"
    "near the end of its line} 1-0\n\n"
    "[Event \"Set up\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n[White \"?\"]\n[Black \"?\"]\n"
    "[Result \"0-1\"]\n[SetUp \"1\"]\n[FEN \"4k3/1P6/8/3pP3/8/8/6p1/4K2R w K d6 0 40\"]\n\n"
    "40. exd6 (40. b8=Q+ Kd7) 40... gxh1=Q+ 41. Ke2 Qh5+ 0-1\n";

class pgn_commands : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        dir = (fs::temp_directory_path() / ("orvane_check_pgn_" + std::to_string(stamp))).generic_string();
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    // Binary mode lets CR LF pairs and high bytes reach the command unchanged.
    std::string write(const std::string& name, const std::string& bytes)
    {
        std::string path = dir + "/" + name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }
    std::string dir;
};

// Double quotes keep a path with spaces as one argument in these shell command lines.
std::string quote_arg(const std::string& text) { return "\"" + text + "\""; }

TEST_F(pgn_commands, roundtrip_reaches_a_fixed_point_and_keeps_latin1_text)
{
    std::string in = write("in.pgn", sample_games);
    std::string out = dir + "/out.pgn", again = dir + "/again.pgn";
    ASSERT_EQ(run_check("pgn-roundtrip " + quote_arg(in) + " " + quote_arg(out)).exit_code, 0);
    // Reading the writer's own output must give back the same bytes.
    ASSERT_EQ(run_check("pgn-roundtrip " + quote_arg(out) + " " + quote_arg(again)).exit_code, 0);
    std::string written = read_file_bytes(out);
    EXPECT_EQ(read_file_bytes(again), written);
    // Each Latin-1 byte comes out in its UTF-8 form, E9 as C3 A9.
    EXPECT_NE(written.find("[White \"J\xC3\xA9r\xC3\xB4me\"]"), std::string::npos) << written;
    EXPECT_NE(written.find("{d\xC3\xA9j\xC3\xA0 vu}"), std::string::npos) << written;
    // A prefix test: the byte order mark is not copied.
    EXPECT_EQ(written.rfind("[Event \"Caf\xC3\xA9\"]\n", 0), 0u) << written;
    EXPECT_NE(written.find("\n\n[Event \"Set up\"]"), std::string::npos) << written;
}

TEST_F(pgn_commands, roundtrip_reports_broken_games_with_their_line)
{
    std::string in = write("bad.pgn", "[Event \"a\"]\n\n1. e4 e5\n2. Ke3 *\n\n[Event \"b\"]\n1. d4 *\n\n"
                                      "[Event \"c\"]\n1. d4 d5\r\n2. Kd3 *\n");
    std::string out = dir + "/out.pgn";
    check_result r = run_check("pgn-roundtrip " + quote_arg(in) + " " + quote_arg(out) + " 2>&1");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("game 0 (from line 1 of the file): invalid move at line 4"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("game 2 (from line 9 of the file): invalid move at line 3"), std::string::npos) << r.out;
    // The valid game is still written.
    EXPECT_NE(read_file_bytes(out).find("1. d4 *"), std::string::npos);
}

TEST_F(pgn_commands, moves_index_and_epd)
{
    std::string in = write("in.pgn", sample_games);
    check_result moves = run_check("pgn-moves " + quote_arg(in) + " 1");
    EXPECT_EQ(moves.exit_code, 0);
    // Index 1 is the second game: its FEN, then main-line moves in coordinate form (exd6 as e5d6,
    // gxh1=Q+ as g2h1q), without the variation.
    EXPECT_EQ(moves.out, "4k3/1P6/8/3pP3/8/8/6p1/4K2R w K d6 0 40\ne5d6\ng2h1q\ne1e2\nh1h5\n");
    EXPECT_EQ(run_check("pgn-moves " + quote_arg(in) + " 2").exit_code, 1);

    check_result index = run_check("pgn-index " + quote_arg(in));
    EXPECT_EQ(index.exit_code, 0);
    std::string text = sample_games;
    size_t second = text.find("[Event \"Set up\"]");
    // The game count, then each game's byte offset: 3 for the first, after the byte order mark.
    EXPECT_EQ(index.out, "2\n3\n" + std::to_string(second) + "\n");

    std::string epd = write("in.epd",
                            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - bm e4, d4; id \"start\";\r\n"
                            "\n4k3/8/8/8/8/8/8/4K2R w K - hmvc 7; fmvn 33; am 0-0;\n"
                            "not a position;\n");
    check_result records = run_check("epd " + quote_arg(epd));
    // The bad third record gives exit 1, yet both good records print; absent hmvc and fmvn become
    // 0 and 1, and am 0-0 becomes O-O.
    EXPECT_EQ(records.exit_code, 1);
    EXPECT_EQ(records.out,
              "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\tid=start\tbm=e4 d4\tam=\n"
              "4k3/8/8/8/8/8/8/4K2R w K - 7 33\tid=\tbm=\tam=O-O\n");
}

TEST_F(pgn_commands, what_the_writer_writes_passes_pgn_extract)
{
    std::string in = write("in.pgn", sample_games);
    std::string out = dir + "/out.pgn", extracted = dir + "/extracted.pgn";
    ASSERT_EQ(run_check("pgn-roundtrip " + quote_arg(in) + " " + quote_arg(out)).exit_code, 0);
    std::string why;
    if (!run_pgn_extract(out, extracted, why))
        GTEST_SKIP() << why;
    // pgn-extract read every game, and its copy holds the same main lines.
    check_result index = run_check("pgn-index " + quote_arg(extracted));
    // Only the game count is compared, not the offsets.
    EXPECT_EQ(index.out.substr(0, 2), "2\n");
    for (int game = 0; game < 2; ++game) {
        std::string n = " " + std::to_string(game);
        // pgn-moves prints only the FEN and main line, so comments do not enter the comparison.
        check_result ours = run_check("pgn-moves " + quote_arg(out) + n);
        check_result theirs = run_check("pgn-moves " + quote_arg(extracted) + n);
        EXPECT_EQ(ours.exit_code, 0);
        EXPECT_EQ(theirs.out, ours.out) << game;
    }
}

}  // namespace
