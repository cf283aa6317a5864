// The set pages of the settings dialog on the null window backend: the two set-page
// patterns (Adjudication: choosing a set stores it, every control writes the whole set;
// Sprt: choosing a set loads it silently) each with a table of control kinds, then each
// page's own rules: the analysis lists and the engine-list refresh, the book page's
// enabling by extension and its file choice, the SPRT ranges and the Elo0/Elo1 line,
// and the time-control editor (info text, modes, minutes, period insert and remove).
#include "configuration/adjudication_config.h"
#include "configuration/analysis_config.h"
#include "configuration/appearance_config.h"
#include "configuration/book_config.h"
#include "configuration/config_set.h"
#include "configuration/engine_list.h"
#include "configuration/recent_config.h"
#include "configuration/sprt_config.h"
#include "configuration/time_control_config.h"
#include "dialogs/settings_adjudication_page.h"
#include "dialogs/settings_analysis_page.h"
#include "dialogs/settings_book_page.h"
#include "dialogs/settings_dialog.h"
#include "dialogs/settings_sprt_page.h"
#include "dialogs/settings_time_control_page.h"
#include "dialogs/tests/dialog_fixture.h"
#include "framework/io/file_system.h"
#include "framework/io/path.h"
#include "framework/ui/button.h"
#include "framework/ui/checkbox.h"
#include "framework/ui/file_dialog.h"
#include "framework/ui/label.h"
#include "framework/ui/listbox.h"
#include "framework/ui/spinbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace {

class set_pages : public dialog_fixture {
protected:
    ~set_pages() override
    {
        close();
        // Nothing is written from a test.
        // Building the dialog builds every page, and the Appearance page marks its record.
        config_record* records[] = {config->adjudication, config->analysis, config->book,
                                    config->sprt,         config->time_control, config->recent,
                                    config->engines,      config->appearance};
        for (config_record* r : records)
            r->save_countdown = 0;
        config->book->on_changed.reset();
    }

    void open(const char* page_name)
    {
        config->recent->last_settings_page = string(page_name);
        ui_settings_params p;
        p.config = config;
        dialog = make_ref<ui_settings>(p);
        win = open_main_window(dialog.get(), true);
        shown = dialog->page(page_name);
        ASSERT_NE(shown, nullptr);
        ASSERT_TRUE(shown->is_visible());
    }
    template <class T>
    T* page()
    {
        return dynamic_cast<T*>(shown);
    }

    void close()
    {
        dialog.reset();
        close_windows(2);
        win = nullptr;
    }

    void clean(config_record* r) { r->save_countdown = 0; }

    strong_ref<ui_settings> dialog;
    window* win = nullptr;
    widget* shown = nullptr;
};

// Distinct values per set, so that a write into the wrong set shows.
adjudication_set marked_adjudication(int32_t k)
{
    adjudication_set s;
    s.name = string::format("set %d", k);
    s.draw_enabled = k % 2 == 1;
    s.draw_move_number = 30 + k;
    s.draw_move_count = 10 + k;
    s.draw_threshold_cp = 5 + k;
    s.resign_enabled = k % 2 == 0;
    s.resign_move_count = 3 + k;
    s.resign_threshold_cp = 600 + k;
    s.resign_both = k % 3 == 0;
    s.tb_enabled = k % 2 == 1;
    s.tb_max_men = 3 + k % 5;
    s.movecount_enabled = k % 2 == 0;
    s.movecount = 150 + k;
    s.movecount_threshold_cp = 20 + k;
    return s;
}

bool same(const adjudication_set& a, const adjudication_set& b)
{
    return a.name.equals(b.name) && a.draw_enabled == b.draw_enabled && a.draw_move_number == b.draw_move_number &&
           a.draw_move_count == b.draw_move_count && a.draw_threshold_cp == b.draw_threshold_cp &&
           a.resign_enabled == b.resign_enabled && a.resign_move_count == b.resign_move_count &&
           a.resign_threshold_cp == b.resign_threshold_cp && a.resign_both == b.resign_both &&
           a.tb_enabled == b.tb_enabled && a.tb_max_men == b.tb_max_men && a.movecount_enabled == b.movecount_enabled &&
           a.movecount == b.movecount && a.movecount_threshold_cp == b.movecount_threshold_cp;
}

}  // namespace

