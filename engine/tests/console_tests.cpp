// Drives the built programs through their console as child processes.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/tests/run_program.h"


// Elapsed times are the only output allowed to differ between runs.
static std::string without_times(const std::string& text) {
    std::string out;
    size_t at = 0;
    for (;;) {
        size_t found = text.find("time : ", at);
        if (found == std::string::npos) break;
        size_t digits = found + 7, end = digits;
        while (end < text.size() && isdigit((unsigned char)text[end])) end++;
        out.append(text, at, digits - at);
        if (end > digits && text.compare(end, 3, " ms") == 0) out += "_";
        else out.append(text, digits, end - digits);
        at = end;
    }
    out.append(text, at, std::string::npos);
    return out;
}

// The search table's seconds and speed columns vary from run to run.
static std::string without_search_clock(const std::string& text) {
    std::string out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        std::string word;
        while (words >> word) w.push_back(word);
        const bool row = w.size() >= 6 && isdigit((unsigned char)w[0][0]) && strchr("+-M", w[1][0]) && w[5].back() == 'k';
        if (row) {
            w[2] = w[5] = "_";
            line.clear();
            for (const std::string& x : w) line += x + " ";
        }
        out += line + "\n";
    }
    return out;
}

// Commands whose output does not depend on the search or the network.
static const char* const STABLE_SCRIPT =
    "d\n"
    "genlm\n"
    "e2e4\n"
    "genlc\n"
    "undo\n"
    "undo\n"
    "setboard r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1\n"
    "genlc\n"
    "divide 2\n"
    "perft 3\n"
    "see e5f7\n"
    "see e5d7\n"
    "sqa d5 b\n"
    "sqa h3 w\n"
    "sqa i9\n"
    "space\n"
    "atk\n\n\n\n\n\n\n\n\n\n\n\n\n"
    "bitboard\n\n\n\n\n\n\n\n\n\n\n"
    "bit ff00\n"
    "setboard 4k3/8/8/8/8/8/4K3 w - - 0 1\n"
    "setboard 4k3/8/8/8/8/8/8/4K3 w - d3 0 1\n"
    "setboard 8/8/8/8/8/8/8/8 w - - 0 1\n"
    "d\n"
    "test\n"
    "99\n"
    "8\n"
    "g5f7\n"
    "new\n"
    "f2f3\ne7e5\ng2g4\nd8h4\n"
    "undo\n"
    "b8c6\ng1h3\nc6b8\nh3g1\nb8c6\ng1h3\nc6b8\nh3g1\nb8c6\ng1h3\nc6b8\nh3g1\nb8c6\ng1h3\nc6b8\nh3g1\n"
    "help\n"
    "xboard\n"
    "quit\n";

TEST(console, transcript_matches_on_every_build) {
    const std::string expected = read_file(std::string(ORVANE_TEST_DATA) + "/console_transcript.txt");
    ASSERT_FALSE(expected.empty());
    for (const char* build : {"velkor-avx2", "velkor-sse42"}) {
        std::string output;
        ASSERT_EQ(run_program(built_program(build), STABLE_SCRIPT, &output), 0) << build;
        EXPECT_TRUE(without_times(output) == expected) << build << " differs; it printed:\n" << output;
    }
}

// The whole command set, the placeholder search and the evaluation included:
// both instruction sets must print the same bytes.
TEST(console, both_builds_print_the_same) {
    std::string script = STABLE_SCRIPT;
    script.resize(script.size() - 5);  // drop "quit"
    // Searches by depth only, past the plies of the random first-move book.
    script += "new\nstop\ne\ngenplm\ngenplc\ne2e4\ne7e5\nsd 5\ngo\nstop\nd\nperft 4\nundo\ngo\n";
    std::string avx2, sse42;
    ASSERT_EQ(run_program(built_program("velkor-avx2"), script, &avx2), 0);
    ASSERT_EQ(run_program(built_program("velkor-sse42"), script, &sse42), 0);
    EXPECT_GT(avx2.size(), 10000u);
    EXPECT_NE(avx2.find("  5  "), std::string::npos) << "no depth-5 line in the search table";
    const std::string a = without_search_clock(without_times(avx2)), b = without_search_clock(without_times(sse42));
    size_t differ = 0;
    while (differ < a.size() && differ < b.size() && a[differ] == b[differ]) differ++;
    EXPECT_TRUE(a == b) << "first difference:\n" << a.substr(differ > 80 ? differ - 80 : 0, 200) << "\n---\n"
                        << b.substr(differ > 80 ? differ - 80 : 0, 200);
}

// Input longer than the game history is refused move by move; the engine keeps
// running and its position stays sound.
TEST(console, overlong_game_is_refused) {
    std::string script;
    const char* const shuffle[4] = {"g1f3\n", "g8f6\n", "f3g1\n", "f6g8\n"};
    for (int i = 0; i < 5100; i++) script += shuffle[i % 4];
    script += "undo\nundo\nperft 2\nquit\n";
    std::string output;
    ASSERT_EQ(run_program(built_program("velkor-sse42"), script, &output), 0);
    EXPECT_NE(output.find("game too long (4798 plies), move f3g1 refused\n"), std::string::npos);
    EXPECT_NE(output.find("Perft 2\tNodes = 400"), std::string::npos);
    EXPECT_NE(output.find("bye ! ;-) "), std::string::npos);
}

// After a rejected set-up every command still works on the previous position, and
// an overlong set-up line is not read as further commands.
TEST(console, broken_setups_leave_a_working_engine) {
    std::string script =
        "setboard 8/8/8/8/8/8/8/8 w - - 0 1\nperft 2\nsee e2e4\nspace\ngenlm\n"
        "setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 ";
    script += std::string(300, 'x') + " quit\nperft 1\nquit\n";
    std::string output;
    ASSERT_EQ(run_program(built_program("velkor-sse42"), script, &output), 0);
    EXPECT_NE(output.find("illegal fen (false number of pieces)\nerror fen\n"), std::string::npos);
    EXPECT_NE(output.find("Perft 2\tNodes = 400"), std::string::npos);
    EXPECT_NE(output.find("Perft 1\tNodes = 20"), std::string::npos) << "the overlong line's tail ran as commands";
}

// Depths the engine's per-ply tables cannot hold are refused or cut with a line
// that says so, and a word too long for the console is dropped whole.
TEST(console, deep_requests_and_overlong_words) {
    std::string script = "setboard 8/8/8/8/8/8/8/K6k w - - 0 1\nperft 300\ndivide 250\nsd 300\n";
    script += std::string(255, 'x');
    script += "quit\nperft 1\nquit\n";
    std::string output;
    ASSERT_EQ(run_program(built_program("velkor-sse42"), script, &output), 0);
    EXPECT_NE(output.find("depth 300 too deep, at most 200\n"), std::string::npos);
    EXPECT_NE(output.find("depth 250 too deep, at most 200\n"), std::string::npos);
    EXPECT_NE(output.find("depth 300 too deep, searching to depth 100\n"), std::string::npos);
    EXPECT_NE(output.find("Illegal move or unknown command\nPerft 1\tNodes = 3 "), std::string::npos)
        << "the tail of the long word ran as a command";
}
