// svg_document: a parsed SVG picture held as flat arrays that a canvas can replay
// any number of times. Shapes are ranges of path commands whose operands live in two
// shared pools (points and scalars); gradients keep sorted stops and a 256-entry ramp.
//
// Matrices here are in the SVG form [a c e; b d f; 0 0 1], row-major, so a point maps
// as x' = m0 x + m1 y + m2, y' = m3 x + m4 y + m5: the transpose of the rasteriser's
// row-vector matrix3. The drawing transposes them. Parent . child applies the child
// first.
//
// The reader (svg_reader.cpp) understands the subset of SVG that piece sets use; the
// fields marked "reading only" serve it and mean nothing after a load.
#pragma once

#include "framework/core/array.h"
#include "framework/core/hash_map.h"
#include "framework/core/ref_counted.h"
#include "framework/core/string.h"
#include "framework/core/string_map.h"
#include "framework/graphics/matrix3.h"

namespace tessel {

class stream;

struct svg_point {
    double x;
    double y;
};

enum : int32_t {
    svg_paint_none = 0,
    svg_paint_colour = 1,         // value 0xAARRGGBB, not premultiplied
    svg_paint_current_colour = 2, // value 0xFF000000
    svg_paint_gradient = 3,       // value: index into gradients
};

struct svg_paint {
    uint32_t value = 0;
    int32_t kind = svg_paint_none;
};

enum : int32_t {
    svg_move = 1,
    svg_line = 2,
    svg_horizontal = 3,
    svg_vertical = 4,
    svg_quadratic = 5,
    svg_smooth_quadratic = 6,
    svg_cubic = 7,
    svg_smooth_cubic = 8,
    svg_arc = 9,
    svg_close = 10,
    svg_circle = 11,
    svg_ellipse = 12,
    svg_rect = 13,
    svg_polyline = 14,
    svg_polygon = 15,
};

struct svg_command {
    int32_t kind;
    int32_t flags;  // bit 0: coordinates relative to the current point
    int32_t first_point;
    int32_t end_point;
    int32_t first_scalar;
    int32_t end_scalar;
};

struct svg_shape {
    int32_t id = -1;
    int32_t clip = -1;
    int32_t first_command = 0;
    int32_t end_command = 0;
    int32_t fill_rule = 0;  // 0 non-zero, 1 even-odd
    int32_t display = 2;    // 0 none, 1 inherit, 2 other
    svg_paint fill = {0xFF000000u, svg_paint_colour};
    svg_paint stroke;
    double stroke_width = 1.0;
    double opacity = 1.0;
    matrix3 matrix = matrix3::identity();
};

// Bits of svg_gradient::given: what the element states itself.
enum : uint32_t {
    svg_given_spread = 0x1,
    svg_given_units = 0x2,
    svg_given_c0 = 0x4,
    svg_given_c1 = 0x8,
    svg_given_c2 = 0x10,
    svg_given_c3 = 0x20,
    svg_given_r = 0x40,
    svg_given_matrix = 0x80,
    svg_given_stops = 0x100,
};

struct svg_gradient {
    string href;  // "#id" of the gradient inherited from, or empty
    uint32_t given = 0;
    int32_t kind = 1;    // 1 linear, 2 radial
    int32_t spread = 0;  // 0 pad, 1 reflect, 2 repeat
    int32_t units = 0;   // 0 userSpaceOnUse, 1 objectBoundingBox
    double c0 = 0, c1 = 0, c2 = 0, c3 = 0;  // x1 y1 x2 y2, or cx cy fx fy
    double r = 0;
    matrix3 matrix = matrix3::identity();
    int32_t first_stop = 0;
    int32_t end_stop = 0;
};

struct svg_stop {
    double offset;
    uint32_t colour;  // 0xAARRGGBB with the stop opacity folded in
};

// Presentation values a group or a style rule hands down; each with a present flag.
struct svg_style {
    int32_t clip = -1;
    matrix3 saved_matrix = matrix3::identity();
    svg_paint fill;
    uint8_t has_fill = 0;
    svg_paint stroke;
    uint8_t has_stroke = 0;
    double stroke_width = 1.0;
    uint8_t has_stroke_width = 0;
    double opacity = 1.0;
    uint8_t has_opacity = 0;
    int32_t fill_rule = 0;
    uint8_t has_fill_rule = 0;
    int32_t display = 2;
    uint8_t has_display = 0;
};

struct svg_ramp {
    uint32_t colours[256];
};

class svg_document : public ref_counted {
public:
    svg_document();
    ~svg_document() override;

    // Opens the name through the vfs and parses it; false when it cannot be opened or
    // does not parse.
    bool load(const string& name);
    // Reads the whole input and parses it; `name` is for messages.
    bool parse(stream& input, const string& name);
    // Empties everything for a fresh parse; storage is kept.
    void reset();

    int32_t intern_id(const string& id);
    // Gives the last shape its one basic-shape command.
    void add_shape_command(svg_shape& shape, int32_t kind, const svg_point* points, int32_t point_count,
                           const double* scalars, int32_t scalar_count);
    // The 256-colour ramp of a gradient whose stops are sorted.
    void build_ramp(const svg_gradient& gradient, uint32_t* out) const;

    bool view_box_empty() const { return view_box[0] > view_box[2] || view_box[1] > view_box[3]; }

    // Reading only.
    matrix3 current_matrix = matrix3::identity();
    array<int32_t> group_stack;
    array<svg_style> group_styles;

    array<svg_command> commands;
    array<svg_shape> shapes;
    array<svg_shape> clip_paths;
    hash_map<string, int32_t> clip_index;
    array<svg_point> points;
    array<double> scalars;
    array<svg_gradient> gradients;
    array<svg_ramp> ramps;
    array<svg_stop> stops;
    hash_map<string, int32_t> gradient_index;  // "#id" -> gradient
    hash_map<string, svg_style> style_rules;    // reading only
    array<string> ids;
    hash_map<string, int32_t> id_index;
    double width = 0;
    double height = 0;
    double view_box[4];
    string current_clip_id;  // reading only
};

}  // namespace tessel
