// scrollbar: a track with one draggable thumb standing for a position in a continuous
// range; also the toolkit's slider. No arrows and no page areas: a press anywhere
// puts the thumb's centre under the pointer and drags it from there. The owner hears
// of every change through on_change (and reads position()), and gets the wheel turned
// over the bar through on_wheel, to scroll by its own step.
//
// A range whose maximum lies below its minimum is inverted: owners start with
// (+inf, -inf) until they know their content. Its position is never clamped and the
// mouse does not move it.
#pragma once

#include "framework/core/delegate.h"
#include "framework/ui/widget.h"

namespace tessel {

struct scrollbar_params {
    uint32_t flags = 0;
    uint8_t horizontal = 0;  // 0: vertical, the minimum at the top
    double position = 0;
    double range[2] = {0, 0};
    rect r = empty_rect;
};

struct drange {
    double min;
    double max;
};

class scrollbar : public widget {
public:
    TESSEL_POOLED_CLASS("scrollbar", 16);

    explicit scrollbar(const scrollbar_params& p);

    void on_mouse_button(int32_t button, uint8_t state) override;
    void on_mouse_enter() override;
    void on_mouse_leave() override;
    void on_mouse_move(dpoint local, dpoint in_window) override;
    void on_mouse_wheel(double notches) override;
    void draw(paint_context& pc) override;

    drange range() const { return drange{minimum, maximum}; }
    double position() const { return pos; }
    // Clamps (unless inverted); true when the position changed, after on_change.
    bool set_position(double x);
    bool set_position_silent(double x);
    void set_range(drange r);
    // The thumb in local coordinates.
    rect thumb_rect() const;

    delegate<void()> on_change;
    delegate<void(double)> on_wheel;
    double pos;
    double minimum;
    double maximum;
    uint8_t horizontal;

private:
    bool inverted() const { return maximum < minimum; }
    bool move_to(double x, bool notify);
    void position_from_point(dpoint p);
};

}  // namespace tessel