// Choosing a set stores it; any control writes all fourteen values of the shown set and
// no other set.
TEST_F(set_pages, adjudication_pattern_writes_the_whole_shown_set_from_every_control_kind)
{
    adjudication_config& rec = *config->adjudication;
    for (int32_t k = 0; k < adjudication_config::set_count; ++k)
        rec.sets[k] = marked_adjudication(k);
    rec.active_set = 3;
    rec.sets[2].tb_max_men = 9;
    open("Adjudication");
    ui_adjudication_settings* p = page<ui_adjudication_settings>();
    ASSERT_NE(p, nullptr);
    // Opened on the active set, nothing written.
    EXPECT_EQ(p->selected, 3);
    EXPECT_EQ(p->set_buttons.pressed(), 3);
    EXPECT_STREQ(p->name_edit->text.c_str(), "set 3");
    EXPECT_FALSE(rec.save_pending());

    // The button of set 7: shown, active, stored back as shown.
    p->set_buttons.buttons.data[7]->click();
    EXPECT_EQ(rec.active_set, 7);
    EXPECT_EQ(p->set_buttons.pressed(), 7);
    EXPECT_STREQ(p->name_edit->text.c_str(), "set 7");
    EXPECT_EQ(p->movecount_spin->value, 157);
    EXPECT_TRUE(same(rec.sets[7], marked_adjudication(7)));
    EXPECT_TRUE(rec.save_pending());
    // The resign move count goes no lower than one.
    p->resign_move_count_spin->set_value(0);
    EXPECT_EQ(rec.sets[7].resign_move_count, 1);
    rec.sets[7] = marked_adjudication(7);
    p->load();

    // What each set should hold: only the set shown at a change may differ.
    adjudication_set want[adjudication_config::set_count];
    for (int32_t k = 0; k < adjudication_config::set_count; ++k)
        want[k] = rec.sets[k];
    struct {
        const char* kind;
        int32_t set;
    } cases[] = {{"check", 4}, {"spin", 5}, {"name", 6}, {"max men", 2}};
    for (const auto& c : cases) {
        const std::string kind = c.kind;
        rec.active_set = c.set;
        rec.sets[2].tb_max_men = 9;
        // Shown as the page would open on it: the set and the active index put back.
        p->selected = c.set;
        p->load();
        clean(&rec);
        adjudication_set expected = rec.sets[c.set];
        if (kind == "check") {
            p->resign_both_check->set_checked(!expected.resign_both);
            p->resign_both_check->on_change();
            expected.resign_both = !expected.resign_both;
        } else if (kind == "spin") {
            type_and_enter(p->draw_threshold_spin, "12.5");
            expected.draw_threshold_cp = 12;  // whole-number spin boxes truncate
        } else if (kind == "name") {
            p->name_edit->set_focus();
            p->name_edit->select_all();
            p->name_edit->delete_selection();
            expected.name = string();
        } else {
            // A stored 9 shows 7 and stays 9 until a change writes the set.
            EXPECT_EQ(p->tb_max_men_spin->value, 7);
            EXPECT_EQ(rec.sets[2].tb_max_men, 9);
            p->tb_max_men_spin->set_value(4);
            expected.tb_max_men = 4;
        }
        EXPECT_TRUE(same(rec.sets[c.set], expected)) << kind;
        want[c.set] = expected;
        EXPECT_EQ(rec.active_set, c.set) << kind;
        EXPECT_TRUE(rec.save_pending()) << kind;
        for (int32_t k = 0; k < adjudication_config::set_count; ++k) {
            if (k == 2)
                continue;
            EXPECT_TRUE(same(rec.sets[k], want[k])) << kind << " touched set " << k;
        }
    }
    // Out of range typed values clamp.
    p->tb_max_men_spin->set_value(2);
    EXPECT_EQ(rec.sets[2].tb_max_men, 3);
    type_and_enter(p->movecount_spin, "5000");
    EXPECT_EQ(rec.sets[2].movecount, 1000);
}

