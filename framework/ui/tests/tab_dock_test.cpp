/*
 * Tests the tab dock, whose tabs are buttons made by add_tab. Selecting a tab checks its button,
 * changes its border and font, and hides other tabs' page widgets by raising their hide counts.
 * The add helper can fix a tab's width by writing a pixel size into the tab bar's spec for its
 * newest child. The tests cover page switching, removal, scrolling the tab bar, the pick list and
 * the theme of tabs made before a window exists.
 */
#include "framework/ui/button.h"
#include "framework/ui/combobox.h"
#include "framework/ui/layout.h"
#include "framework/ui/listbox.h"
#include "framework/ui/tab_dock.h"
#include "framework/ui/theme.h"
#include "framework/ui/tests/widget_set_fixture.h"

using namespace tessel;

namespace {

class tab_dock_test : public ui_test::controls_fixture {
protected:
    button* add(tab_dock* d, const char* caption, int32_t width = 0)
    {
        button_params p;
        p.caption = caption;
        button* b = d->add_tab(p, false);
        if (width > 0)
            d->tab_bar->specs.data[d->tab_bar->child_count() - 1] = size_px(float(width));
        return b;
    }
};

TEST_F(tab_dock_test, selection_shows_and_hides_pages_by_hide_counts)
{
    tab_dock_params p;
    p.has_page_area = 1;
    strong_ref<tab_dock> d = make_ref<tab_dock>(p);
    button* a = add(d.get(), "Eval");
    button* b = add(d.get(), "Tags");
    open(d.get(), 400, 200);
    // On open the first tab is selected: it is checked, has a bottom border and uses font 1 in its
    // style override, while the other uses font 0.
    EXPECT_EQ(a->checked, 1);
    EXPECT_EQ(b->checked, 0);
    EXPECT_EQ(a->border_sides & border_bottom, border_bottom);
    EXPECT_EQ(a->get_style_override()->font, 1);
    EXPECT_EQ(b->get_style_override()->font, 0);
    strong_ref<widget> pa = make_ref<widget>(), pb = make_ref<widget>();
    d->page_area->add(pa.get(), size_weight(1));
    d->page_area->add(pb.get(), size_weight(1));
    EXPECT_TRUE(d->add_page_widget(pa.get(), a));
    EXPECT_TRUE(d->add_page_widget(pb.get(), b));
    // Adding the same page twice keeps one entry, so pb is hidden once, not twice; a null page is
    // refused.
    EXPECT_TRUE(d->add_page_widget(pb.get(), b));  // once only
    EXPECT_FALSE(d->add_page_widget(nullptr, b));
    EXPECT_EQ(pa->hide_count, 0);
    EXPECT_EQ(pb->hide_count, 1);
    d->select_tab(b);
    EXPECT_EQ(pa->hide_count, 1);
    EXPECT_EQ(pb->hide_count, 0);
    // Selecting the tab that is already selected does not hide pa a second time.
    d->select_tab(b);
    EXPECT_EQ(pa->hide_count, 1);
    b->click();
    EXPECT_EQ(pb->hide_count, 0);
    a->click();
    EXPECT_EQ(pa->hide_count, 0);
    EXPECT_EQ(pb->hide_count, 1);
}

TEST_F(tab_dock_test, removing_the_selected_last_tab_selects_its_neighbour)
{
    tab_dock_params p;
    strong_ref<tab_dock> d = make_ref<tab_dock>(p);
    button* a = add(d.get(), "1");
    button* b = add(d.get(), "2");
    button* c = add(d.get(), "3");
    open(d.get(), 400, 40);
    d->select_tab(c);
    // Removing the selected last tab selects its neighbour b. Removing the unselected a keeps b,
    // and removing c again fails.
    EXPECT_TRUE(d->remove_tab(c));
    EXPECT_EQ(b->checked, 1);
    EXPECT_TRUE(d->remove_tab(a));
    EXPECT_EQ(b->checked, 1);
    EXPECT_FALSE(d->remove_tab(c));
    EXPECT_EQ(d->tabs.count, 1);
}

TEST_F(tab_dock_test, the_tab_bar_scrolls_within_its_limits)
{
    tab_dock_params p;
    strong_ref<tab_dock> d = make_ref<tab_dock>(p);
    for (int i = 0; i < 6; ++i)
        add(d.get(), "t", 100);
    window* w = open(d.get(), 400, 40);
    EXPECT_EQ(d->scroll, 0);
    backend.mouse_move(w, 200, 30);
    backend.mouse_wheel(w, -1.0f);
    // Six 100-pixel tabs overflow the 400-pixel dock, and one wheel notch scrolls by 64.
    EXPECT_EQ(d->scroll, -64);
    for (int i = 0; i < 10; ++i)
        backend.mouse_wheel(w, -1.0f);
    // Ten more notches stop at 400 - 100 - 600 = -300, and ten notches back stop at 0.
    EXPECT_EQ(d->scroll, 400 - 100 - 600);
    backend.mouse_wheel(w, 10.0f);
    EXPECT_EQ(d->scroll, 0);
    // A tab partly left of the start scrolls right by the hidden part.
    d->scroll = -150;
    d->clamp_scroll();
    d->select_tab(d->tabs.data[1]);
    // At scroll -150, tab 1 spans -50 to 50. Selecting it scrolls by the hidden 50, to -100.
    EXPECT_EQ(d->scroll, -100);
    // Three tabs of 100 fit: the scroll stays 0.
    strong_ref<tab_dock> small = make_ref<tab_dock>(p);
    for (int i = 0; i < 3; ++i)
        add(small.get(), "t", 100);
    open(small.get(), 400, 40);
    small->on_mouse_wheel(-1);
    EXPECT_EQ(small->scroll, 0);
    // Icon 3 has no built-in name and icon 2 is the tab close icon.
    EXPECT_TRUE(builtin_icon_name(3).length == 0);
    EXPECT_TRUE(builtin_icon_name(2).equals(text_ref::literal("*simple_tab_close")));
}

TEST_F(tab_dock_test, the_selected_last_tab_is_never_hidden_behind_the_pick_list)
{
    tab_dock_params p;
    p.has_pick_list = 1;
    strong_ref<tab_dock> d = make_ref<tab_dock>(p);
    // Tabs of 390 in a dock of 400 whose bar is 382 wide: wider than the bar only.
    for (int i = 0; i < 3; ++i)
        add(d.get(), "t", 130);
    open(d.get(), 400, 40);
    EXPECT_EQ(d->tab_bar->width(), 382);
    d->select_tab(d->tabs.data[2]);
    // The last tab ends at 390 in a 382-pixel bar, so selecting it scrolls by -8 and its right
    // edge lands at the bar's width.
    EXPECT_EQ(d->scroll, 382 - 390);
    EXPECT_LE(d->tabs.data[2]->m_rect.x1, d->tab_bar->width());
    // The pick list lists every tab and picking one selects it.
    listbox* l = d->pick_list->list.get();
    ASSERT_EQ(l->get_row_count(), 3);
    l->select(0);
    // Picking row 0 in the pick list checks the first tab.
    EXPECT_EQ(d->tabs.data[0]->checked, 1);
}

}  // namespace

TEST_F(tab_dock_test, tabs_made_before_the_dock_is_shown_take_the_theme_of_its_window)
{
    app.set_theme(theme::dark());
    tab_dock_params p;
    p.has_page_area = 1;
    strong_ref<tab_dock> d = make_ref<tab_dock>(p);
    add(d.get(), "Eval");
    button* other = add(d.get(), "Tags");  // styled while the dock belongs to no window
    open(d.get(), 400, 200);
    frame();
    // The expected text colour is the contrast colour of the dark theme's edit colour with its
    // alpha byte replaced by 0xE0.
    const uint32_t wanted = (theme::contrast_color(theme::dark()->edit) & 0x00ffffffu) | 0xE0000000u;
    ASSERT_TRUE(other->get_style_override());
    EXPECT_EQ(other->get_style_override()->text_color, wanted);
    // Switches the app back to the light theme.
    app.set_theme(theme::light());
}
