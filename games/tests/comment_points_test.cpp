// Reading per-move values back out of move comments, as the graphs of a loaded game
// are rebuilt: the comments the game tab writes read back as they were written.
#include "games/comment_points.h"
#include "games/game_view.h"

#include <gtest/gtest.h>

#include <string>

using namespace orvane;

namespace {

std::string points_of(const char* text, int side)
{
    tessel::array<comment_point> points;
    read_comment_points(tessel::text_ref::from_chars(text, -1), side, points);
    static const char* const names[graph_count] = {"eval", "depth", "time", "nodes", "speed", "tbhits", "decision"};
    std::string out;
    char line[64];
    for (const comment_point& p : points) {
        std::snprintf(line, sizeof line, "%s %g;", names[p.graph], p.value);
        out += line;
    }
    return out;
}

}  // namespace

TEST(comment_points, comments_read_back_as_written)
{
    const struct {
        const char* text;
        int side;
        const char* points;
    } cases[] = {
        {"0.35/18 1.52s", 0, "eval 0.35;depth 18;time 1.52;"},
        {"0.35/18 1.52s", 1, "eval -0.35;depth 18;time 1.52;"},
        // A sign holds for its own number only: the time after a negative score is
        // not negative.
        {"-1.20/17 0.50s", 0, "eval -1.2;depth 17;time 0.5;"},
        {"-1.20/17 0.50s", 1, "eval 1.2;depth 17;time 0.5;"},
        // A mate base holds for its own number only: the time is not 5000 s.
        {"+M5/30 0.20s", 0, "eval 5005;depth 30;time 0.2;"},
        {"-M5/30 0.20s", 0, "eval -5005;depth 30;time 0.2;"},
        {"-M5/30 0.20s", 1, "eval 5005;depth 30;time 0.2;"},
        // The second seconds figure is the decision time.
        {"0.10/5 2.00s 0.03s", 0, "eval 0.1;depth 5;time 2;decision 0.03;"},
        {"0.35 1.52s 0s", 0, "time 1.52;decision 0;"},
        {"1.52s", 0, "time 1.52;"},
        {"book", 0, ""},
        {"", 0, ""},
        // A sign before a word is dropped; the next number is unsigned.
        {"- x 1.5s", 0, "time 1.5;"},
        {"+Mx 1s", 0, "time 1;"},
        {"0.5/x 2s", 0, "time 2;"},
        {"inaccuracy -0.40/12 0.31s", 1, "eval 0.4;depth 12;time 0.31;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(points_of(c.text, c.side), c.points) << c.text << " side " << c.side;
}
