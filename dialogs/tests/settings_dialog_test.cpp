// The settings dialog on the null window backend: the page list and the remembered
// page, the page pattern's controls storing their fields (one table of control kinds),
// the deferred save through the dialog, and each page's own effects: the Syzygy path
// commit, the sound switch, the render and tournament notifications with the unfair-
// opening group, Detect on the Concurrency page (an unknown memory size keeps the
// budget) and the Appearance page's notifications and board colours.
#include "configuration/appearance_config.h"
#include "configuration/config_set.h"
#include "configuration/general_config.h"
#include "configuration/path_config.h"
#include "configuration/recent_config.h"
#include "configuration/render_config.h"
#include "configuration/tournament_config.h"
#include "dialogs/settings_appearance_page.h"
#include "dialogs/settings_concurrency_page.h"
#include "dialogs/settings_dialog.h"
#include "dialogs/settings_general_page.h"
#include "dialogs/settings_paths_page.h"
#include "dialogs/settings_render_page.h"
#include "dialogs/settings_tournament_page.h"
#include "dialogs/tests/dialog_fixture.h"
#include "framework/audio/sound_player.h"
#include "framework/core/concurrency_config.h"
#include "framework/core/scheduler.h"
#include "framework/io/path.h"
#include "framework/ui/button.h"
#include "framework/ui/checkbox.h"
#include "framework/ui/combobox.h"
#include "framework/ui/file_dialog.h"
#include "framework/ui/label.h"
#include "framework/ui/listbox.h"
#include "framework/ui/spinbox.h"
#include "framework/ui/theme.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace {

// Drives the settings dialog, built by the fixture's open() on the null window backend, and checks
// config records, notification counters and widgets after each action. find_in walks the widget
// tree and returns the first widget of type T; only check boxes are matched by their text, so for
// any other type the text is ignored and "" is passed. control_of finds a control through the
// label in its row. The fixture wires six counting delegates into notified, and its destructor
// closes the dialog and zeroes every record's save countdown. Tests set sound or scheduler before
// open(), and call open() before show().
template <class T>
T* find_in(widget* root, const char* text)
{
    std::vector<widget*> all;
    collect_widgets(root, all);
    for (widget* w : all)
        if (T* t = dynamic_cast<T*>(w)) {
            if constexpr (std::is_same_v<T, checkbox>) {
                if (t->text == string(text))
                    return t;
            } else {
                return t;
            }
        }
    return nullptr;
}

// The control right of a label with this text, in the same row.
template <class T>
T* control_of(widget* page, const char* label_text)
{
    std::vector<widget*> all;
    collect_widgets(page, all);
    for (widget* w : all) {
        label* l = dynamic_cast<label*>(w);
        // The match is exact and case-sensitive, so labels must be given with their trailing
        // colon, as in "Sound volume:".
        if (!l || !(l->text == string(label_text)))
            continue;
        // The row is the label's parent. The first child of type T in it wins; if the row has
        // none, the search goes on with later labels of the same text, and nullptr comes back only
        // when none has one.
        widget* row = l->parent();
        for (int32_t i = 0; i < row->child_count(); ++i)
            if (T* t = dynamic_cast<T*>(row->child(i)))
                return t;
    }
    return nullptr;
}

class settings_fixture : public dialog_fixture {
protected:
    // close() runs before clean_all() so that any countdown the closing dialog starts is zeroed as
    // well.
    ~settings_fixture() override
    {
        close();
        // Nothing is written from a test.
        clean_all();
    }

    void open()
    {
        // Tests that need a real sound player or scheduler assign the fields before calling
        // open(), because they are copied here.
        ui_settings_params p;
        p.config = config;
        p.sound = sound;
        p.scheduler = scheduler;
        // The lambdas capture the array's address, not the fixture. Index i is the slot counted: 0
        // players position, 1 engine panel order, 2 tournament, 3 render, 4 engine logos, 5
        // multipv arrows.
        int* counts = notified;
        for (int i = 0; i < 6; ++i) {
            delegate<void()> d([counts, i] { ++counts[i]; });
            switch (i) {
            case 0: p.on_players_position_changed = d; break;
            case 1: p.on_engine_panel_order_changed = d; break;
            case 2: p.on_tournament_settings_changed = d; break;
            case 3: p.on_render_settings_changed = d; break;
            case 4: p.on_engine_logos_changed = d; break;
            case 5: p.on_multipv_arrows_changed = d; break;
            }
        }
        dialog = make_ref<ui_settings>(p);
        win = open_main_window(dialog.get(), true);
    }

