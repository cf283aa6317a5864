#include "framework/ui/command.h"
#include "framework/ui/key_codes.h"
#include "framework/ui/layout.h"
#include "framework/ui/menu.h"
#include "framework/ui/menubar.h"
#include "framework/ui/tests/widget_set_fixture.h"

using namespace tessel;

namespace {

class menu_test : public ui_test::controls_fixture {
protected:
    void add_command(const char* id, bool enabled)
    {
        command c;
        c.id = id;
        c.caption = id;
        std::string name = id;
        c.is_enabled = delegate<bool()>([enabled] { return enabled; });
        c.execute = delegate<void()>([this, name] { ran.push_back(name); });
        app.add_command(c);
    }
    strong_ref<menu> make_menu(std::initializer_list<const char*> ids)
    {
        strong_ref<menu> m = make_ref<menu>();
        for (const char* id : ids) {
            if (std::string(id) == "-") {
                m->add_separator();
                continue;
            }
            menu_item it;
            it.command = id;
            m->add_item(it);
        }
        return m;
    }
    // A bar of 300 x 20 at the top of a 300 x 200 window with two menus.
    window* open_bar()
    {
        add_command("cm_new", true);
        add_command("cm_open", false);
        add_command("cm_about", true);
        bar = make_ref<menubar>();
        menubar_item file;
        file.caption = "File";
        file.items = make_menu({"cm_new", "-", "cm_open"});
        bar->add(file);
        menubar_item help;
        help.caption = "Help";
        help.items = make_menu({"cm_about"});
        bar->add(help);
        layout_params p;
        p.stack_from_top = 1;
        root = layout::vertical(p);
        root->add(bar.get(), size_px(20));
        root->add(make_ref<widget>().get(), size_weight(1));
        return open(root.get(), 300, 200);
    }
    std::vector<std::string> ran;
    strong_ref<menubar> bar;
    strong_ref<layout> root;
};

TEST_F(menu_test, menu_size_counts_items_separators_and_padding)
{
    strong_ref<menu> m = make_menu({"a", "-", "b"});
    open(m.get(), 200, 100);
    rect p = m->preferred_size(size2{0, 0});
    EXPECT_EQ(p.y1, 2 + 18 + 3 + 18);
    EXPECT_GE(p.x1, 130);
    EXPECT_EQ(m->item_text(0), string("a"));  // an unknown command shows its id
    EXPECT_TRUE(m->item_enabled(0));
}

TEST_F(menu_test, a_title_opens_its_menu_below_it_and_an_item_runs_after_the_frame)
{
    if (!load_fonts())
        GTEST_SKIP() << "Noto fonts (fonts-noto-core) are not installed";
    window* w = open_bar();
    frame();
    rect t0 = bar->part_rect(0), t1 = bar->part_rect(1);
    EXPECT_EQ(t0.x0, 0);
    EXPECT_EQ(t1.x0, t0.x1);
    EXPECT_GT(t0.x1, 32);
    move(w, 10, 190);
    press(w);
    ASSERT_EQ(bar->open, 0);
    window* popup = bar->open_window();
    ASSERT_NE(popup, nullptr);
    ipoint corner = w->platform->client_to_screen(0, 20);
    ipoint at = popup->platform->client_origin();
    EXPECT_EQ(at.x, corner.x);
    EXPECT_EQ(at.y, corner.y);
    release(w);  // the same press released over the menu chooses nothing
    EXPECT_EQ(bar->open, 0);
    menu* m = bar->items.data[0].items.get();
    // The disabled item closes the menu and runs nothing.
    rect r2 = m->rect_to_window(m->part_rect(2));
    backend.mouse_move(popup, r2.x0 + 5, popup->height() - 1 - (r2.y0 + 2));
    backend.mouse_button(popup, 1, 1);
    backend.mouse_button(popup, 1, 0);
    frame();
    EXPECT_EQ(bar->open, -1);
    EXPECT_TRUE(ran.empty());
    // An enabled item runs once the frame is over.
    click(w, 10, 190);
    popup = bar->open_window();
    ASSERT_NE(popup, nullptr);
    rect r0 = m->rect_to_window(m->part_rect(0));
    backend.mouse_move(popup, r0.x0 + 5, popup->height() - 1 - (r0.y0 + 2));
    backend.mouse_button(popup, 1, 1);
    backend.mouse_button(popup, 1, 0);
    EXPECT_TRUE(ran.empty());
    frame();
    EXPECT_EQ(ran, std::vector<std::string>{"cm_new"});
    EXPECT_EQ(bar->open, -1);
}

TEST_F(menu_test, checked_and_disabled_items_and_language_changes)
{
    if (!load_fonts())
        GTEST_SKIP() << "Noto fonts (fonts-noto-core) are not installed";
    window* w = open_bar();
    command c;
    c.id = "cm_flip";
    c.caption = "Flip";
    c.is_checked = delegate<bool()>([] { return true; });
    app.add_command(c);
    strong_ref<menu> m = make_menu({"cm_flip", "cm_open"});
    w->add_child(m.get());  // commands are found through the window's application
    EXPECT_TRUE(m->item_checked(0));
    EXPECT_FALSE(m->item_enabled(1));
    // A longer caption after a language change widens its title and later titles move.
    frame();
    rect before = bar->part_rect(1);
    bar->items.data[0].caption = "File and more";
    bar->hovered = 0;
    bar->on_language_changed();
    EXPECT_GT(bar->part_rect(1).x0, before.x0);
    EXPECT_EQ(bar->hovered, -1);
}

TEST_F(menu_test, hovering_another_title_switches_menus)
{
    if (!load_fonts())
        GTEST_SKIP() << "Noto fonts (fonts-noto-core) are not installed";
    window* w = open_bar();
    frame();
    click(w, 10, 190);
    ASSERT_EQ(bar->open, 0);
    window* popup = bar->open_window();
    rect t1 = bar->part_rect(1);
    // The pointer over the second title, in the popup's own pixels (it holds the capture).
    ipoint target = w->platform->client_to_screen(t1.x0 + 5, 10);
    ipoint origin = popup->platform->client_origin();
    backend.mouse_move(popup, target.x - origin.x, target.y - origin.y);
    frame();
    EXPECT_EQ(bar->open, 1);
    // A click outside closes the menu and chooses nothing.
    window* second = bar->open_window();
    ASSERT_NE(second, nullptr);
    backend.mouse_move(second, 250, -100);
    backend.mouse_button(second, 1, 1);
    backend.mouse_button(second, 1, 0);
    frame();
    EXPECT_EQ(bar->open, -1);
    EXPECT_TRUE(ran.empty());
}

}  // namespace

TEST_F(menu_test, escape_closes_an_open_menu_while_the_keyboard_stays_with_the_main_window)
{
    window* w = open_bar();
    frame();
    click(w, 10, 190);
    ASSERT_EQ(bar->open, 0);
    window* popup = bar->open_window();
    ASSERT_NE(popup, nullptr);
    // The menu opened without taking the keyboard: the key reaches the main window,
    // which hands it to the menu.
    backend.key(key_escape, true);
    backend.key(key_escape, false);
    frame();
    EXPECT_EQ(bar->open, -1);
    EXPECT_EQ(bar->open_window(), nullptr);
    EXPECT_TRUE(ran.empty());
}
