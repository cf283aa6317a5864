/*
 * Drags the boundary between the two neighbours in a parent layout by rewriting their weights. A
 * press records their weights and sizes, the pointer and the splitter's window origin. Each move
 * turns the pointer's travel since the press into new weights, in proportion to the sizes at the
 * press, and makes the layout arrange again at once. A drag starts only when both neighbours are
 * visible and sized by weight.
 */
#include "framework/ui/splitter.h"

#include "framework/graphics/canvas.h"
#include "framework/ui/layout.h"
#include "framework/ui/theme.h"

namespace tessel {

namespace {

// The parent counts as a layout only by its type name; for any other parent the result is null.
layout* parent_layout(const widget* w)
{
    widget* p = w->parent();
    return p && p->type_name().equals(text_ref::literal("layout")) ? static_cast<layout*>(p) : nullptr;
}

}  // namespace

void splitter::on_attached(widget* parent)
{
    // The resize cursor follows the parent layout's orientation; a parent of any other kind leaves
    // the cursor as it is.
    if (!parent || !parent->type_name().equals(text_ref::literal("layout")))
        return;
    int32_t o = static_cast<layout*>(parent)->orientation;
    if (o == orientation_horizontal)
        cursor = cursor_size_we;
    else if (o == orientation_vertical)
        cursor = cursor_size_ns;
}

bool splitter::is_visible() const
{
    if (!widget::is_visible())
        return false;
    widget* a = sibling(-1);
    widget* b = sibling(1);
    // The splitter is hidden when it lacks a neighbour on either side or when either neighbour is
    // hidden.
    return a && b && a->is_visible() && b->is_visible();
}

void splitter::on_mouse_button(int32_t button, uint8_t state)
{
    if (button != 1)
        return;
    // State 0 is a release; any other state starts a drag.
    if (state == 0) {
        release_mouse();
        dragging = 0;
        return;
    }
    layout* l = parent_layout(this);
    widget* a = sibling(-1);
    widget* b = sibling(1);
    if (!l || !a || !b || !a->is_visible() || !b->is_visible())
        return;
    int32_t ia = a->index_in_parent(), ib = b->index_in_parent();
    // Neighbours sized in pixels or automatically are left alone, since the drag rewrites only
    // weights.
    if (l->specs.data[ia].kind != size_kind_weight || l->specs.data[ib].kind != size_kind_weight)
        return;
    prev_weight = l->specs.data[ia].value;
    next_weight = l->specs.data[ib].value;
    weight_sum = next_weight + prev_weight;
    prev_size = size2{a->width(), a->height()};
    next_size = size2{b->width(), b->height()};
    dpoint m = mouse_position();
    press_point = ipoint{int32_t(m.x), int32_t(m.y)};
    press_origin = window_origin();
    capture_mouse();
    dragging = 1;
}

void splitter::on_mouse_move(dpoint local, dpoint)
{
    layout* l = parent_layout(this);
    widget* pa = sibling(-1);
    widget* pb = sibling(1);
    if (!dragging || !l || !pa || !pb)
        return;
    // Each arrange moves the splitter with the boundary, so its local coordinates shift
    // under a still pointer; the distance adds that shift back.
    const ipoint origin = window_origin();
    int32_t d, a, b;
    if (l->orientation == orientation_horizontal) {
        d = int32_t(local.x) + (origin.x - press_origin.x) - press_point.x;
        a = prev_size.width;
        b = next_size.width;
    } else if (l->orientation == orientation_vertical) {
        d = int32_t(local.y) + (origin.y - press_origin.y) - press_point.y;
        a = prev_size.height;
        b = next_size.height;
    } else {
        return;
    }
    if (a < 1)
        a = 1;
    if (b < 1)
        b = 1;
    double wp, wn;
    // The larger neighbour is taken as the reference, so one pixel changes the weights by the
    // smallest step; e.g. weights 1 and 1 over 300 and 100 px, dragged 30 px: wp = 1 x 330 / 300 =
    // 1.1 and wn = 2 - 1.1 = 0.9.
    if (a >= b) {
        wp = double(float(prev_weight) * float(a + d) / float(a));
        wn = weight_sum - wp;
    } else {
        wn = double(float(next_weight) * float(b - d) / float(b));
        wp = weight_sum - wn;
    }
    // Each weight is kept between 0.001 and the sum, so neither neighbour drops to a weight of
    // zero.
    auto clamp_weight = [this](double w) { return w < 0.001 ? 0.001 : w > weight_sum ? weight_sum : w; };
    l->specs.data[pa->index_in_parent()].value = float(clamp_weight(wp));
    l->specs.data[pb->index_in_parent()].value = float(clamp_weight(wn));
    // The layout is told that weights changed and is arranged at once, so the boundary follows the
    // pointer within the same move.
    layout::note_weights_changed();
    l->arrange();
}

void splitter::draw(paint_context& pc)
{
    draw_style style;
    style.fill_colour = get_theme()->listbox_odd;
    pc.cv->draw_rect(rect_to_window(local_rect()), style);
}

}  // namespace tessel
