// button: a caption with an optional icon from the application's icon table. Hover
// and the checked (toggled) state change its colours, thin lines may run along chosen
// sides, and a click on the icon is reported apart from a click elsewhere (the tab
// dock's close icon).
#pragma once

#include "framework/core/delegate.h"
#include "framework/ui/widget.h"

namespace tessel {

class font;

enum : int32_t { border_left = 1, border_right = 2, border_top = 4, border_bottom = 8 };

struct button_params {
    uint32_t flags = 0;  // ORed into the widget flags
    uint8_t checked = 0;
    int32_t border_sides = 0;
    rect r = empty_rect;
    int32_t font_slot = 0;
    int32_t pad_left = 0;   // unscaled pixels beyond the 5 always added
    int32_t pad_right = 0;
    string caption;
    string icon_name;
    float icon_scale = 0.7f;  // icon side as a fraction of the text area's height
    delegate<void()> on_click;
    delegate<void()> on_icon_click;
    void destroy();
};

class button : public widget {
public:
    TESSEL_POOLED_CLASS("button", 16);

    // Takes the strings and delegates over.
    explicit button(button_params& p);

    text_ref type_name() const override { return text_ref::literal("button"); }
    void on_mouse_button(int32_t b, uint8_t state) override;
    void on_mouse_enter() override;
    void on_mouse_leave() override;
    void on_mouse_move(dpoint local, dpoint in_window) override;
    void draw(paint_context& pc) override;
    rect preferred_size(size2 hint) override;

    // Calls on_click as a click would.
    void click() { on_click(); }
    void set_checked(bool on);
    void set_text(const string& caption);
    void set_border_sides(int32_t mask);

    delegate<void()> on_click;
    delegate<void()> on_icon_click;  // unbound: mouse moves do not track the icon
    string caption;
    string icon_name;
    float icon_scale;
    int32_t font_slot;
    uint8_t checked;
    uint8_t icon_hovered = 0;
    int32_t border_sides;
    int32_t pad_left;
    int32_t pad_right;

    font* caption_font() const;
    // The icon's rectangle in window coordinates; false when there is none to hit.
    bool icon_rect(rect& out) const;

private:
    bool icon_hit() const;
};

}  // namespace tessel
