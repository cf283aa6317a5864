// The reference evaluator: its arithmetic on a hand-computed network, and its
// agreement with the engine's "eval" on the embedded network.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/tests/run_program.h"
#include "engine/training/net_file.h"
#include "engine/training/ref_eval.h"

static int16_t& weight(std::vector<int16_t>& net, int neuron, int feature) {
    return net[(size_t)neuron * NET_FEATURES + feature];
}

static int32_t eval_fen(const std::vector<int16_t>& net, const std::string& fen) {
    ref_position pos;
    std::string error;
    EXPECT_TRUE(ref_parse_fen(fen, &pos, &error)) << fen << ": " << error;
    return ref_evaluate(net.data(), pos);
}

// Kings on e1 and e8, a white pawn on a2. White's view: king 324, black king 764,
// pawn 8. Black's view: black king 324, white king 764, pawn 384 + (8 ^ 56) = 432.
TEST(reference_eval, hand_computed_network) {
    std::vector<int16_t> net(NET_VALUES, 0);
    net[NET_BIASES_AT + 0] = 100;
    weight(net, 0, 324) = 50;
    weight(net, 0, 764) = -20;
    weight(net, 0, 8) = 300;
    weight(net, 0, 432) = -200;  // white's half 430, black's half -70 -> 0
    net[NET_BIASES_AT + 1] = 504;
    weight(net, 1, 8) = 504;  // white's half 1008 -> clamped to 504, black's 504
    net[NET_OUTPUT_WEIGHTS_AT + 0] = 300;
    net[NET_OUTPUT_WEIGHTS_AT + 1] = -7;
    net[NET_OUTPUT_WEIGHTS_AT + 512] = 1000;
    net[NET_OUTPUT_WEIGHTS_AT + 513] = 11;
    net[NET_OUTPUT_BIAS_AT] = -3;
    // White to move: sum = 430*300 - 504*7 + 0*1000 + 504*11 = 131016;
    // v = (-1536 + 131016) >> 9 = 252; (25200 + 511) >> 9 = 50.
    EXPECT_EQ(eval_fen(net, "4k3/8/8/8/8/8/P7/4K3 w - - 0 1"), 50);
    // Black to move: sum = 0*300 - 504*7 + 430*1000 + 504*11 = 432016; v = 840; 165.
    EXPECT_EQ(eval_fen(net, "4k3/8/8/8/8/8/P7/4K3 b - - 0 1"), 165);

    // The engine's accumulators are int16 and wrap: 32000 + 1000 becomes negative
    // and its hidden value is 0, not 504.
    net[NET_BIASES_AT + 2] = 32000;
    weight(net, 2, 324) = 1000;
    net[NET_OUTPUT_WEIGHTS_AT + 2] = 504;
    EXPECT_EQ(eval_fen(net, "4k3/8/8/8/8/8/P7/4K3 w - - 0 1"), 50);
}

TEST(reference_eval, output_rounding_and_clamp) {
    struct {
        int32_t sum;
        int16_t bias;
        int32_t cp;
    } cases[] = {
        {0, 0, 0},       {-1, 0, 0},        // v = -1 rounds up to 0
        {-512, 0, 0},    {-3072, 0, -1},    // v = -6 -> -1
        {3072, 0, 2},    {0, 6, 2},         // v = 6 -> ceiling of 600 / 512
        {511, 0, 0},     {512, 0, 1},
        {260112384, 0, 31568},              // the largest sum the value ranges allow
        {-260112384, -504, -31568},
    };
    for (const auto& c : cases) EXPECT_EQ(ref_output_to_centipawns(c.sum, c.bias), c.cp) << c.sum << " " << c.bias;
}

TEST(reference_eval, fen_reader) {
    ref_position pos;
    std::string error;
    ASSERT_TRUE(ref_parse_fen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", &pos, &error));
    EXPECT_EQ(pos.black_to_move, 1);
    EXPECT_EQ(pos.piece[0], 4);        // white rook a1
    EXPECT_EQ(pos.piece[28], 1);       // white pawn e4
    EXPECT_EQ(pos.piece[12], 0);       // e2 empty
    EXPECT_EQ(pos.piece[60], 8 + 6);   // black king e8
    EXPECT_TRUE(ref_parse_fen("8/8/8/8/8/8/8/K6k w", &pos, &error));

    const char* bad[] = {
        "",
        "8/8/8/8/8/8/8 w - - 0 1",            // seven ranks
        "8/8/8/8/8/8/8/8/8 w - - 0 1",        // nine ranks
        "9/8/8/8/8/8/8/8 w - - 0 1",
        "ppppppppp/8/8/8/8/8/8/8 w - - 0 1",  // nine pieces on a rank
        "7/8/8/8/8/8/8/8 w - - 0 1",          // a short rank
        "8/8/8/8/8/8/8/7x w - - 0 1",
        "8/8/8/8/8/8/8/8",                    // no side to move
        "8/8/8/8/8/8/8/8 x - - 0 1",
        "8/8/8/8/8/8/8/8 white",
    };
    for (const char* fen : bad) EXPECT_FALSE(ref_parse_fen(fen, &pos, &error)) << fen;
}

TEST(reference_eval, feature_index_of_both_views) {
    EXPECT_EQ(ref_feature_index(0, 0, 1, 12), 12);        // white pawn e2, white's view
    EXPECT_EQ(ref_feature_index(1, 0, 1, 12), 436);       // the same pawn from black's view
    EXPECT_EQ(ref_feature_index(1, 1, 6, 60), 320 + 4);   // black king e8, black's view
    EXPECT_EQ(ref_feature_index(0, 1, 5, 59), 640 + 59); // black queen d8, white's view
}

// The engine and the reference evaluate every position the same with the network
// the engine embeds.
TEST(reference_eval, agrees_with_the_engine) {
    std::vector<int16_t> net;
    std::string error;
    ASSERT_TRUE(read_net_file(VELKOR_NET_FILE, &net, &error)) << error;

    std::vector<std::string> fens = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1",
        "8/8/8/8/8/8/8/K6k w - - 0 1",
        "8/P6k/8/8/8/8/8/K7 w - - 0 1",
        "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",
    };
    std::ifstream file(VELKOR_ENGINE_TEST_DATA "/game_positions.fen");
    ASSERT_TRUE(file.good());
    for (std::string line; std::getline(file, line);)
        if (!line.empty()) fens.push_back(line);
    ASSERT_GT(fens.size(), 300u);

    std::string input = "uci\n";
    for (const std::string& fen : fens) input += "position fen " + fen + "\neval\n";
    input += "quit\n";
    std::string output;
    ASSERT_EQ(run_program(own_folder() + program_name("velkor-sse42"), input, &output), 0);

    std::istringstream lines(output);
    size_t next = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("SCORE : ", 0) != 0) continue;
        ASSERT_LT(next, fens.size());
        EXPECT_EQ(std::stoi(line.substr(8)), eval_fen(net, fens[next])) << fens[next];
        next++;
    }
    EXPECT_EQ(next, fens.size());
}
