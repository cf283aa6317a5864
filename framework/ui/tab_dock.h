// tab_dock: a row of toggle buttons (tabs) with pages behind them. Pages are not the
// dock's children: any widget of the window can be registered as part of a tab's page,
// and the dock shows the selected tab's widgets and hides the others' through their
// hide counts. A dock may have a page area (a layout the caller fills) and a pick list
// (a combo box at the end of the row listing every tab). Tabs wider than the dock
// scroll with the wheel and follow the selected tab.
//
// The page lists hold weak references: the dock never keeps a page alive.
#pragma once

#include "framework/core/text_ref.h"
#include "framework/ui/widget.h"

namespace tessel {

class button;
class combobox;
class layout;
struct button_params;

// The names of the built-in icons the application registers: 1 "*simple_check_mark",
// 2 "*simple_tab_close"; empty for any other id.
text_ref builtin_icon_name(int32_t id);

struct tab_dock_params {
    uint8_t has_page_area = 0;
    uint8_t has_pick_list = 0;
};

class tab_dock : public widget {
public:
    TESSEL_POOLED_CLASS("tab_dock", 16);

    explicit tab_dock(const tab_dock_params& p);
    ~tab_dock() override;

    void on_resize(const rect& r) override;
    void on_mouse_wheel(double notches) override;
    void on_first_update(const frame_time& t) override;
    void on_style_changed() override;
    void arrange() override;
    int32_t part_count() const override { return 0; }
    // Part j is tab j.
    rect part_rect(int32_t j) const override;
    virtual void build();

    // Makes a tab from the caller's record (amended first: no wheel, no border, a line
    // on the right, checked only as the first tab, padding of at least 8).
    button* add_tab(button_params& p, bool at_front);
    button* add_tab_button(button* b, bool at_front);
    void select_tab(button* b);
    bool add_page_widget(widget* w, button* tab);
    bool remove_tab(button* b);
    layout* get_page_area() const { return page_area; }
    void show_tab_bar(bool on);
    bool is_tab_bar_visible() const;
    void restyle_tab(button* b);
    void clamp_scroll();
    void refresh_pick_list();
    // The checked tab's index, or -1.
    int32_t selected_index() const;

    struct page_list {
        button* tab;
        array<weak_ref> pages;
    };

    widget* root = nullptr;
    layout* page_area = nullptr;
    layout* tab_bar = nullptr;
    combobox* pick_list = nullptr;
    array<button*> tabs;
    array<page_list> pages;
    int32_t scroll = 0;
    uint8_t has_page_area;
    uint8_t has_pick_list;

private:
    page_list* find_pages(button* tab, bool create);
    void scroll_into_view(button* b);
    void pick_selected();
};

}  // namespace tessel