    void close()
    {
        // The dialog is released before its windows are closed; win is cleared so no later step
        // uses a stale window.
        dialog.reset();
        close_windows(2);
        win = nullptr;
    }

    void clean_all()
    {
        // A zero countdown means no pending write, which the tests use as "clean".
        config->general->save_countdown = 0;
        config->paths->save_countdown = 0;
        config->render->save_countdown = 0;
        config->tournament->save_countdown = 0;
        config->recent->save_countdown = 0;
        config->appearance->save_countdown = 0;
        config->concurrency->save_countdown = 0;
        // The concurrency record also keeps a separate atomic pending flag, which the tests read
        // with save_pending.load(), so it is reset too.
        config->concurrency->save_pending.store(0);
    }

    widget* page(const char* name)
    {
        widget* p = dialog->page(name);
        // EXPECT rather than ASSERT: a missing page is reported by name and the caller gets
        // nullptr.
        EXPECT_NE(p, nullptr) << name;
        return p;
    }
    widget* show(const char* name)
    {
        // The page is chosen through the page list, as a user selection would be. One frame then
        // lets the dialog process the change before the page is returned.
        dialog->page_list->select(dialog->page_list->find_row(text_ref::from_chars(name, -1)));
        app.frame(0.01f);
        return page(name);
    }

    sound_player* sound = nullptr;
    tessel::scheduler* scheduler = nullptr;
    strong_ref<ui_settings> dialog;
    window* win = nullptr;
    // One counter per delegate slot set up in open().
    int notified[6] = {0, 0, 0, 0, 0, 0};
};

}  // namespace

TEST_F(settings_fixture, lists_twelve_pages_and_opens_on_the_remembered_one)
{
    const char* expected[] = {"Adjudication", "Analysis", "Appearance", "Book",         "Concurrency", "Engines",
                              "General",      "Paths",    "Rendering",  "Sprt", "Time control", "Tournament"};
    struct {
        const char* stored;
        const char* shown;
    } cases[] = {{"", "Adjudication"}, {"no such page", "Adjudication"}, {"paths", "Adjudication"}, {"Paths", "Paths"}};
    for (const auto& c : cases) {
        config->recent->last_settings_page = string(c.stored);
        // The countdown is zeroed so that the save_pending check below shows that opening itself
        // started the save.
        config->recent->save_countdown = 0;
        open();
        ASSERT_EQ(dialog->page_list->get_row_count(), 12);
        for (int32_t i = 0; i < 12; ++i)
            EXPECT_STREQ(dialog->page_list->row(i)->text.c_str(), expected[i]);
        const int32_t shown = dialog->shown_page();
        ASSERT_GE(shown, 0) << c.stored;
        EXPECT_STREQ(dialog->pages.data[shown].name.c_str(), c.shown) << c.stored;
        // Exactly one page is visible, the one shown.
        for (int32_t i = 0; i < dialog->pages.count; ++i)
            EXPECT_EQ(dialog->pages.data[i].page->is_visible(), i == shown);
        // Opening writes the page shown back and starts the recent record's save.
        EXPECT_STREQ(config->recent->last_settings_page.c_str(), c.shown);
        EXPECT_TRUE(config->recent->save_pending());
        close();
    }

    open();
    // Changing the page updates the remembered name at once, and reopening restores it.
    show("Rendering");
    EXPECT_STREQ(config->recent->last_settings_page.c_str(), "Rendering");
    close();
    open();
    EXPECT_STREQ(dialog->pages.data[dialog->shown_page()].name.c_str(), "Rendering");
    // The page list has the focus once the main-thread queue ran.
    EXPECT_TRUE(dialog->page_list->has_focus());
}

