// layout: the container that places its children in one row (horizontal) or one
// column (vertical). Each child comes with a size_spec saying how long it is along the
// axis: a weighted share of the free space, its preferred size, a fixed number of
// pixels scaled for the display, or the layout's thickness. Across the axis every
// child takes the whole thickness. A layout draws nothing and is transparent to the
// mouse. Every change of the children, specs, scroll offset or rectangle arranges it
// again at once; children whose rectangle stays are neither resized nor invalidated.
#pragma once

#include "framework/ui/widget.h"

namespace tessel {

enum : int32_t { size_kind_weight = 0, size_kind_auto = 1, size_kind_px = 2, size_kind_full = 3 };

struct size_spec {
    int32_t kind = size_kind_weight;
    float value = 0;  // the weight, or unscaled pixels
};

inline size_spec size_weight(float weight) { return size_spec{size_kind_weight, weight}; }
inline size_spec size_auto() { return size_spec{size_kind_auto, 0}; }
inline size_spec size_px(float pixels) { return size_spec{size_kind_px, pixels}; }
inline size_spec size_full() { return size_spec{size_kind_full, 0}; }

struct layout_params {
    int32_t spacing = 0;  // between neighbouring visible children, unscaled pixels
    int32_t margin = 0;   // before the first and after the last child, along the axis
    uint8_t stack_from_top = 0;  // vertical only: children run down from the top
    rect r = empty_rect;
};

enum : int32_t { orientation_horizontal = 1, orientation_vertical = 2 };

class layout : public widget {
public:
    TESSEL_POOLED_CLASS("layout", 16);

    layout(int32_t orientation, const layout_params& params);
    static strong_ref<layout> horizontal(const layout_params& params);
    static strong_ref<layout> vertical(const layout_params& params);

    text_ref type_name() const override { return text_ref::literal("layout"); }
    bool remove_child(widget* child) override;
    void arrange() override;
    // A child must come with a size spec: always refused.
    bool add_child(widget*) override { return false; }
    // False for a child that already has another parent.
    virtual bool add(widget* child, size_spec spec);
    // Adds (or, for a present child, keeps its spec and answers false) and moves the
    // child to the front.
    bool add_first(widget* child, size_spec spec);
    void set_scroll_offset(int32_t offset);
    // Raised by every change of any layout's child sizes (weights, pixels, auto) or of
    // which child a size belongs to: a reader of weights (widget::layout_weight) may
    // skip its reads while it stays the same. Main thread only.
    static uint32_t weights_generation();
    static void note_weights_changed();

    int32_t scroll_offset = 0;
    int32_t orientation;
    int32_t spacing;
    int32_t margin;
    uint8_t stack_from_top;
    array<size_spec> specs;  // parallel to the children
};

}  // namespace tessel