TEST_F(set_pages, a_damaged_active_index_is_neither_shown_nor_written)
{
    config->adjudication->active_set = 42;
    config->sprt->active_set = -3;
    config->time_control->active_set = 20;
    open("Adjudication");
    EXPECT_EQ(page<ui_adjudication_settings>()->selected, 0);
    EXPECT_EQ(config->adjudication->active_set, 42);
    page<ui_adjudication_settings>()->tb_check->on_change();
    EXPECT_EQ(config->adjudication->active_set, 0);
    auto* s = dynamic_cast<ui_sprt_settings*>(dialog->page("Sprt"));
    auto* t = dynamic_cast<ui_tc_settings*>(dialog->page("Time control"));
    s->build();
    t->build();
    EXPECT_EQ(s->active, 0);
    EXPECT_EQ(t->active, 0);
    EXPECT_EQ(config->sprt->active_set, -3);
}

// Choosing a set loads it without storing into it; every change stores the name and all
// four numbers of the shown set.
TEST_F(set_pages, sprt_pattern_loads_silently_and_stores_every_value_on_each_change)
{
    sprt_config& rec = *config->sprt;
    open("Sprt");
    ui_sprt_settings* p = page<ui_sprt_settings>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->set_buttons.pressed(), 0);
    EXPECT_STREQ(p->name_edit->text.c_str(), "");
    EXPECT_EQ(p->elo0_spin->value, 0);
    EXPECT_EQ(p->elo1_spin->value, 5);
    EXPECT_EQ(p->alpha_spin->value, 0.05);
    EXPECT_EQ(p->beta_spin->value, 0.05);
    EXPECT_FALSE(p->warning->is_visible());
    EXPECT_FALSE(rec.save_pending());

    // Set 3 holds values outside the ranges: shown clamped, kept until stored.
    rec.sets[3].name = string("three");
    rec.sets[3].elo0 = 2;
    rec.sets[3].elo1 = -4000;
    rec.sets[3].alpha = 0.7;
    rec.sets[3].beta = -1;
    p->set_buttons.buttons.data[3]->click();
    EXPECT_EQ(p->set_buttons.pressed(), 3);
    EXPECT_EQ(rec.active_set, 3);
    EXPECT_TRUE(rec.save_pending());
    EXPECT_EQ(p->elo1_spin->value, -1000);
    EXPECT_EQ(p->alpha_spin->value, 0.499);
    EXPECT_EQ(p->beta_spin->value, 0.001);
    EXPECT_EQ(rec.sets[3].elo1, -4000);
    EXPECT_EQ(rec.sets[3].alpha, 0.7);
    EXPECT_EQ(rec.sets[3].beta, -1);
    EXPECT_STREQ(p->name_edit->text.c_str(), "three");
    EXPECT_TRUE(p->warning->is_visible());

    struct {
        const char* control;
        const char* typed;
        double elo0, elo1, alpha, beta;
        bool warned;
    } cases[] = {
        // A committed name stores the four numbers shown with it.
        {"name", "new name", 2, -1000, 0.499, 0.001, true},
        {"elo1", "2000", 2, 1000, 0.499, 0.001, false},
        {"alpha", "-1500", 2, 1000, 0.001, 0.001, false},
        {"alpha", "0.3", 2, 1000, 0.3, 0.001, false},
        {"alpha", "0", 2, 1000, 0.001, 0.001, false},
        {"beta", "1", 2, 1000, 0.001, 0.499, false},
        {"beta", "0.1", 2, 1000, 0.001, 0.1, false},
        {"elo0", "1000", 1000, 1000, 0.001, 0.1, true},
        {"elo0", "-5.5", -5.5, 1000, 0.001, 0.1, false},
    };
    for (const auto& c : cases) {
        clean(&rec);
        const std::string which = c.control;
        edit* e = which == "name" ? p->name_edit
                  : which == "elo0" ? p->elo0_spin
                  : which == "elo1" ? p->elo1_spin
                  : which == "alpha" ? static_cast<edit*>(p->alpha_spin)
                                     : p->beta_spin;
        type_and_enter(e, c.typed);
        const sprt_set& s = rec.sets[3];
        EXPECT_STREQ(s.name.c_str(), "new name") << which;
        EXPECT_EQ(s.elo0, c.elo0) << which << " " << c.typed;
        EXPECT_EQ(s.elo1, c.elo1) << which << " " << c.typed;
        EXPECT_EQ(s.alpha, c.alpha) << which << " " << c.typed;
        EXPECT_EQ(s.beta, c.beta) << which << " " << c.typed;
        EXPECT_EQ(p->warning->is_visible(), c.warned) << which << " " << c.typed;
        EXPECT_TRUE(rec.save_pending()) << which;
    }
    // Set 0 never changed.
    EXPECT_EQ(rec.sets[0].elo1, 5);
    EXPECT_TRUE(rec.sets[0].name.is_empty());
}

