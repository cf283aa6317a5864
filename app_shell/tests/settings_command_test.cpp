// "Settings" in process: the command opens the modal dialog on the page shown last,
// the Syzygy path typed on the Paths page reloads the tablebases once (a stand-in kit
// counts the loads; a folder it cannot load is logged, an empty path loads nothing),
// and the Rendering and Appearance pages reach the main window's handlers.
#include "chess/syzygy.h"
#include "configuration/appearance_config.h"
#include "configuration/general_config.h"
#include "configuration/path_config.h"
#include "configuration/recent_config.h"
#include "configuration/render_config.h"
#include "dialogs/settings_dialog.h"
#include "dialogs/settings_paths_page.h"
#include "dialogs/settings_render_page.h"
#include "framework/ui/checkbox.h"
#include "framework/ui/combobox.h"
#include "framework/ui/command.h"
#include "framework/ui/edit.h"
#include "framework/ui/font.h"
#include "framework/ui/key_codes.h"
#include "framework/ui/label.h"
#include "framework/ui/listbox.h"
#include "games/game_controller.h"
#include "games/game_tab.h"
#include "games/tournament.h"
#include "views/ui_engine_output.h"
#include "views/ui_players.h"
#include "views/ui_board.h"
#include "shell_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvane;
using namespace tessel;
using shell_test::shell_window;

namespace {

// Loads whatever folder does not contain "missing"; remembers the folders asked for.
class counting_kit final : public syzygy_kit {
public:
    // Every path given to init, in call order; the tests read its size as the number of loads, and
    // wdl_file_count and refusal_count read its last entry.
    std::vector<std::string> loads;
    // Only checked to grow across the commit of the empty path, since the earlier commits may
    // release too.
    int releases = 0;
    // Accepts any folder except one whose path contains "missing", so "/tb/empty" and
    // "/tb/damaged" load here and fail or get refused only through the counts below.
    bool init(const char* paths) override
    {
        loads.push_back(paths);
        return std::string(paths).find("missing") == std::string::npos;
    }
    void release() override { ++releases; }
    // The 5 and the 35 from wdl_file_count are the numbers the success log line checked in the
    // Syzygy test carries.
    int32_t largest() override { return 5; }
    // A folder named "empty" holds no tables.
    int32_t wdl_file_count() override { return loads.back().find("empty") == std::string::npos ? 35 : 0; }
    // Neither probe ever finds a result; these tests only exercise loading, releasing and
    // reporting.
    bool probe_wdl(const syzygy_position&, int32_t&) override { return false; }
    uint32_t probe_root(const syzygy_position&, int32_t&, uint32_t*) override { return 0; }
    // A folder named "damaged" is left out for one of its files.
    int32_t refusal_count() override { return loads.back().find("damaged") != std::string::npos ? 1 : 0; }
    // The index is ignored: every refusal has the same text, which the test looks for in the
    // message overlay.
    const char* refusal(int32_t) override { return refused_text; }
    static constexpr const char* refused_text =
        "tablebase file /tb/damaged/KQvK.rtbw is damaged (4112 bytes, its header needs 8192): folder not used";
};

// Runs the "cm_settings" command, runs two frames, then returns the first ui_settings child of a
// window named "Settings". It returns null when the command is absent or no such dialog is found,
// and w can be set even when it returns null.
ui_settings* open_settings(shell_window& s, window*& w)
{
    command* c = s.app->find_command(text_ref::literal("cm_settings"));
    if (!c)
        return nullptr;
    c->execute();
    s.frames(2);
    // The window is found by its name, not by its title, and only after the frames above have run.
    for (strong_ref<window>& each : s.app->windows_snapshot())
        if (std::string(each->get_name().c_str()) == "Settings") {
            w = each.get();
            for (int32_t i = 0; i < w->child_count(); ++i)
                if (ui_settings* d = dynamic_cast<ui_settings*>(w->child(i)))
                    return d;
        }
    return nullptr;
}

// Three frames after the close request, so the window is gone before the next open or before the
// shell_window is torn down.
void close_settings(shell_window& s, window* w)
{
    w->send_close();
    s.frames(3);
}

// Depth first: the widget itself, then each child in order; the first checkbox whose text matches
// exactly wins, else null.
checkbox* find_check(widget* w, const char* text)
{
    if (checkbox* c = dynamic_cast<checkbox*>(w))
        if (c->text == string(text))
            return c;
    for (int32_t i = 0; i < w->child_count(); ++i)
        if (checkbox* c = find_check(w->child(i), text))
            return c;
    return nullptr;
}

const char* shown_name(ui_settings& d)
{
    const int32_t i = d.shown_page();
    // A negative index means no page is shown and gives ""; the returned pointer lives as long as
    // the dialog's page list.
    return i < 0 ? "" : d.pages.data[i].name.c_str();
}

}  // namespace

