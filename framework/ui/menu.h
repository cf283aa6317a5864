// menu: a popup menu, a vertical list of items and separators shown in a popup window
// of its own. Items name commands: the command gives the caption, the shortcut text,
// the enabled and checked states and the action; its description becomes the status
// text while the pointer rests on the item. A click on an enabled item runs the action
// after the frame and closes the menu; Escape closes it too. There is no keyboard
// navigation.
#pragma once

#include "framework/ui/widget.h"

namespace tessel {

class menubar;

enum : int32_t { menu_item_separator = 0x1 };

struct menu_item {
    int32_t flags = 0;
    string caption;   // shown when the command is not registered
    string shortcut;  // likewise
    string command;   // id of a command, looked up from the menu upwards
    void destroy();
};

class menu : public widget {
public:
    TESSEL_POOLED_CLASS("menu", 16);

    menu();
    ~menu() override;

    void on_key(int32_t key, uint8_t pressed) override;
    void on_mouse_button(int32_t button, uint8_t state) override;
    void on_mouse_enter() override;
    void on_mouse_leave() override { on_mouse_enter(); }
    void on_mouse_move(dpoint local, dpoint in_window) override;
    void draw(paint_context& pc) override;
    void arrange() override;
    rect preferred_size(size2 hint) override;
    int32_t part_count() const override { return 0; }
    // Part j is item j.
    rect part_rect(int32_t j) const override;

    int32_t add_item(const menu_item& item);
    void add_separator();
    void set_menubar(menubar* bar) { owner_bar = bar; }
    // The item's caption, translated.
    string item_text(int32_t index) const;
    string item_shortcut(int32_t index) const;
    bool item_enabled(int32_t index) const;
    bool item_checked(int32_t index) const;

    array<menu_item> items;
    array<rect> item_rects;
    menubar* owner_bar = nullptr;  // not a reference
    int32_t hovered = -1;
    uint8_t pressed = 0;

private:
    command* item_command(int32_t index) const;
    void invalidate_item(int32_t index);
};

}  // namespace tessel