TEST_F(set_pages, analysis_sets_are_composed_from_the_installed_engines)
{
    engine_list& engines = *config->engines;
    for (const char* name : {"Zeta", "alpha", "Beta", "gamma one"}) {
        engine_entry e;
        e.name = string(name);
        engines.add(e);
    }
    analysis_config& rec = *config->analysis;
    rec.sets[9].push(string("Gone"));
    open("Analysis");
    ui_analysis_settings* p = page<ui_analysis_settings>();
    ASSERT_NE(p, nullptr);
    auto texts = [](listbox* l) {
        std::string out;
        for (int32_t i = 0; i < l->get_row_count(); ++i)
            out += std::string(i ? "," : "") + l->row(i)->text.c_str();
        return out;
    };
    auto set_text = [&](int32_t k) {
        std::string out;
        for (int32_t i = 0; i < rec.sets[k].count; ++i)
            out += std::string(i ? "," : "") + rec.sets[k].data[i].c_str();
        return out;
    };
    EXPECT_EQ(texts(p->installed_list), "alpha,Beta,gamma one,Zeta");
    EXPECT_EQ(texts(p->selected_list), "");

    // Set 9 in the lower row: shown with its engine that is no longer installed.
    p->set_buttons.buttons.data[9]->click();
    EXPECT_EQ(rec.active_set, 9);
    EXPECT_TRUE(rec.save_pending());
    EXPECT_EQ(texts(p->selected_list), "Gone");

    clean(&rec);
    p->installed_list->on_double_click(3);  // Zeta
    p->installed_list->on_double_click(0);  // alpha
    p->installed_list->on_double_click(3);  // Zeta again: not twice, stored again
    p->installed_list->on_double_click(17);  // no such row
    EXPECT_EQ(set_text(9), "Gone,Zeta,alpha");
    EXPECT_TRUE(rec.save_pending());

    struct {
        int32_t select;  // -1: none
        int32_t delta;
        const char* order;
    } moves[] = {{2, -1, "Gone,alpha,Zeta"}, {1, -1, "alpha,Gone,Zeta"}, {0, -1, "alpha,Gone,Zeta"},
                 {-1, 1, "alpha,Gone,Zeta"}, {1, 1, "alpha,Zeta,Gone"}, {2, 1, "alpha,Zeta,Gone"}};
    for (const auto& m : moves) {
        clean(&rec);
        if (m.select >= 0)
            p->selected_list->select(m.select);
        else
            p->selected_list->unselect_all();
        (m.delta < 0 ? p->up_button : p->down_button)->click();
        EXPECT_EQ(set_text(9), m.order) << m.select << " " << m.delta;
        EXPECT_TRUE(rec.save_pending());
    }
    for (int32_t i = 0; i < 3; ++i)
        p->selected_list->on_double_click(0);
    EXPECT_EQ(set_text(9), "");
    EXPECT_EQ(rec.active_set, 9);

    // An engine added and one renamed on the Engines page: the list follows, filtered.
    p->filter_edit->set_text(text_ref::literal("A"));
    p->filter_edit->on_change();
    EXPECT_EQ(p->installed_list->listed_count(), 4);  // alpha, Beta, gamma one, Zeta
    engine_entry e;
    e.name = string("Kappa");
    engines.add(e);
    engines.entries.data[0].name = string("Rook");  // was Zeta
    engines.rebuild_index();
    dialog->engine_list_changed();
    EXPECT_EQ(texts(p->installed_list), "alpha,Beta,gamma one,Kappa,Rook");
    EXPECT_STREQ(p->installed_list->filter.c_str(), "A");
    EXPECT_EQ(p->installed_list->listed_count(), 4);  // all but Rook
}