// The first open shows "Adjudication"; choosing "Paths" must survive a close and reopen, as both
// the shown page and the selected row.
TEST(settings_command, opens_modal_on_the_page_shown_last)
{
    shell_window s;
    window* w = nullptr;
    ui_settings* d = open_settings(s, w);
    ASSERT_TRUE(d);
    EXPECT_TRUE(w->is_modal());
    EXPECT_STREQ(shown_name(*d), "Adjudication");
    d->page_list->select(d->page_list->find_row(text_ref::literal("Paths")));
    s.frames(1);
    EXPECT_STREQ(shown_name(*d), "Paths");
    close_settings(s, w);

    d = open_settings(s, w);
    ASSERT_TRUE(d);
    EXPECT_STREQ(shown_name(*d), "Paths");
    // Row 7 is where "Paths" stands in the page list.
    EXPECT_EQ(d->page_list->selected_row(), 7);
    close_settings(s, w);
    // Each test ends by zeroing the save_countdown of every config section it changed.
    s.config->recent->save_countdown = 0;
}

TEST(settings_command, syzygy_path_reloads_the_tablebases_once)
{
    counting_kit kit;
    // The kit is installed before the shell_window is built and taken out only after the inner
    // block has destroyed it, so the shell never runs without it.
    syzygy_use_kit(&kit);
    {
        shell_window s;
        window* w = nullptr;
        ui_settings* d = open_settings(s, w);
        ASSERT_TRUE(d);
        ui_paths* paths = dynamic_cast<ui_paths*>(d->page("Paths"));
        ASSERT_TRUE(paths);
        d->page_list->select(d->page_list->find_row(text_ref::literal("Paths")));
        s.frames(1);
        // Types into the second edit of the Paths page and commits with Enter. It then joins
        // tablebase_job, because the load runs on that thread, and runs two frames so its log line
        // and message reach the capture and the overlay.
        auto commit = [&](const char* text) {
            edit* e = paths->edits[1];
            e->set_focus();
            e->set_text(text_ref::from_chars(text, -1));
            s.backend.character(key_enter);
            s.layout->tablebase_job.join();
            s.frames(2);
        };

        // The doubled separator and the trailing one are dropped: the kit is asked for
        // "/tb/syzygy".
        commit("/tb//syzygy/");
        ASSERT_EQ(kit.loads.size(), 1u);
        EXPECT_EQ(kit.loads[0], "/tb/syzygy");
        // tablebase_state is 1 after a load that worked and 0 after each failure below.
        EXPECT_EQ(s.layout->tablebase_state.load(), 1);
        EXPECT_EQ(s.log_count("tablebases initialized, 5 pieces, 35 WDL files found"), 1);

        commit("/tb/missing");
        ASSERT_EQ(kit.loads.size(), 2u);
        EXPECT_EQ(s.layout->tablebase_state.load(), 0);
        EXPECT_EQ(s.log_count("syzygy init failed for path /tb/missing"), 1);

        // A folder without tables (the kit takes it) is a failure too.
        commit("/tb/empty");
        ASSERT_EQ(kit.loads.size(), 3u);
        EXPECT_EQ(s.layout->tablebase_state.load(), 0);
        EXPECT_FALSE(syzygy_enabled());
        EXPECT_EQ(s.log_count("syzygy init failed for path /tb/empty"), 1);

        // A folder left out for a damaged file: the user is told which file.
        EXPECT_EQ(s.message_count(5, counting_kit::refused_text), 0);
        commit("/tb/damaged");
        EXPECT_EQ(s.message_count(5, counting_kit::refused_text), 1);
        // The same folder again (as when the Settings window closes): told once.
        commit("/tb/damaged");
        // The second commit of the same folder still loads it (kit.loads grows), but the refusal
        // is not posted again.
        EXPECT_EQ(s.message_count(5, counting_kit::refused_text), 1);

        // The empty path frees the loaded tables and loads nothing.
        commit("/tb/again");
        EXPECT_TRUE(syzygy_enabled());
        // Taken just before the empty commit, so only releases caused by that commit make the
        // count grow.
        const int releases = kit.releases;
        commit("");
        // Six loads: syzygy, missing, empty, damaged twice and again; the empty path adds none.
        EXPECT_EQ(kit.loads.size(), 6u);
        EXPECT_GT(kit.releases, releases);
        EXPECT_FALSE(syzygy_enabled());
        EXPECT_STREQ(s.config->paths->syzygy_path.c_str(), "");
        close_settings(s, w);
        s.config->paths->save_countdown = 0;
        s.config->recent->save_countdown = 0;
    }
    // Runs after the shell_window is destroyed and while kit still exists.
    syzygy_use_kit(nullptr);
}

