// combobox: one chosen text in an edit-like field with a small arrow. A left press
// opens the drop-down, a borderless popup window below the field holding the combo
// box's list in popup mode. Choosing a row sets the text and reports the row; Escape
// restores the row chosen at opening; a click elsewhere, Enter, a second press on the
// field or a resize of the field closes it. The owner fills the list (list field).
#pragma once

#include "framework/core/delegate.h"
#include "framework/ui/widget.h"

namespace tessel {

class listbox;

struct combobox_params {
    uint32_t flags = 0;
    rect r = empty_rect;  // not applied: the layout gives the rectangle
    int32_t popup_width = 0;  // unscaled; 0 or less: the field's width
    uint8_t align_right = 0;
};

class combobox : public widget {
public:
    TESSEL_POOLED_CLASS("combobox", 16);

    explicit combobox(const combobox_params& p);
    ~combobox() override;

    void update(const frame_time& t) override;
    void on_resize(const rect& r) override;
    void on_mouse_button(int32_t button, uint8_t state) override;
    void on_mouse_enter() override { redraw(); }
    void on_mouse_leave() override { redraw(); }
    void draw(paint_context& pc) override;

    void set_text(const string& t);
    bool is_open() const { return popup.get() != nullptr; }
    void close_popup();
    void open_popup();
    // The drop-down's size and top-left screen position for the list's rows now.
    void popup_geometry(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const;

    delegate<void(int32_t)> on_change;
    string text;  // shown as it is, not translated
    strong_ref<window> popup;
    strong_ref<listbox> list;
    int32_t selected = -1;  // the list's selected row at opening
    int32_t popup_width;
    uint8_t align_right;
    // The drop-down lost activation in this frame: the press on the field that took it
    // away closes the drop-down and must not open it again.
    uint8_t closed_this_frame = 0;
};

}  // namespace tessel