TEST_F(set_pages, book_controls_follow_the_file_extension_and_notify)
{
    book_config& rec = *config->book;
    int notices = 0;
    rec.on_changed = delegate<void()>([&notices] { ++notices; });
    rec.sets[0].filename = string("openings.bin");
    rec.sets[0].randomness = 40;
    open("Book");
    ui_book_settings* p = page<ui_book_settings>();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->randomness_spin->is_enabled());
    EXPECT_FALSE(p->sequential_check->is_enabled());
    EXPECT_FALSE(rec.save_pending());
    EXPECT_EQ(notices, 0);

    struct {
        const char* file;
        bool bin;
    } cases[] = {{"a.bin", true},  {"b.BIN", true},    {"c.Bin", true}, {"d/e.pgn", false},
                 {"f.epd", false}, {"bin", false},     {"", false},     {"g.bin.pgn", false}};
    for (const auto& c : cases) {
        clean(&rec);
        const int before = notices;
        p->file_edit->set_text(text_ref::from_chars(c.file, -1));
        p->file_edit->on_change();
        EXPECT_EQ(p->randomness_spin->is_enabled(), c.bin) << c.file;
        EXPECT_EQ(p->sequential_check->is_enabled(), !c.bin) << c.file;
        EXPECT_TRUE(p->max_plies_spin->is_enabled());
        EXPECT_STREQ(rec.sets[0].filename.c_str(), c.file);
        EXPECT_EQ(notices, before + 1);
        EXPECT_TRUE(rec.save_pending());
    }
    // "Sequential" stores without the notice.
    int before = notices;
    p->sequential_check->set_checked(true);
    p->sequential_check->on_change();
    EXPECT_TRUE(rec.sets[0].sequential);
    EXPECT_EQ(notices, before);

    // Set 12, empty: chosen, active, notified.
    p->set_buttons.buttons.data[12]->click();
    EXPECT_EQ(rec.active_set, 12);
    EXPECT_STREQ(p->file_edit->text.c_str(), "");
    EXPECT_EQ(notices, before + 1);
    // Randomness 0 shows "Off", plies 0 "All".
    EXPECT_STREQ(p->randomness_spin->text.c_str(), "Off");
    EXPECT_STREQ(p->max_plies_spin->text.c_str(), "All");
    p->set_buttons.buttons.data[0]->click();

    // A PGN chosen through "..." after a book with randomness 40: stored relative to the
    // current folder, randomness 0.
    p->file_edit->set_text(text_ref::literal("openings.bin"));
    p->file_edit->on_change();
    p->randomness_spin->set_value(40);
    EXPECT_EQ(rec.sets[0].randomness, 40);
    const size_t windows = app.windows_snapshot().count;
    p->browse_button->click();
    app.frame(0.01f);
    array<strong_ref<window>> all = app.windows_snapshot();
    ASSERT_EQ(size_t(all.count), windows + 1);
    file_dialog* d = find_first<file_dialog>(all.data[all.count - 1].get());
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->name_line, nullptr);
    d->name_line->set_text(text_ref::literal("lines.pgn"));
    before = notices;
    ASSERT_TRUE(d->on_result());
    EXPECT_STREQ(p->file_edit->text.c_str(), "lines.pgn");
    EXPECT_STREQ(rec.sets[0].filename.c_str(), "lines.pgn");
    EXPECT_EQ(rec.sets[0].randomness, 0);
    EXPECT_FALSE(p->randomness_spin->is_enabled());
    EXPECT_GT(notices, before);

    // A file in a sibling folder: the relative form is shorter.
    path sibling(get_current_directory());
    sibling = sibling.parent();
    sibling.append_cstr("books/x.pgn");
    p->choose_file(sibling.str());
    EXPECT_STREQ(p->file_edit->text.c_str(), "../books/x.pgn");
    EXPECT_STREQ(rec.sets[0].filename.c_str(), "../books/x.pgn");
    // A path elsewhere that is not shorter relative keeps its full form.
    path far(get_current_directory());
    far.append_cstr("../../../../../../../../x.pgn");
    p->choose_file(far.str());
    EXPECT_STREQ(p->file_edit->text.c_str(), far.c_str());
}

