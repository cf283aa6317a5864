// comment_points: reads the per-move values back out of a move comment, as the game
// tab writes them ("0.35/18 1.52s", "+M5/30 0.20s 0.03s") and the game analysis
// does, so a loaded game's graphs can be rebuilt.
//
// A number followed by "/" and an integer is an evaluation (negated for side 1) and
// a search depth; a number followed by "s" is the think time the first time in a
// comment and the decision time the second. A "+" or "-" signs the number right after
// it; "+M5" and "-M5" read as a mate, +-(5000 + 5). Anything else is skipped.
#pragma once

#include "framework/core/array.h"
#include "framework/core/text_ref.h"

#include <cstdint>

namespace orvane {

struct comment_point {
    int32_t graph;  // game_graph: graph_eval, graph_depth, graph_time, graph_decision_time
    double value;
};

// Appends the points of one comment in reading order.
void read_comment_points(tessel::text_ref text, int side, tessel::array<comment_point>& out);

}  // namespace orvane
