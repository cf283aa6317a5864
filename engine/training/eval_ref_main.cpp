// velkor-eval-ref NET [FEN...]: evaluates each FEN (or each line of standard input
// when none is given) with a network file, the way the engine's "eval" does, and
// prints "SCORE : <centipawns>" per position.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "engine/training/net_file.h"
#include "engine/training/ref_eval.h"

static bool evaluate_line(const std::vector<int16_t>& net, const std::string& fen) {
    ref_position pos;
    std::string error;
    if (!ref_parse_fen(fen, &pos, &error)) {
        fprintf(stderr, "bad FEN \"%s\": %s\n", fen.c_str(), error.c_str());
        return false;
    }
    printf("SCORE : %d\n", ref_evaluate(net.data(), pos));
    return true;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: velkor-eval-ref NET [FEN...]   (FENs from standard input when none is given)\n");
        return 2;
    }
    std::vector<int16_t> net;
    std::string error;
    if (!read_net_file(argv[1], &net, &error)) {
        fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    std::string problem;
    if (!check_net_ranges(net, &problem))
        fprintf(stderr, "warning: %s; evaluating as the engine would, with wrapping arithmetic\n", problem.c_str());
    bool all_good = true;
    if (argc > 2) {
        for (int i = 2; i < argc; i++) all_good = evaluate_line(net, argv[i]) && all_good;
    } else {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.find_first_not_of(" \t") == std::string::npos) continue;
            all_good = evaluate_line(net, line) && all_good;
        }
    }
    fflush(stdout);
    return all_good ? 0 : 1;
}
