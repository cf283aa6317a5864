/*
 * Loads an SVG file into the document's flat storage and turns gradient stops into colour ramps.
 * load opens the name through the vfs and hands the stream to parse. reset empties every pool and
 * gives the view box an inverted extent. intern_id gives each distinct id string a stable index.
 * add_shape_command appends a command's operands to the shared point and scalar pools and points
 * the shape at that command. build_ramp samples a gradient's sorted stops into 256 colours for the
 * painters.
 */
#include "framework/graphics/svg_document.h"

#include "framework/io/vfs.h"

#include <cmath>

namespace tessel {

// Running reset here means a new document starts in the same state as a reset one, inverted view
// box included.
svg_document::svg_document() { reset(); }

svg_document::~svg_document() = default;

bool svg_document::load(const string& name)
{
    vfs_file file;
    if (!file.open(name, file_read, file_share_read))
        return false;
    // The file is closed whatever parse returns.
    bool ok = parse(file, name);
    file.close();
    return ok;
}

void svg_document::reset()
{
    current_matrix = matrix3::identity();
    group_stack.clear();
    group_styles.clear();
    commands.clear();
    shapes.clear();
    clip_paths.clear();
    clip_index.clear();
    points.clear();
    scalars.clear();
    gradients.clear();
    ramps.clear();
    stops.clear();
    gradient_index.clear();
    style_rules.clear();
    ids.clear();
    id_index.clear();
    width = 0;
    height = 0;
    // Minimums at +infinity and maximums at -infinity make view_box_empty true until a viewBox is
    // read.
    view_box[0] = view_box[1] = INFINITY;
    view_box[2] = view_box[3] = -INFINITY;
    current_clip_id.clear();
}

int32_t svg_document::intern_id(const string& id)
{
    bool inserted = false;
    // An id is added to ids at most once: a new one gets ids.count before the push, a repeated one
    // gets its first index back. Interning "a", "b", "a" gives 0, 1, 0.
    int32_t entry = id_index.find_or_insert(id, &inserted);
    if (inserted) {
        id_index[entry].value = ids.count;
        ids.push(id);
    }
    return id_index[entry].value;
}

void svg_document::add_shape_command(svg_shape& shape, int32_t kind, const svg_point* new_points,
                                     int32_t point_count, const double* new_scalars, int32_t scalar_count)
{
    svg_command c;
    c.kind = kind;
    c.flags = 0;
    // The command's operand ranges are half-open index pairs taken around each append, so they
    // stay valid as the pools grow.
    c.first_point = points.count;
    points.append(new_points, point_count);
    c.end_point = points.count;
    c.first_scalar = scalars.count;
    scalars.append(new_scalars, scalar_count);
    c.end_scalar = scalars.count;
    // The shape's command range is set to exactly this one command, [count, count + 1), replacing
    // any range it had.
    shape.first_command = commands.count;
    commands.push(c);
    shape.end_command = commands.count;
}

static float channel(uint32_t colour, int shift) { return float((colour >> shift) & 0xFF) / 255.0f; }

static uint32_t to_byte(float v)
{
    v = v < 0 ? 0 : (v > 1 ? 1 : v);
    // The value is clamped to [0, 1] and then rounded to the nearest byte: 0.5 gives 128.
    return uint32_t(v * 255.0f + 0.5f);
}

void svg_document::build_ramp(const svg_gradient& g, uint32_t* out) const
{
    const svg_stop* s = stops.data + g.first_stop;
    int32_t n = g.end_stop - g.first_stop;
    for (int32_t i = 0; i < 256; ++i) {
        // Entry i samples t = i / 255, so entry 0 is offset 0 and entry 255 is offset 1.
        double t = i / 255.0;
        // This binary search needs the stops sorted by offset; svg_finish_gradients sorts them
        // before building ramps. Among equal offsets it finds the first.
        int32_t lo = 0, hi = n;  // first stop whose offset is not below t
        while (lo < hi) {
            int32_t mid = (lo + hi) / 2;
            if (s[mid].offset < t)
                lo = mid + 1;
            else
                hi = mid;
        }
        int32_t k = lo;
        if (n == 0) {
            // With no stops every entry is opaque black.
            out[i] = 0xFF000000u;
        } else if (k == n) {
            out[i] = s[n - 1].colour;
        } else if (t < s[k].offset && k > 0) {
            const svg_stop& a = s[k - 1];
            const svg_stop& b = s[k];
            float w = float((t - a.offset) / (b.offset - a.offset));
            uint32_t c = 0;
            for (int shift = 0; shift < 32; shift += 8)
                c |= to_byte((1 - w) * channel(a.colour, shift) + w * channel(b.colour, shift)) << shift;
            out[i] = c;
        } else {
            out[i] = s[k].colour;
        }
    }
}

}  // namespace tessel