TEST(settings_command, subpixel_choice_reaches_every_font_at_once)
{
    shell_window s;
    // A font slot to watch (the test window loads no fonts).
    s.app->set_font(0, font::make(strong_ref<font_face>(), 0));
    window* w = nullptr;
    ui_settings* d = open_settings(s, w);
    ASSERT_TRUE(d);
    ASSERT_TRUE(s.app->get_font(0));
    ui_render_settings* r = dynamic_cast<ui_render_settings*>(d->page("Rendering"));
    ASSERT_TRUE(r);
    d->page_list->select(d->page_list->find_row(text_ref::literal("Rendering")));
    s.frames(1);
    // Row 2 of the choice maps to subpixel_none and every font's subpixel 0; row 0 below gives 1.
    r->subpixel_choice->list->select(2);
    EXPECT_EQ(s.config->render->font_subpixel_aa, subpixel_none);
    // Slots 0 to 7 are checked, and empty slots are skipped.
    for (int32_t slot = 0; slot < 8; ++slot) {
        if (font* f = s.app->get_font(slot)) {
            EXPECT_EQ(f->subpixel, 0) << slot;
        }
    }
    r->subpixel_choice->list->select(0);
    for (int32_t slot = 0; slot < 8; ++slot) {
        if (font* f = s.app->get_font(slot)) {
            EXPECT_EQ(f->subpixel, 1) << slot;
        }
    }
    close_settings(s, w);
    s.config->render->save_countdown = 0;
    s.config->recent->save_countdown = 0;
}

TEST(settings_command, white_engine_above_reorders_the_game_tabs_engine_panels)
{
    shell_window s;
    game_tab* g = nullptr;
    for (tab_record& t : s.layout->tabs)
        if (game_tab* each = t.game.get())
            g = each;
    ASSERT_TRUE(g);
    ASSERT_TRUE(g->panels_row());
    // Precondition: panel 0 comes first before the setting is touched.
    ASSERT_EQ(g->panels_row()->child(0), static_cast<widget*>(g->panel(0)));
    window* w = nullptr;
    ui_settings* d = open_settings(s, w);
    ASSERT_TRUE(d);
    widget* appearance = d->page("Appearance");
    ASSERT_TRUE(appearance);
    d->page_list->select(d->page_list->find_row(text_ref::literal("Appearance")));
    s.frames(1);
    checkbox* above = find_check(appearance, "White engine above");
    ASSERT_TRUE(above);
    // On puts panel 1 first and panel 0 second; off puts them back.
    for (bool on : {true, false}) {
        above->set_checked(on);
        // set_checked is followed by a direct on_change call, so the handler runs just as a click
        // would run it.
        above->on_change();
        s.frames(1);
        EXPECT_EQ(s.config->appearance->white_engine_above, on);
        EXPECT_EQ(g->panels_row()->child(0), static_cast<widget*>(g->panel(on ? 1 : 0))) << on;
        EXPECT_EQ(g->panels_row()->child(1), static_cast<widget*>(g->panel(on ? 0 : 1))) << on;
    }
    close_settings(s, w);
    s.config->appearance->save_countdown = 0;
    s.config->recent->save_countdown = 0;
}