namespace {

time_control_period period(int32_t moves, double base, double inc)
{
    time_control_period p;
    p.moves = moves;
    p.base = base;
    p.increment = inc;
    return p;
}

// Widget k of period row i (label, moves, label, base, min, label, inc, +, -).
template <class T>
T* period_part(ui_tc_settings* p, int32_t i, int32_t k)
{
    widget* row = p->period_box->child(2 + i);
    return row ? dynamic_cast<T*>(row->child(k)) : nullptr;
}

int32_t period_rows(ui_tc_settings* p) { return p->period_box->child_count() - 3; }

}  // namespace

TEST_F(set_pages, time_control_info_text_follows_the_set)
{
    time_control_config& rec = *config->time_control;
    rec.sets[1].periods.resize(0);
    rec.sets[1].periods.push(period(40, 7200, 0));
    rec.sets[1].periods.push(period(0, 1800, 30));
    rec.sets[2].mode = time_control_fixed_time;
    rec.sets[2].fixed_time = 0.5;
    rec.sets[3].mode = time_control_infinite;
    rec.sets[3].depth = 20;
    rec.sets[4].nodes = 1000000;
    rec.sets[5].nodes = 1000000000000LL;  // beyond the spin box
    open("Time control");
    ui_tc_settings* p = page<ui_tc_settings>();
    ASSERT_NE(p, nullptr);
    // The default set; opening stored nothing.
    EXPECT_STREQ(p->info_label->text.c_str(), "120+1");
    EXPECT_FALSE(rec.save_pending());
    ASSERT_EQ(period_rows(p), 1);
    EXPECT_STREQ(period_part<spinbox>(p, 0, 1)->text.c_str(), "All");
    EXPECT_STREQ(period_part<spinbox>(p, 0, 3)->text.c_str(), "120 s");
    EXPECT_STREQ(period_part<spinbox>(p, 0, 6)->text.c_str(), "1 s");
    EXPECT_FALSE(p->fixed_time_spin->is_enabled());
    EXPECT_STREQ(p->node_spin->text.c_str(), "Off");
    EXPECT_STREQ(p->depth_spin->text.c_str(), "Off");
    EXPECT_STREQ(p->margin_spin->text.c_str(), "50 ms");

    const char* expected[] = {"120+1", "40/7200, 1800+30", "0.5/move", "infinite, depth 20",
                              "120+1, 1000000 nodes", "120+1, 1000000000000 nodes"};
    for (int32_t k = 0; k < 6; ++k) {
        clean(&rec);
        p->set_buttons.buttons.data[k]->click();
        EXPECT_STREQ(p->info_label->text.c_str(), expected[k]) << k;
        EXPECT_EQ(rec.active_set, k);
        EXPECT_TRUE(rec.save_pending());
        EXPECT_EQ(p->period_box->is_visible(), rec.sets[k].mode == time_control_tournament) << k;
    }
    // Set 5's node limit stays until the set is edited; then the clamped value is stored.
    EXPECT_EQ(rec.sets[5].nodes, 1000000000000LL);
    type_and_enter(p->margin_spin, "75");
    EXPECT_DOUBLE_EQ(rec.sets[5].margin, 0.075);
    EXPECT_EQ(rec.sets[5].nodes, 1000000000);
    // Only set 5 changed.
    EXPECT_DOUBLE_EQ(rec.sets[4].margin, 0.05);
}

