// ui_graph: two series of values against the ply number, one per side of a game
// (series 0 white, series 1 black): evaluations, depths, times, node counts. The
// ranges grow as points arrive; the graph draws a faint grid with a line at 0, both
// series as dotted polylines, the top and bottom values of the range as labels, and
// may highlight one ply (the position on the board).
#pragma once

#include "framework/ui/widget.h"

#include <cmath>
#include <string>
#include <vector>

namespace orvane {

struct graph_point {
    int32_t ply;
    double value;
};

struct graph_params {
    bool draw_when_empty = false;
    const char* format = "%0.1lf";  // printf format of the range labels, given one double
    double range_floor = 0;
    bool use_range_floor = false;
    double clamp_low = INFINITY;  // no clamping while clamp_low > clamp_high
    double clamp_high = -INFINITY;
};

class ui_graph : public tessel::widget {
public:
    TESSEL_POOLED_CLASS("ui_graph", 16);

    explicit ui_graph(const graph_params& params);
    ~ui_graph() override;

    tessel::text_ref type_name() const override { return tessel::text_ref::literal("ui_graph"); }
    void draw(tessel::paint_context& pc) override;

    // Adds a point (its value clamped, its range contribution widened by margin and
    // raised to the floor), clears the marker and redraws.
    void add_point(int32_t series, graph_point p, double margin);
    // Empties both series and ranges; the marker stays.
    void clear();
    bool is_empty() const { return series[0].empty() && series[1].empty(); }
    void set_marker(int32_t ply);

    // The text of a range label as drawn (-0 shows as 0).
    std::string label_text(double value) const;

    bool draw_when_empty = false;
    const char* value_format = "%0.1lf";
    std::vector<graph_point> series[2];
    int32_t min_ply;
    int32_t max_ply;
    double min_value;
    double max_value;
    double clamp_low;
    double clamp_high;
    int32_t marker_ply = -1;
    double range_floor = 0;
    bool use_range_floor = false;

private:
    void reset_ranges();
};

}  // namespace orvane