TEST_F(settings_fixture, opening_every_page_and_closing_leaves_the_pattern_records_clean)
{
    open();
    // Merely visiting every page must store nothing in the pattern records and fire no
    // notification; the recent record is not checked, since opening writes it.
    for (int32_t i = 0; i < settings_page_count; ++i)
        show(settings_page_name(i));
    close();
    EXPECT_FALSE(config->general->save_pending());
    EXPECT_FALSE(config->paths->save_pending());
    EXPECT_FALSE(config->render->save_pending());
    EXPECT_FALSE(config->tournament->save_pending());
    EXPECT_EQ(config->concurrency->save_pending.load(), 0);
    EXPECT_EQ(notified[0] + notified[1] + notified[2] + notified[3] + notified[4] + notified[5], 0);
}

TEST_F(settings_fixture, each_control_kind_stores_its_field_and_marks_its_record)
{
    open();
    struct {
        const char* page;
        const char* control;  // a check box's text or a label's
        const char* kind;
        double input;
        double stored;
    } cases[] = {
        {"General", "Fast move", "check", 1, 1},
        {"General", "Fast move", "check", 0, 0},
        {"General", "Engine load timeout:", "int", 75, 60},
        {"General", "Engine load timeout:", "int", 25.9, 25},
        {"General", "Engine load timeout:", "int", 3, 10},
        {"General", "Sound volume:", "real", 37.5, 37.5},
        {"General", "Sound volume:", "real", 140, 100},
        {"Rendering", "Font subpixel AA:", "combo", 2, 2},
        {"Rendering", "Antialiasing quality:", "int", 1, 2},
        {"Rendering", "Antialiasing quality:", "int", 40, 16},
        {"Tournament", "Crosstable type:", "combo", 2, 2},
        {"Tournament", "Save engine elo in tournament pgn", "check", 1, 1},
    };
    for (const auto& c : cases) {
        // Each case starts clean, so the ten-second countdown checked at the end comes from this
        // change alone.
        clean_all();
        widget* p = show(c.page);
        std::string kind = c.kind;
        double stored = -1;
        config_record* record = nullptr;
        if (std::string(c.page) == "General")
            record = config->general;
        else if (std::string(c.page) == "Rendering")
            record = config->render;
        else
            record = config->tournament;
        if (kind == "check") {
            checkbox* b = find_in<checkbox>(p, c.control);
            ASSERT_NE(b, nullptr) << c.control;
            // A click toggles; click until the state asked for.
            if ((b->state == 1) != (c.input != 0)) {
                const rect r = b->rect_to_window(b->box_rect());
                // The backend's y axis runs the other way from widget rectangles, so the box
                // centre is flipped against the window height.
                backend.mouse_move(win, (r.x0 + r.x1) / 2.0, win->height() - (r.y0 + r.y1) / 2.0);
                backend.mouse_button(win, 1, 1);
                backend.mouse_button(win, 1, 0);
            }
            EXPECT_EQ(b->state, int32_t(c.input)) << c.control;
        } else if (kind == "combo") {
            combobox* cb = control_of<combobox>(p, c.control);
            ASSERT_NE(cb, nullptr) << c.control;
            // For a combo box, the input is the row index selected.
            cb->list->select(int32_t(c.input));
        } else {
            spinbox* s = control_of<spinbox>(p, c.control);
            ASSERT_NE(s, nullptr) << c.control;
            // The rows show clamping and truncation: a timeout of 75 stores 60, 3 stores 10 and
            // 25.9 stores 25; a volume of 140 stores 100; a quality of 1 stores 2 and 40 stores
            // 16.
            s->set_value(c.input);
        }
        general_config& g = *config->general;
        const std::string name = c.control;
        if (name == "Fast move")
            stored = g.fast_move;
        else if (name == "Engine load timeout:")
            stored = g.engine_load_timeout_sec;
        else if (name == "Sound volume:")
            stored = g.sound_volume;
        else if (name == "Font subpixel AA:")
            stored = config->render->font_subpixel_aa;
        else if (name == "Antialiasing quality:")
            stored = config->render->render_quality;
        else if (name == "Crosstable type:")
            stored = config->tournament->crosstable_type;
        else
            stored = config->tournament->save_pgn_elo;
        EXPECT_EQ(stored, c.stored) << c.control << " " << c.input;
        // Every stored change restarts its record's countdown at ten seconds.
        EXPECT_FLOAT_EQ(record->save_countdown, 10.0f) << c.control;
    }
    // The integral spin box shows what it stored.
    EXPECT_STREQ(control_of<spinbox>(page("General"), "Engine load timeout:")->text.c_str(), "10 s");
}

