// splitter: a thin drag handle between two weighted neighbours in a layout. Dragging it
// moves the boundary between them by changing their weights, keeping their sum; it
// hides itself while either neighbour is hidden. The weights taken as reference are
// those at the press, so the boundary follows the pointer exactly.
#pragma once

#include "framework/ui/widget.h"

namespace tessel {

class splitter : public widget {
public:
    TESSEL_POOLED_CLASS("splitter", 16);

    splitter() = default;

    bool is_visible() const override;
    void on_mouse_button(int32_t button, uint8_t state) override;
    void on_mouse_move(dpoint local, dpoint in_window) override;
    void draw(paint_context& pc) override;
    void on_attached(widget* parent) override;

    uint8_t dragging = 0;
    double weight_sum = 0;
    size2 prev_size{0, 0};
    size2 next_size{0, 0};
    ipoint press_point{0, 0};
    // The splitter's origin in the window at the press: each move adds how far the
    // relayouts since moved it, so the distance is the pointer's in the window.
    ipoint press_origin{0, 0};
    // The neighbours' weights at the press.
    double prev_weight = 0;
    double next_weight = 0;
};

}  // namespace tessel
