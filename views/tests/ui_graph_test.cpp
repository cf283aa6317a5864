// The evaluation graph: ranges with clamping, floor and margin, label texts, the
// marker, and what an empty graph and a single point draw (the labels' pixels are
// checked through orvane-check, which loads fonts).
#include "framework/graphics/image.h"
#include "framework/ui/app_base.h"
#include "framework/ui/window.h"
#include "framework/ui/window_backend_null.h"
#include "views/ui_graph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace orvane;
using namespace tessel;

namespace {

class graph_fixture : public ::testing::Test {
protected:
    graph_fixture() : app(nullptr, &backend) {}
    ~graph_fixture() override
    {
        g.reset();
        if (win)
            win->close_window();
    }
    void make(const graph_params& p)
    {
        g = make_ref<ui_graph>(p);
        window_desc d;
        d.app = &app;
        d.width = 300;
        d.height = 150;
        d.default_position = 1;
        d.back_buffer = 1;
        d.root = g.get();
        d.main_window = 1;
        win = window::create(d);
        g->set_size(300, 150);
        app.run_frame_now();
    }
    // The number of distinct colours on screen.
    size_t colours()
    {
        image shot;
        EXPECT_TRUE(win->repaint_whole_into(shot));
        std::set<uint32_t> seen;
        for (int32_t y = 0; y < shot.height; ++y)
            for (int32_t x = 0; x < shot.width; ++x)
                seen.insert(shot.at(x, y) & 0xFFFFFFu);
        return seen.size();
    }

    null_window_backend backend;
    app_base app;
    strong_ref<ui_graph> g;
    window* win = nullptr;
};

// Both ends of the value range sit at the clamp limits, because the stored values and the range
// follow the clamped values of the points.
TEST_F(graph_fixture, clamping_floor_and_margin_set_the_ranges)
{
    graph_params p;
    p.clamp_low = -20;
    p.clamp_high = 20;
    make(p);
    EXPECT_TRUE(g->is_empty());
    // An empty graph keeps min_ply above max_ply, and the first points then set both ends of the
    // ply range.
    EXPECT_GT(g->min_ply, g->max_ply);
    // Values 35 and -35 lie outside clamp_low and clamp_high, so they are stored as 20 and -20.
    g->add_point(0, graph_point{1, 35}, 0);
    g->add_point(1, graph_point{2, -35}, 0);
    EXPECT_EQ(g->series[0][0].value, 20);
    EXPECT_EQ(g->series[1][0].value, -20);
    EXPECT_EQ(g->min_value, -20);
    EXPECT_EQ(g->max_value, 20);
    EXPECT_EQ(g->min_ply, 1);
    EXPECT_EQ(g->max_ply, 2);
    g->set_marker(2);
    EXPECT_EQ(g->marker_ply, 2);
    // Adding any point resets marker_ply to -1, even though the marker was set on a ply that still
    // exists.
    g->add_point(0, graph_point{3, 1}, 0);  // a new point clears the marker
    EXPECT_EQ(g->marker_ply, -1);
    g->set_marker(7);
    // clear empties the series and inverts the value range again, but leaves the marker ply as
    // set.
    g->clear();
    EXPECT_TRUE(g->is_empty());
    EXPECT_EQ(g->marker_ply, 7);  // the marker stays
    EXPECT_GT(g->min_value, g->max_value);

    graph_params f;
    f.format = "%0.0lf";
    f.use_range_floor = true;
    f.range_floor = 0;
    make(f);
    // The point sits at 0 while the third argument, 0.01, shows up as max_value; min_value stays
    // at the floor of 0.
    g->add_point(0, graph_point{1, 0}, 0.01);
    EXPECT_EQ(g->min_value, 0);
    EXPECT_EQ(g->max_value, 0.01);
    // Under "%0.0lf", negative zero prints as "0", while -0.4, which only rounds to zero, keeps
    // its minus sign.
    EXPECT_EQ(g->label_text(-0.0), "0");
    EXPECT_EQ(g->label_text(-0.4), "-0");  // a real negative keeps its sign
}

TEST_F(graph_fixture, an_empty_graph_draws_only_when_asked_and_one_point_draws_no_series)
{
    graph_params shown;
    shown.draw_when_empty = true;
    make(shown);
    // With draw_when_empty and no points, the whole window shows a single colour.
    EXPECT_EQ(colours(), 1u);  // the background alone
    // A single point at ply 4 must leave no pure white pixel, so no series line is drawn for it.
    g->add_point(0, graph_point{4, 1.5}, 0);
    app.run_frame_now();
    image shot;
    ASSERT_TRUE(win->repaint_whole_into(shot));
    bool white = false;
    for (int32_t y = 0; y < shot.height; ++y)
        for (int32_t x = 0; x < shot.width; ++x)
            white |= (shot.at(x, y) & 0xFFFFFFu) == 0xFFFFFFu;
    EXPECT_FALSE(white);
    // A second point at ply 6 gives the series two plies, and white pixels appear; white is never
    // reset, so the earlier check had to see none.
    g->add_point(0, graph_point{6, 2.5}, 0);
    app.run_frame_now();
    ASSERT_TRUE(win->repaint_whole_into(shot));
    for (int32_t y = 0; y < shot.height; ++y)
        for (int32_t x = 0; x < shot.width; ++x)
            white |= (shot.at(x, y) & 0xFFFFFFu) == 0xFFFFFFu;
    EXPECT_TRUE(white);
}

}  // namespace