TEST_F(settings_fixture, two_changes_write_the_record_once_ten_seconds_after_the_second)
{
    std::error_code ec;
    const std::filesystem::path old = std::filesystem::current_path(ec);
    // The working directory moves to a fresh temporary folder, named from the test seed, so the
    // write lands in its config folder.
    const std::filesystem::path dir = std::filesystem::temp_directory_path(ec) /
                                      ("settings_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(dir / "config", ec);
    std::filesystem::current_path(dir, ec);
    open();
    widget* p = show("General");
    spinbox* timeout = control_of<spinbox>(p, "Engine load timeout:");
    ASSERT_NE(timeout, nullptr);
    general_config& g = *config->general;
    // Baseline count, since earlier writes may have happened in this process.
    const int32_t writes = g.file_state.write_count;
    timeout->set_value(30);
    // Six ticks of 0.5 s are 3 s. The second change then restarts the countdown, so 19 more ticks,
    // 9.5 s, still write nothing.
    for (int i = 0; i < 6; ++i)
        config->save_tick(0.5f);
    timeout->set_value(40);
    for (int i = 0; i < 19; ++i)
        config->save_tick(0.5f);
    EXPECT_EQ(g.file_state.write_count, writes);  // 9.5 s after the second change
    EXPECT_FALSE(std::filesystem::exists("config/general.json", ec));
    // The twentieth tick reaches 10 s: exactly one write, carrying both changes.
    config->save_tick(0.5f);
    EXPECT_EQ(g.file_state.write_count, writes + 1);
    EXPECT_TRUE(std::filesystem::exists("config/general.json", ec));
    // Another 20 s brings no second write: the countdown does not rearm by itself.
    for (int i = 0; i < 40; ++i)
        config->save_tick(0.5f);
    EXPECT_EQ(g.file_state.write_count, writes + 1);
    close();
    clean_all();
    // The old directory is restored before the temporary one is removed.
    std::filesystem::current_path(old, ec);
    std::filesystem::remove_all(dir, ec);
}

TEST_F(settings_fixture, syzygy_path_is_stored_normalised_and_reloads_once_per_commit)
{
    int reloads = 0;
    config->paths->syzygy_changed = delegate<void()>([&reloads] { ++reloads; });
    open();
    ui_paths* p = dynamic_cast<ui_paths*>(show("Paths"));
    ASSERT_NE(p, nullptr);
    struct {
        const char* typed;
        const char* stored;
    } cases[] = {
        {"/data//syzygy/", "/data/syzygy"},
        {"C:\\tb\\\\wdl\\", "c:/tb/wdl"},
        {"  \"/srv/tb/./345\"  ", "/srv/tb/345"},
        {"", ""},
    };
    for (const auto& c : cases) {
        const int before = reloads;
        // edits[1] is the Syzygy row. Every commit reloads once, an empty path included.
        type_and_enter(p->edits[1], c.typed);
        EXPECT_STREQ(config->paths->syzygy_path.c_str(), c.stored) << c.typed;
        EXPECT_EQ(reloads, before + 1) << c.typed;
        // The edit keeps the text as typed.
        EXPECT_STREQ(p->edits[1]->text.c_str(), c.typed);
    }
    EXPECT_TRUE(config->paths->save_pending());

    // The other rows store without the notification.
    const int before = reloads;
    // edits[2] is the tournament row: normalised the same way, but without the reload callback.
    type_and_enter(p->edits[2], "d:\\out//tours/");
    EXPECT_STREQ(config->paths->tournament_path.c_str(), "d:/out/tours");
    EXPECT_EQ(reloads, before);
    close();
    config->paths->syzygy_changed.reset();
}

TEST_F(settings_fixture, folder_browser_fills_the_edit_and_stores_like_a_commit)
{
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::temp_directory_path(ec) / "settings_browse_test";
    std::filesystem::create_directories(dir / "tb", ec);
    int reloads = 0;
    config->paths->syzygy_changed = delegate<void()>([&reloads] { ++reloads; });
    // The path is preset to an existing folder before the dialog opens.
    config->paths->syzygy_path = string((dir / "tb").generic_string().c_str());
    open();
    ui_paths* p = dynamic_cast<ui_paths*>(show("Paths"));
    ASSERT_NE(p, nullptr);
    const size_t windows = app.windows_snapshot().count;
    // The browse button opens one new window, the folder dialog, which is the last in the
    // snapshot.
    p->browse_buttons[1]->click();
    app.frame(0.01f);
    array<strong_ref<window>> all = app.windows_snapshot();
    ASSERT_EQ(size_t(all.count), windows + 1);
    window* folder = all.data[all.count - 1].get();
    file_dialog* d = find_in<file_dialog>(folder, "");
    ASSERT_NE(d, nullptr);
    // The result is confirmed directly rather than by clicking.
    ASSERT_TRUE(d->on_result());
    EXPECT_EQ(reloads, 1);
    // The edit receives the dialog's path as given, while the record holds its normalised form.
    EXPECT_STREQ(p->edits[1]->text.c_str(), d->result_path().c_str());
    EXPECT_STREQ(config->paths->syzygy_path.c_str(), path(d->result_path()).str().c_str());
    EXPECT_TRUE(config->paths->save_pending());
    close();
    config->paths->syzygy_changed.reset();
    // Under Windows the folder may still be watched for a moment: left for the system.
    std::filesystem::remove_all(dir, ec);
}

TEST_F(settings_fixture, sound_switches_the_player_at_once)
{
    // The null playback backend lets the player be switched without an audio device.
    sound = sound_player::create();
    sound->set_backend("null_playback");
    open();
    widget* p = show("General");
    checkbox* box = find_in<checkbox>(p, "Sound");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->state, 0);
    // Each click flips the stored flag and the player's enabled state together, without waiting
    // for a save.
    for (bool on : {true, false, true}) {
        const rect r = box->rect_to_window(box->box_rect());
        backend.mouse_move(win, (r.x0 + r.x1) / 2.0, win->height() - (r.y0 + r.y1) / 2.0);
        backend.mouse_button(win, 1, 1);
        backend.mouse_button(win, 1, 0);
        EXPECT_EQ(config->general->sound, on);
        EXPECT_EQ(sound->enabled(), on);
    }
    close();
    // The player must be ready before it is released.
    sound->wait_ready();
    sound_player::release(sound);
    sound = nullptr;
}

