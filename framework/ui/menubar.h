// menubar: the row of menu titles at the top of the main window. Pressing a title
// opens its menu in a modal popup window just below it; while a menu is open, moving
// the pointer onto another title switches menus. The popup closes when its window is
// deactivated: after a click in the menu, when another menu opens, or when the user
// turns to another window.
#pragma once

#include "framework/core/delegate.h"
#include "framework/ui/widget.h"

namespace tessel {

class menu;

struct menubar_item {
    string caption;
    strong_ref<menu> items;  // may be null
    void destroy();
};

class menubar : public widget {
public:
    TESSEL_POOLED_CLASS("menubar", 16);

    menubar() = default;
    ~menubar() override;

    void on_mouse_button(int32_t button, uint8_t state) override;
    void on_mouse_enter() override { redraw(); }
    void on_mouse_leave() override;
    void on_mouse_move(dpoint local, dpoint in_window) override;
    void draw(paint_context& pc) override;
    void on_language_changed() override;
    void arrange() override;
    int32_t part_count() const override { return 0; }
    // Part j is title j.
    rect part_rect(int32_t j) const override;

    void add(const menubar_item& item);
    void open_menu(int32_t index);
    // From an open menu: the pointer is above it, at p in the bar's coordinates.
    void hover_from_menu(menu* m, ipoint p);
    // The open popup window, or null.
    window* open_window() const;

    delegate<void(menu*)> on_open;
    array<rect> item_rects;
    array<menubar_item> items;
    int32_t hovered = -1;
    int32_t open = -1;

private:
    void layout_titles();
    double caption_width(int32_t index) const;
    void invalidate_title(int32_t index);
    weak_ref m_popup;
};

}  // namespace tessel