TEST_F(set_pages, time_control_modes_enable_their_fields)
{
    time_control_config& rec = *config->time_control;
    open("Time control");
    ui_tc_settings* p = page<ui_tc_settings>();
    ASSERT_NE(p, nullptr);
    struct {
        int32_t mode;
        bool margin, fixed, periods;
        const char* info;
    } cases[] = {{1, true, true, false, "1/move"},
                 {2, false, false, false, "infinite"},
                 {0, true, false, true, "120+1"}};
    for (const auto& c : cases) {
        clean(&rec);
        p->mode_buttons[c.mode]->click();
        EXPECT_EQ(rec.sets[0].mode, c.mode);
        for (int32_t m = 0; m < 3; ++m)
            EXPECT_EQ(p->mode_buttons[m]->checked != 0, m == c.mode);
        EXPECT_EQ(p->margin_spin->is_enabled(), c.margin) << c.mode;
        EXPECT_EQ(p->fixed_time_spin->is_enabled(), c.fixed) << c.mode;
        EXPECT_EQ(p->period_box->is_visible(), c.periods) << c.mode;
        EXPECT_TRUE(p->node_spin->is_enabled());
        EXPECT_TRUE(p->depth_spin->is_enabled());
        EXPECT_STREQ(p->info_label->text.c_str(), c.info) << c.mode;
        EXPECT_TRUE(rec.save_pending());
    }
}

TEST_F(set_pages, time_control_base_in_minutes_keeps_seconds_in_the_record)
{
    time_control_config& rec = *config->time_control;
    rec.sets[0].periods.push(period(40, 300, 2));
    rec.sets[0].periods[1].gui_base_minutes = true;
    open("Time control");
    ui_tc_settings* p = page<ui_tc_settings>();
    ASSERT_NE(p, nullptr);
    // A period stored in minutes opens in minutes, without a write.
    EXPECT_STREQ(period_part<spinbox>(p, 1, 3)->text.c_str(), "5 m");
    EXPECT_TRUE(period_part<button>(p, 1, 4)->checked);
    EXPECT_FALSE(rec.save_pending());

    spinbox* base = period_part<spinbox>(p, 0, 3);
    button* minutes = period_part<button>(p, 0, 4);
    minutes->click();
    EXPECT_STREQ(base->text.c_str(), "2 m");
    EXPECT_TRUE(rec.sets[0].periods[0].gui_base_minutes);
    type_and_enter(base, "3");
    EXPECT_DOUBLE_EQ(rec.sets[0].periods[0].base, 180);
    EXPECT_STREQ(p->info_label->text.c_str(), "180+1, 40/300+2");
    minutes->click();
    EXPECT_STREQ(base->text.c_str(), "180 s");
    EXPECT_FALSE(rec.sets[0].periods[0].gui_base_minutes);
    EXPECT_DOUBLE_EQ(rec.sets[0].periods[0].base, 180);
    type_and_enter(period_part<spinbox>(p, 0, 1), "25.7");
    type_and_enter(period_part<spinbox>(p, 0, 6), "2.5");
    EXPECT_EQ(rec.sets[0].periods[0].moves, 25);
    EXPECT_DOUBLE_EQ(rec.sets[0].periods[0].increment, 2.5);
    EXPECT_STREQ(p->info_label->text.c_str(), "25/180+2.5, 40/300+2");
}

