// checkbox: a square box, a check mark when checked, and a text to its right. A left
// click inside the box toggles it; a box may start in a third state (-1), which the
// first click turns into unchecked. Keys are not handled.
#pragma once

#include "framework/core/delegate.h"
#include "framework/ui/widget.h"

namespace tessel {

struct checkbox_params {
    uint32_t flags = 0;
    int32_t state = 0;  // 1 checked, 0 unchecked, -1 third state
    rect r = empty_rect;
    string text;
    delegate<void()> on_change;
    void destroy();
};

class checkbox : public widget {
public:
    TESSEL_POOLED_CLASS("checkbox", 16);

    explicit checkbox(checkbox_params& p);

    void on_mouse_button(int32_t button, uint8_t state) override;
    void on_mouse_enter() override;
    void on_mouse_leave() override { on_mouse_enter(); }
    void on_mouse_move(dpoint local, dpoint in_window) override;
    void draw(paint_context& pc) override;

    // Does not call on_change.
    void set_checked(bool on);
    // The box in local coordinates.
    rect box_rect() const;

    delegate<void()> on_change;
    string text;
    int32_t state;
    uint8_t box_hovered = 0;
};

}  // namespace tessel
