/*
 * Places the children one after another along the axis in two passes. The first pass sums the
 * pixels taken by the non-weight children and the weights of the weight children. The second
 * splits what is left of the axis among the weight children, and a last loop turns the lengths
 * into rectangles. add, add_first and remove_child keep specs index-parallel to the children and
 * raise the shared weights generation; every change ends in arrange. Hidden children get no length
 * and no spacing, and keep their old rectangle.
 */
#include "framework/ui/layout.h"

#include <climits>
#include <cmath>

namespace tessel {

namespace {

// Rounds half away from zero: 2.5 gives 3 and -2.5 gives -3, because the cast truncates toward
// zero after the half is added or taken away.
int32_t round_float(float v) { return int32_t(std::signbit(v) ? v - 0.5f : v + 0.5f); }
int32_t round_double(double v) { return int32_t(std::signbit(v) ? v - 0.5 : v + 0.5); }

// A preferred size that is no size (the empty rectangle's INT_MIN corner) counts as 0,
// so that it cannot overflow the sums.
int32_t sane_extent(int32_t v) { return v == INT_MIN || v < 0 ? 0 : v; }

}  // namespace

layout::layout(int32_t o, const layout_params& p)
    : orientation(o), spacing(p.spacing), margin(p.margin), stack_from_top(p.stack_from_top)
{
    // A reversed rectangle, with x0 > x1 as the empty rectangle has, becomes a zero-sized one at
    // the origin.
    m_rect = p.r.x0 > p.r.x1 ? rect{0, 0, 0, 0} : p.r;
    flags |= flag_mouse_transparent;
}

namespace {

uint32_t g_weights_generation = 0;

}  // namespace

uint32_t layout::weights_generation() { return g_weights_generation; }
void layout::note_weights_changed() { ++g_weights_generation; }

strong_ref<layout> layout::horizontal(const layout_params& p) { return make_ref<layout>(orientation_horizontal, p); }
strong_ref<layout> layout::vertical(const layout_params& p) { return make_ref<layout>(orientation_vertical, p); }

bool layout::add(widget* child, size_spec spec)
{
    // A child held by any parent, this layout included, is refused before anything changes.
    if (!child || child->parent())
        return false;
    child->set_window(m_window);
    // A negative value is stored as its magnitude, so a weight of -2 acts as 2.
    spec.value = std::fabs(spec.value);
    for (int32_t i = 0; i < m_children.count; ++i)
        if (m_children.data[i].get() == child) {
            specs.data[i] = spec;
            note_weights_changed();
            arrange();
            return true;
        }
    m_children.push(strong_ref<widget>(child));
    ++m_children_epoch;
    specs.push(spec);
    note_weights_changed();
    child->m_parent = this;
    add_frame_users(child->m_frame_users, child->m_hidden_frame_users);
    child->on_attached(this);
    arrange();
    return true;
}

bool layout::add_first(widget* child, size_spec spec)
{
    bool result = add(child, spec);
    int32_t i = 0;
    while (i < m_children.count && m_children.data[i].get() != child)
        ++i;
    if (i == m_children.count)
        return result;
    // The child and its spec move to index 0 together, keeping the two arrays parallel.
    strong_ref<widget> c = m_children.data[i];
    size_spec s = specs.data[i];
    m_children.remove_at(i);
    specs.remove_at(i);
    m_children.insert_at(0, c);
    ++m_children_epoch;
    specs.insert_at(0, s);
    note_weights_changed();
    arrange();
    return result;
}

bool layout::remove_child(widget* child)
{
    // take_child gives the removed child's index, so the spec at that same index goes with it.
    int32_t i = take_child(child);
    if (i < 0)
        return false;
    specs.remove_at(i);
    note_weights_changed();
    arrange();
    return true;
}

void layout::set_scroll_offset(int32_t offset)
{
    if (offset == scroll_offset)
        return;
    scroll_offset = offset;
    arrange();
}

void layout::arrange()
{
    if (orientation != orientation_horizontal && orientation != orientation_vertical) {
        layout_children();
        return;
    }
    bool vertical = orientation == orientation_vertical;
    float s = dpi_scale();
    int32_t margin_px = round_float(float(margin) * s);
    int32_t spacing_px = round_float(float(spacing) * s);
    int32_t W = m_rect.x1 - m_rect.x0;
    int32_t H = m_rect.y1 - m_rect.y0;
    if (m_rect.x0 > m_rect.x1) {
        W = 0;
        H = 0;
    }
    // E is the length along the axis and C the thickness across it.
    int32_t E = vertical ? H : W;
    int32_t C = vertical ? W : H;

    int32_t n = m_children.count;
    inline_array<int32_t, 32> size;
    size.resize_fill(n, 0);
    int64_t fixed = 0;
    double weight_sum = 0;
    int32_t visible = 0;
    for (int32_t i = 0; i < n; ++i) {
        widget* c = m_children.data[i].get();
        if (!c->is_visible())
            continue;
        ++visible;
        const size_spec& spec = specs.data[i];
        switch (spec.kind) {
        case size_kind_weight:
            weight_sum += spec.value;
            break;
        case size_kind_auto: {
            rect p = c->preferred_size(size2{0, 0});
            // Only the preferred size's far corner along the axis counts; a negative value becomes
            // 0.
            size.data[i] = sane_extent(vertical ? p.y1 : p.x1);
            fixed += size.data[i];
            break;
        }
        case size_kind_px:
            size.data[i] = round_float(spec.value * s);
            fixed += size.data[i];
            break;
        case size_kind_full:
            // The length equals the thickness: in a row 40 pixels high such a child is 40 wide.
            size.data[i] = C;
            fixed += size.data[i];
            break;
        default:
            break;
        }
    }
    // Worked in 64 bits and clamped to 0..INT_MAX. For example, E = 300, fixed = 100, three
    // visible children, spacing 5 and margin 10 at scale 1 give 300 - 100 - 10 - 20 = 170.
    int64_t free64 = int64_t(E) - fixed - int64_t(spacing_px) * (visible > 1 ? visible - 1 : 0) - 2 * int64_t(margin_px);
    int32_t free = free64 < 0 ? 0 : int32_t(free64 > INT_MAX ? INT_MAX : free64);
    // With a zero weight sum the unit is the whole free space, yet children of weight 0 still get
    // 0.
    double unit = weight_sum != 0 ? free * (1.0 / weight_sum) : free * 1.0;
    int32_t left = free;
    int32_t largest = -1;
    float largest_weight = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (specs.data[i].kind != size_kind_weight || !m_children.data[i]->is_visible())
            continue;
        // Each share is rounded and capped by what is still left, so the shares never exceed free.
        // Weights 1, 1, 1 over 100 pixels give 33 each and leave 1.
        int32_t share = round_double(specs.data[i].value * unit);
        size.data[i] = share < left ? share : left;
        left -= size.data[i];
        if (specs.data[i].value > largest_weight) {
            largest_weight = specs.data[i].value;
            largest = i;
        }
    }
    // The remainder goes to the first child with the largest weight, so in the example above that
    // child gets 34. When every weight is 0, nothing gets it.
    if (largest >= 0)
        size.data[largest] += left;