TEST(settings_command, players_above_board_moves_every_tabs_bar_to_the_chosen_holder)
{
    shell_window s;
    main_layout& ml = *s.layout;
    ASSERT_TRUE(ml.players_box_top && ml.players_box_side);
    // A second tab, so the bars of more than one tab, shown or not, must move together.
    strong_ref<game_controller> behind = ml.open_tab(string("second"), string(), tab_ordinary, nullptr);
    ASSERT_TRUE(behind);
    // The bars of every tab, shown or not, in tab order, and which holder shows.
    auto expect_bars = [&](layout* holder, layout* empty, int32_t line) {
        std::vector<widget*> want;
        for (tab_record& t : ml.tabs)
            if (t.game)
                want.push_back(t.game->players());
        std::vector<widget*> held;
        for (int32_t i = 0; i < holder->child_count(); ++i)
            held.push_back(holder->child(i));
        EXPECT_EQ(held, want) << line;
        EXPECT_EQ(empty->child_count(), 0) << line;
        EXPECT_TRUE(holder->is_visible()) << line;
        EXPECT_FALSE(empty->is_visible()) << line;
    };
    // At start the bars sit in the holder beside the board.
    expect_bars(ml.players_box_side, ml.players_box_top, __LINE__);

    window* w = nullptr;
    ui_settings* d = open_settings(s, w);
    ASSERT_TRUE(d);
    widget* appearance = d->page("Appearance");
    ASSERT_TRUE(appearance);
    d->page_list->select(d->page_list->find_row(text_ref::literal("Appearance")));
    s.frames(1);
    checkbox* above = find_check(appearance, "Players above board");
    ASSERT_TRUE(above);
    above->set_checked(true);
    above->on_change();
    s.frames(1);
    ASSERT_TRUE(s.config->appearance->players_above_board);
    expect_bars(ml.players_box_top, ml.players_box_side, __LINE__);
    // A tab opened now takes the holder above the board; back, every bar goes along.
    ml.open_tab(string("third"), string(), tab_ordinary, nullptr);
    // Three tabs now, all of their bars in the top holder and in tab order.
    expect_bars(ml.players_box_top, ml.players_box_side, __LINE__);
    above->set_checked(false);
    above->on_change();
    s.frames(1);
    expect_bars(ml.players_box_side, ml.players_box_top, __LINE__);
    close_settings(s, w);
    // A closed tab takes its views along.
    game_tab* closing = ml.find_tab(behind.get())->game.get();
    ASSERT_TRUE(closing);
    ml.close_tab(behind.get(), true);
    s.frames(1);
    // The closed tab's players bar, board and material view are all detached from any parent.
    EXPECT_EQ(closing->players()->parent(), nullptr);
    EXPECT_EQ(closing->board_view()->parent(), nullptr);
    EXPECT_EQ(closing->material_view()->parent(), nullptr);
    // Only the remaining tabs' bars are left, still in the side holder.
    expect_bars(ml.players_box_side, ml.players_box_top, __LINE__);
    s.config->appearance->save_countdown = 0;
    s.config->recent->save_countdown = 0;
}

TEST(settings_command, material_info_hides_and_shows_the_line_under_the_board)
{
    shell_window s;
    game_tab* g = nullptr;
    for (tab_record& t : s.layout->tabs)
        if (game_tab* each = t.game.get())
            g = each;
    ASSERT_TRUE(g && g->info_label(0));
    EXPECT_TRUE(g->info_label(0)->is_visible_in_tree());
    window* w = nullptr;
    ui_settings* d = open_settings(s, w);
    ASSERT_TRUE(d);
    widget* general = d->page("General");
    ASSERT_TRUE(general);
    d->page_list->select(d->page_list->find_row(text_ref::literal("General")));
    s.frames(1);
    checkbox* material = find_check(general, "Material info");
    ASSERT_TRUE(material);
    // Off first, since the line starts out visible.
    for (bool on : {false, true}) {
        material->set_checked(on);
        material->on_change();
        s.frames(1);
        EXPECT_EQ(s.config->general->material_info, on);
        EXPECT_EQ(g->info_label(0)->is_visible_in_tree(), on) << on;
        // The shared material_box follows the setting as well as the tab's own label.
        EXPECT_EQ(s.layout->material_box->is_visible(), on) << on;
    }
    close_settings(s, w);
    // A tab opened while it is off starts without the line.
    s.config->general->material_info = false;
    // The setting is changed directly, not through the checkbox, so the style notice is sent by
    // hand before the new tab opens.
    s.app->notify_style_changed();
    strong_ref<game_controller> c = s.layout->open_tab(string("new"), string(), tab_ordinary, nullptr);
    tab_record* r = s.layout->find_tab(c.get());
    game_tab* fresh = r ? r->game.get() : nullptr;
    ASSERT_TRUE(fresh && fresh->info_label(0));
    EXPECT_FALSE(fresh->info_label(0)->is_visible_in_tree());
    s.config->general->save_countdown = 0;
    s.config->recent->save_countdown = 0;
}
