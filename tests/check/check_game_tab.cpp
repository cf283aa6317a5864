// orvane-check commands of the game tab: comment-points, the values the graphs read
// back from one move comment. Numbers print with "%g" through the framework's
// formatter, so both builds print the same text.
#include "framework/core/string_builder.h"
#include "games/comment_points.h"
#include "games/game_view.h"
#include "tests/check/check.h"

#include <cstdio>
#include <cstring>

using namespace orvane;
using namespace tessel;

namespace {

int comment_points_command(int argc, char** argv)
{
    const char* text = nullptr;
    int side = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--side") == 0 && i + 1 < argc) {
            const char* v = argv[++i];
            if (std::strcmp(v, "0") != 0 && std::strcmp(v, "1") != 0)
                return check::fail("comment-points: --side takes 0 or 1, not %s", v);
            side = v[0] - '0';
        } else if (text == nullptr) {
            text = argv[i];
        } else {
            return check::fail("comment-points: one comment text, then --side 0|1");
        }
    }
    if (text == nullptr)
        return check::fail("usage: comment-points TEXT [--side 0|1]");
    array<comment_point> points;
    read_comment_points(text_ref::from_chars(text, -1), side, points);
    static const char* const names[graph_count] = {"eval", "depth", "time", "nodes", "speed", "tbhits", "decision"};
    string_builder out;
    for (const comment_point& p : points)
        out.appendf("%s %g\n", names[p.graph], p.value);
    std::fwrite(out.c_str(), 1, size_t(out.view().length), stdout);
    return 0;
}

CHECK_COMMAND("comment-points", "comment-points TEXT [--side 0|1]", comment_points_command);

}  // namespace
