// Perft and divide of both builds against stockfish's "go perft" on the standard
// positions and on positions taken from games. Skipped where stockfish is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/tests/run_program.h"

static const char* const STOCKFISH = "/usr/games/stockfish";

static std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line))
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// Full FEN text of a position line: EPD lines get clocks, operations are dropped.
static std::string fen_of(const std::string& line) {
    std::istringstream words(line);
    std::string field, fen;
    for (int i = 0; i < 6 && words >> field; i++) {
        if (field[0] == ';' || (i >= 4 && !isdigit((unsigned char)field[0]))) break;
        fen += (i ? " " : "") + field;
    }
    if (std::count(fen.begin(), fen.end(), ' ') == 3) fen += " 0 1";
    return fen;
}

// Root move -> count lines of every position, as stockfish prints them after
// "go perft" ("e2e4: 20"), with its total.
struct split {
    std::map<std::string, long long> moves;
    long long total = -1;
};

static std::vector<split> stockfish_splits(const std::vector<std::string>& fens, int depth) {
    std::string script = "uci\n";
    for (const std::string& fen : fens) script += "position fen " + fen + "\ngo perft " + std::to_string(depth) + "\n";
    script += "quit\n";
    std::string output;
    run_program(STOCKFISH, script, &output);
    std::vector<split> splits;
    std::istringstream lines(output);
    std::string line;
    split current;
    while (std::getline(lines, line)) {
        size_t colon = line.find(": ");
        if (line.rfind("Nodes searched: ", 0) == 0) {
            current.total = std::stoll(line.substr(16));
            splits.push_back(current);
            current = split();
        } else if (colon == 4 || colon == 5) {
            current.moves[line.substr(0, 4)] += std::stoll(line.substr(colon + 2));
        }
    }
    return splits;
}

// Our divide prints promotions without the piece letter, so equal square pairs are
// summed on both sides.
static std::vector<split> velkor_splits(const std::string& build, const std::vector<std::string>& fens, int depth) {
    std::string script;
    for (const std::string& fen : fens) script += "setboard " + fen + "\ndivide " + std::to_string(depth) + "\n";
    script += "quit\n";
    std::string output;
    EXPECT_EQ(run_program(own_folder() + build, script, &output), 0);
    std::vector<split> splits;
    std::istringstream lines(output);
    std::string line;
    split current;
    while (std::getline(lines, line)) {
        if (line.rfind("Nodes = ", 0) == 0) {
            current.total = std::stoll(line.substr(8));
            splits.push_back(current);
            current = split();
        } else if (line.size() > 5 && line[4] == ' ' && line[0] >= 'a' && line[0] <= 'h' && isdigit((unsigned char)line[5])) {
            current.moves[line.substr(0, 4)] += std::stoll(line.substr(5));
        } else if (line.rfind("illegal fen", 0) == 0) {
            ADD_FAILURE() << line;
        }
    }
    return splits;
}

static void compare(const std::vector<std::string>& fens, int depth) {
    if (access(STOCKFISH, X_OK) != 0) GTEST_SKIP() << "stockfish is not installed at " << STOCKFISH;
    const std::vector<split> expected = stockfish_splits(fens, depth);
    ASSERT_EQ(expected.size(), fens.size()) << "stockfish did not answer every position";
    for (const split& s : expected) ASSERT_TRUE(s.total == 0 || !s.moves.empty()) << "no root moves read from stockfish";
    for (const char* build : {"velkor-avx2", "velkor-sse42"}) {
        const std::vector<split> got = velkor_splits(build, fens, depth);
        ASSERT_EQ(got.size(), fens.size()) << build;
        for (size_t i = 0; i < fens.size(); i++) {
            EXPECT_EQ(got[i].total, expected[i].total) << build << " " << fens[i];
            EXPECT_EQ(got[i].moves, expected[i].moves) << build << " " << fens[i];
        }
    }
}

TEST(stockfish, standard_positions) {
    std::vector<std::string> fens;
    for (const std::string& line : read_lines(std::string(ORVANE_TEST_DATA) + "/../../data/positions.epd"))
        if (line.find(";D1 ") != std::string::npos) fens.push_back(fen_of(line));
    ASSERT_EQ(fens.size(), 6u);
    compare(fens, 4);
}

// The console's test positions hold the rarer moves on purpose: en passant and
// promotion mates, underpromotions, castling rights beside the pieces.
TEST(stockfish, console_test_positions) {
    std::vector<std::string> fens;
    for (const std::string& line : read_lines(std::string(ORVANE_TEST_DATA) + "/../../data/positions.epd"))
        fens.push_back(fen_of(line));
    compare(fens, 3);
}

TEST(stockfish, positions_from_games) {
    const std::vector<std::string> fens = read_lines(std::string(ORVANE_TEST_DATA) + "/game_positions.fen");
    ASSERT_GE(fens.size(), 300u);
    compare(fens, 3);
    // One position in eight one ply deeper, where more special moves meet.
    std::vector<std::string> deeper;
    for (size_t i = 0; i < fens.size(); i += 8) deeper.push_back(fens[i]);
    compare(deeper, 4);
}