    int32_t X = m_rect.x0 > m_rect.x1 ? 0 : W;
    int32_t Y = m_rect.x0 > m_rect.x1 ? 0 : H;
    int32_t pos = margin_px + scroll_offset;
    for (int32_t i = 0; i < n; ++i) {
        strong_ref<widget> c = m_children.data[i];
        if (!c->is_visible())
            continue;
        int32_t len = size.data[i];
        rect r;
        // Without stack_from_top, positions count up from y = 0. With it, the first child ends at
        // y = H minus margin and scroll offset, and the next ones follow below it.
        if (vertical && !stack_from_top)
            r = rect{0, pos, X, pos + len};
        else if (vertical)
            r = rect{0, H - pos - len, X, H - pos};
        else
            r = rect{pos, 0, pos + len, Y};
        const rect& old = c->m_rect;
        // Only a changed rectangle is touched. The old area is invalidated first when it was not
        // reversed, then the new one after on_resize.
        if (old.x0 != r.x0 || old.y0 != r.y0 || old.x1 != r.x1 || old.y1 != r.y1) {
            if (old.x0 <= old.x1)
                c->invalidate(nullptr);
            c->m_rect = r;
            c->on_resize(r);
            c->invalidate(nullptr);
        }
        pos += len + spacing_px;
    }
    layout_children();
}

}  // namespace tessel