TEST_F(set_pages, time_control_periods_insert_and_remove_between_one_and_four)
{
    time_control_config& rec = *config->time_control;
    rec.sets[0].periods[0] = period(40, 7200, 0);
    rec.sets[0].periods.push(period(0, 1800, 30));
    open("Time control");
    ui_tc_settings* p = page<ui_tc_settings>();
    ASSERT_NE(p, nullptr);
    auto info = [&] { return std::string(p->info_label->text.c_str()); };
    ASSERT_EQ(period_rows(p), 2);
    EXPECT_FALSE(period_part<button>(p, 0, 8)->is_enabled());  // the first row's "-"
    EXPECT_TRUE(period_part<button>(p, 1, 8)->is_enabled());

    // "+" on the first of two periods inserts the default before it.
    period_part<button>(p, 0, 7)->click();
    EXPECT_EQ(info(), "120+1, 40/7200, 1800+30");
    EXPECT_TRUE(rec.save_pending());
    EXPECT_EQ(period_rows(p), 2);  // rebuilt by the queue, not under the click
    app.frame(0.01f);
    ASSERT_EQ(period_rows(p), 3);
    period_part<button>(p, 2, 7)->click();
    app.frame(0.01f);
    ASSERT_EQ(period_rows(p), 4);
    EXPECT_EQ(info(), "120+1, 40/7200, 120+1, 1800+30");
    EXPECT_FALSE(period_part<button>(p, 3, 7)->is_enabled());  // the fourth row's "+"
    // Full: "+" still inserts and drops the last period.
    period_part<button>(p, 1, 7)->click();
    app.frame(0.01f);
    ASSERT_EQ(period_rows(p), 4);
    EXPECT_EQ(info(), "120+1, 120+1, 40/7200, 120+1");
    // "-" removes; the first row cannot.
    period_part<button>(p, 0, 8)->on_click();
    period_part<button>(p, 3, 8)->click();
    // A row of a removed period does nothing before the rebuild.
    period_part<button>(p, 3, 8)->click();
    type_and_enter(period_part<spinbox>(p, 3, 1), "7");
    app.frame(0.01f);
    ASSERT_EQ(period_rows(p), 3);
    period_part<button>(p, 1, 8)->click();
    app.frame(0.01f);
    EXPECT_EQ(info(), "120+1, 40/7200");
    EXPECT_EQ(rec.sets[0].periods.count, 2);
}

// Text typed but not committed when another set is chosen with the mouse is committed
// into its own set as the field loses the focus, never into the newly shown one.
TEST_F(set_pages, uncommitted_typing_stays_with_its_set)
{
    time_control_config& tc = *config->time_control;
    tc.sets[1].periods[0] = period(30, 600, 5);
    open("Time control");
    ui_tc_settings* p = page<ui_tc_settings>();
    ASSERT_NE(p, nullptr);
    auto click = [&](widget* w) {
        const rect r = w->rect_to_window(rect{0, 0, w->width(), w->height()});
        backend.mouse_move(win, (r.x0 + r.x1) / 2.0, win->height() - (r.y0 + r.y1) / 2.0);
        backend.mouse_button(win, 1, 1);
        backend.mouse_button(win, 1, 0);
        app.frame(0.01f);
    };
    struct {
        const char* field;
    } cases[] = {{"moves"}, {"margin"}, {"name"}};
    for (const auto& c : cases) {
        const std::string field = c.field;
        click(p->set_buttons.buttons.data[0]);
        edit* e = field == "moves" ? static_cast<edit*>(period_part<spinbox>(p, 0, 1))
                  : field == "margin" ? p->margin_spin
                                      : p->name_edit;
        e->set_focus();
        e->select_all();
        e->delete_selection();
        for (const char* ch = "7"; *ch; ++ch)
            backend.character(uint8_t(*ch));
        click(p->set_buttons.buttons.data[1]);
        app.frame(0.01f);
        EXPECT_EQ(tc.sets[1].periods[0].moves, 30) << field;
        EXPECT_DOUBLE_EQ(tc.sets[1].margin, 0.05) << field;
        EXPECT_TRUE(tc.sets[1].name.is_empty()) << field;
        EXPECT_EQ(p->active, 1);
    }
    // Leaving each field committed it into the set it was typed for.
    EXPECT_EQ(tc.sets[0].periods[0].moves, 7);
    EXPECT_DOUBLE_EQ(tc.sets[0].margin, 0.007);
    EXPECT_STREQ(tc.sets[0].name.c_str(), "7");
}