TEST_F(settings_fixture, render_and_crosstable_changes_notify_the_main_window)
{
    open();
    ui_render_settings* r = dynamic_cast<ui_render_settings*>(show("Rendering"));
    ASSERT_NE(r, nullptr);
    // Defaults before any change: the first subpixel row and a quality of 16.
    EXPECT_EQ(r->subpixel_choice->list->selected_row(), 0);
    EXPECT_EQ(r->quality_spin->value, 16);
    // Row 2 is subpixel_none; this change and the quality change each notify once.
    r->subpixel_choice->list->select(2);
    EXPECT_EQ(config->render->font_subpixel_aa, subpixel_none);
    r->quality_spin->set_value(2);
    EXPECT_EQ(notified[3], 2);

    ui_tournament_settings* t = dynamic_cast<ui_tournament_settings*>(show("Tournament"));
    ASSERT_NE(t, nullptr);
    // Each of the three crosstable choices notifies the tournament delegate once.
    t->type_choice->list->select(0);
    t->sort_choice->list->select(1);
    t->compact_choice->list->select(2);
    EXPECT_EQ(notified[2], 3);
    EXPECT_EQ(config->tournament->crosstable_sort_type, crosstable_sort_points);
    // on_change is called directly: the anomalies box notifies, while the save-crosstable box
    // leaves the count at 4.
    find_in<checkbox>(t, "Show anomalies in crosstable")->on_change();
    EXPECT_EQ(notified[2], 4);
    find_in<checkbox>(t, "Save tournament crosstable")->on_change();
    EXPECT_EQ(notified[2], 4);
    EXPECT_STREQ(t->sort_choice->list->row(1)->detail.c_str(), "points > winrate > S-B");
    // None of the other delegates fired.
    EXPECT_EQ(notified[0] + notified[1] + notified[4] + notified[5], 0);
}

TEST_F(settings_fixture, unfair_opening_group_is_stored_as_a_whole)
{
    tournament_config& t = *config->tournament;
    t.unfair_opening_threshold = 1500;  // above the spin box's range, as read from a file
    t.unfair_opening_movecount = 12;
    open();
    ui_tournament_settings* p = dynamic_cast<ui_tournament_settings*>(show("Tournament"));
    ASSERT_NE(p, nullptr);
    // The spin box shows the clamped 1000, while the record keeps 1500 and is not marked, so
    // opening alone rewrites nothing.
    EXPECT_EQ(p->unfair_threshold_spin->value, 1000);
    EXPECT_EQ(p->unfair_moves_spin->value, 12);
    EXPECT_EQ(p->unfair_box->state, 0);
    EXPECT_EQ(t.unfair_opening_threshold, 1500);
    EXPECT_FALSE(t.save_pending());

    // 14.7 stores as 14. The whole group is written from the controls, so the threshold becomes
    // the 1000 shown and the flag comes from the unchecked box.
    p->unfair_moves_spin->set_value(14.7);
    EXPECT_EQ(t.unfair_opening_movecount, 14);
    EXPECT_EQ(t.unfair_opening_threshold, 1000);  // the group goes in whole
    EXPECT_FALSE(t.unfair_opening);
    p->unfair_box->set_checked(true);
    // -5 is clamped to 0.
    p->unfair_threshold_spin->set_value(-5);
    EXPECT_EQ(t.unfair_opening_threshold, 0);
    EXPECT_TRUE(t.unfair_opening);
    EXPECT_EQ(t.unfair_opening_movecount, 14);
    EXPECT_TRUE(t.save_pending());
    // The group stores without the tournament notification.
    EXPECT_EQ(notified[2], 0);
    // The move count goes no lower than one: none would call every opening unfair.
    p->unfair_moves_spin->set_value(0);
    EXPECT_EQ(t.unfair_opening_movecount, 1);
}

TEST_F(settings_fixture, detect_fits_the_budgets_to_the_machine_and_keeps_memory_when_unknown)
{
    concurrency_config& c = *config->concurrency;
    tessel::scheduler sched(&c);
    // The scheduler is set before open() so the page receives it.
    scheduler = &sched;
    open();
    ui_concurrency* p = dynamic_cast<ui_concurrency*>(show("Concurrency"));
    ASSERT_NE(p, nullptr);
    struct {
        int32_t logical, cores;
        uint64_t memory_mb;
        int32_t want_cores, want_io, want_memory;
    } cases[] = {
        {16, 8, 32768, 8, 4, 24576},
        {4, 2, 1001, 1, 2, 751},  // 75 % rounded up
        {1, 1, 512, 1, 1, 384},
        {8, 4, 0, 4, 4, 384},  // no memory size: the budget in force stays
    };
    for (const auto& k : cases) {
        concurrency_hardware hw;
        hw.logical = k.logical;
        hw.cores = k.cores;
        // Megabytes are shifted into bytes.
        hw.memory_bytes = k.memory_mb << 20;
        // Reset so the check below shows each Detect marks the record.
        c.save_pending.store(0);
        p->detect_on(hw);
        EXPECT_EQ(c.core_budget.load(), k.want_cores) << k.logical;
        EXPECT_EQ(c.io_core_budget.load(), k.want_io) << k.logical;
        EXPECT_EQ(c.memory_budget.load(), k.want_memory) << k.logical;
        EXPECT_EQ(c.save_pending.load(), 1);
        // The scheduler's limits follow Detect at once.
        const budget limits = sched.limits();
        EXPECT_EQ(limits.cores, k.want_cores);
        EXPECT_EQ(limits.io_cores, k.want_io);
        EXPECT_EQ(limits.memory, k.want_memory);
        // The spin box shows the budget clamped to its maximum.
        EXPECT_EQ(p->core_spin->value, std::min<double>(k.want_cores, p->core_spin->max));
    }
    // A spin box change reaches the scheduler at once.
    p->memory_spin->set_value(300.4);
    // 300.4 is stored as 300.
    EXPECT_EQ(c.memory_budget.load(), 300);
    EXPECT_EQ(sched.limits().memory, 300);
    close();
    sched.shutdown();
    scheduler = nullptr;
}

TEST_F(settings_fixture, concurrency_ranges_follow_the_machine)
{
    concurrency_config& c = *config->concurrency;
    // 64 lies above either case's core maximum.
    c.core_budget.store(64);
    struct {
        int32_t logical;
        uint64_t memory_mb;
        double core_max, memory_max;
    } cases[] = {{16, 32768, 15, 32768}, {1, 0, 1, 1}};
    for (const auto& k : cases) {
        settings_page_context ctx;
        ctx.config = config;
        // The page is built without the dialog; its hardware is set before set_size, after which
        // the spin boxes exist.
        strong_ref<ui_concurrency> p = make_ref<ui_concurrency>(ctx);
        p->hardware.logical = k.logical;
        p->hardware.cores = k.logical;
        p->hardware.memory_bytes = k.memory_mb << 20;
        p->set_size(600, 400);
        ASSERT_NE(p->core_spin, nullptr);
        EXPECT_EQ(p->core_spin->min, 1);
        // 16 logical processors give a core maximum of 15 and one gives 1; an unknown memory size
        // gives a memory maximum of 1.
        EXPECT_EQ(p->core_spin->max, k.core_max);
        EXPECT_EQ(p->io_spin->max, k.core_max);
        EXPECT_EQ(p->memory_spin->max, k.memory_max);
        EXPECT_EQ(p->core_spin->value, k.core_max);  // 64 shown clamped
        EXPECT_EQ(c.core_budget.load(), 64);         // and kept
    }
}

TEST_F(settings_fixture, appearance_notifies_the_main_window_and_applies_board_colours)
{
    open();
    ui_appearance* a = dynamic_cast<ui_appearance*>(show("Appearance"));
    ASSERT_NE(a, nullptr);
    appearance_config& r = *config->appearance;
    for (const char* text : {"Players above board", "White engine above", "Show engine logos"})
        find_in<checkbox>(a, text)->on_change();
    control_of<spinbox>(a, "Max multipv arrows:")->set_value(300);
    // 300 is clamped to 256.
    EXPECT_EQ(r.multipv_arrows, 256);
    EXPECT_EQ(notified[0], 1);
    EXPECT_EQ(notified[1], 1);
    EXPECT_EQ(notified[4], 1);
    EXPECT_EQ(notified[5], 1);
    EXPECT_EQ(notified[2] + notified[3], 0);

    // "Analysis arrows" enables the secondary engines' box without touching its value.
    checkbox* arrows = find_in<checkbox>(a, "Analysis arrows");
    // The state is set, then on_change is called explicitly, since set_checked alone is not relied
    // on to notify.
    arrows->set_checked(false);
    arrows->on_change();
    EXPECT_FALSE(a->secondary_arrows_box->is_enabled());
    EXPECT_FALSE(r.board_arrows_other);
    arrows->set_checked(true);
    arrows->on_change();
    EXPECT_TRUE(a->secondary_arrows_box->is_enabled());

    control_of<spinbox>(a, "Max boards per row:")->set_value(1);
    // A value of 1 is stored as 2.
    EXPECT_EQ(r.boards_per_row, 2);

    // A board theme without a colour set gets one with the default colours.
    r.board = string("no such board");
    // An unknown board name gets an entry in board_themes with the default colours, and those
    // colours reach the theme.
    a->apply_board_colors();
    EXPECT_GE(r.board_themes.find(string("no such board")), 0);
    const board_colors defaults;
    theme* th = app.get_theme();
    ASSERT_NE(th, nullptr);
    EXPECT_EQ(th->get_color(text_ref::literal("board_light"), 0), defaults.light);
    EXPECT_EQ(th->get_color(text_ref::literal("board_dark"), 0), defaults.dark);
    EXPECT_EQ(th->get_color(text_ref::literal("board_highlight_dark"), 0), defaults.highlight_dark);
}

TEST_F(settings_fixture, appearance_scale_without_a_row_selects_none)
{
    config->appearance->ui_scale = 1.12f;
    open();
    ui_appearance* a = dynamic_cast<ui_appearance*>(show("Appearance"));
    ASSERT_NE(a, nullptr);
    // 1.12 matches no row, so none is selected and the stored scale is kept.
    EXPECT_EQ(a->scale_choice->list->selected_row(), -1);
    EXPECT_FLOAT_EQ(config->appearance->ui_scale, 1.12f);
    EXPECT_FALSE(a->language_choice->is_enabled());
    // Row 5 stores 1.25 and shows as "125%".
    a->scale_choice->list->select(5);
    EXPECT_FLOAT_EQ(config->appearance->ui_scale, 1.25f);
    EXPECT_STREQ(a->scale_choice->text.c_str(), "125%");
}
