// The edit tournament dialog on the null window backend over a tournament played to
// its end without engines: removing a middle player keeps the games among the others,
// the removal limits, Replace, cycles drawn bold, the SPRT set gate, and Cancel.
#include "chess/result_reason.h"
#include "chess/tables.h"
#include "configuration/new_game_settings.h"
#include "configuration/recent_config.h"
#include "configuration/sprt_config.h"
#include "dialogs/tests/dialog_fixture.h"
#include "dialogs/ui_edit_tournament.h"
#include "framework/ui/button.h"
#include "framework/ui/combobox.h"
#include "framework/ui/label.h"
#include "framework/ui/listbox.h"
#include "framework/ui/spinbox.h"
#include "games/tournament.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary folder named after the test and five engines, a to e, that all
// share one command file. User messages are kept in `messages` so a test can read the warnings the
// dialog raises.
class edit_tournament_fixture : public dialog_fixture {
protected:
    edit_tournament_fixture()
    {
        // The tables are set up before make() finishes games through the tournament.
        init_chess_tables();
        // The folder name includes the test's name, so different tests never share a folder, and
        // remove_all first clears anything left from an earlier run.
        folder = fs::temp_directory_path() /
                 ("orvane_edittour_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        // make() finishes every game by hand, so this file only has to exist for the engine
        // entries to point at.
        const std::string engine_file = (folder / "engine.exe").generic_string();
        std::ofstream(engine_file) << "x";
        for (const char* name : {"a", "b", "c", "d", "e"})
            add_engine(name, 0, protocol_uci, engine_file.c_str());
        keep_user_messages();
    }
    // The dialog is released before the windows close. Clearing the tournament's dirty flag and
    // both save countdowns keeps the teardown from leaving a save pending.
    ~edit_tournament_fixture() override
    {
        dialog.reset();
        close_windows();
        if (tour)
            tour->dirty = false;
        tour.reset();
        config->recent->save_countdown = 0;
        config->engines->save_countdown = 0;
        // The error_code overload reports a failed cleanup in ec instead of throwing from the
        // destructor.
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // A tournament of the given type, every game played (white wins).
    void make(uint8_t type, std::initializer_list<const char*> names, int32_t seeds = 1, bool play = true)
    {
        // Cycles are fixed at 2, so a round robin of n players has n(n-1) games: four players give
        // 12 and three give 6. The tournament file lives in the per-test folder.
        tournament_create_args a;
        a.settings.type = type;
        a.settings.cycles = 2;
        a.settings.seeds = seeds;
        for (const char* n : names)
            a.participants.push(string(n));
        a.tour_file = string((folder / "t").generic_string().c_str());
        a.config = config;
        tour = tournament::create(a, nullptr);
        ASSERT_TRUE(tour);
        int32_t game = -1;
        new_game_settings s;
        opening_line line;
        // Each pairing is first peeked, which fills its game index, and then taken, before it is
        // recorded as a white win. With play false, as in the SPRT test, the tournament is left
        // unplayed.
        while (play && tour->peek_next_pairing(game, s, line)) {
            tour->take_pairing();
            const pairing& p = tour->pairings.pairings[game];
            tour->game_finished(game, p.white, p.black, result_white_wins, reason_white_mates, string("1-0\n"),
                                string(), 10);
        }
    }

    void open()
    {
        // The dialog edits the live tournament. Counting on_applied lets a test tell an applied Ok
        // apart from a Cancel.
        dialog = make_ref<ui_edit_tournament>(config, tour.get());
        dialog->on_applied = delegate<void()>([this] { ++applied; });
        win = open_main_window(dialog.get(), true, 960);
    }

    // The players list's texts in row order. The expectations compare against this order.
    std::vector<std::string> rows()
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < dialog->lists.players->get_row_count(); ++i)
            out.push_back(dialog->lists.players->row(i)->text.c_str());
        return out;
    }

    void select_installed(const char* name)
    {
        dialog->lists.installed->select(dialog->lists.installed->find_row(text_ref::from_chars(name, -1)));
    }

    // Bold means a style override that sets font 1. A widget with no override, or with no font in
    // it, counts as not bold.
    bool bold(widget* w)
    {
        const widget_override_info* s = w->get_style_override();
        return s && s->has_font && s->font == 1;
    }

    fs::path folder;
    strong_ref<tournament> tour;
    strong_ref<ui_edit_tournament> dialog;
    window* win = nullptr;
    int applied = 0;
};

// Four players over two cycles give 12 games in 6 rounds. Dropping b leaves the 6 games among a, c
// and d, still in 6 rounds, and all of them stay finished.
TEST_F(edit_tournament_fixture, removing_a_middle_player_keeps_the_other_games)
{
    make(tournament_round_robin, {"a", "b", "c", "d"});
    ASSERT_TRUE(tour->is_finished());
    open();
    EXPECT_STREQ(dialog->preview_label->text.c_str(), "(12 games, 6 rounds)");
    // A double click on row 1 removes b.
    dialog->lists.players->on_double_click(1);
    EXPECT_EQ(rows(), (std::vector<std::string>{"a", "c", "d"}));
    EXPECT_STREQ(dialog->preview_label->text.c_str(), "(6 games, 6 rounds)");
    // The bold players label marks the participant list as changed.
    EXPECT_TRUE(bold(dialog->lists.players_label));
    dialog->ok_button->click();
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(tour->participants.count, 3);
    EXPECT_EQ(tour->finished_count, 6);
    // No game has to be replayed, because every kept game lies between players who remain.
    EXPECT_EQ(tour->replay_queue.count, 0);
    EXPECT_TRUE(tour->is_finished());
    for (int32_t g = 0; g < 6; ++g) {
        finished_game f;
        ASSERT_TRUE(tour->finished_game_info(g, f));
        EXPECT_EQ(f.result_code, result_white_wins);
    }
}

// Three players give 6 games. Removing a leaves b and c, and a second removal is refused with one
// message.
TEST_F(edit_tournament_fixture, removal_limits_and_additions)
{
    make(tournament_round_robin, {"a", "b", "c"});
    open();
    dialog->lists.players->on_double_click(0);
    EXPECT_EQ(rows(), (std::vector<std::string>{"b", "c"}));
    dialog->lists.players->on_double_click(0);
    EXPECT_EQ(rows(), (std::vector<std::string>{"b", "c"}));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "1 cannot remove last two participants");
    // Added back, "a" keeps its old games: nothing is left to play.
    dialog->lists.installed->on_double_click(dialog->lists.installed->find_row(text_ref::literal("a")));
    // The second addition of a is ignored, so a appears only once, at the end of the list.
    dialog->lists.installed->on_double_click(dialog->lists.installed->find_row(text_ref::literal("a")));
    EXPECT_EQ(rows(), (std::vector<std::string>{"b", "c", "a"}));
    dialog->ok_button->click();
    EXPECT_EQ(tour->finished_count, 6);
    EXPECT_TRUE(tour->is_finished());
}

// With one seed, the seed spin box is locked. Removing the seed is refused, but Replace puts e in
// its row.
TEST_F(edit_tournament_fixture, gauntlet_seeds_are_replaced_not_removed)
{
    make(tournament_gauntlet, {"a", "b", "c"}, 1);
    open();
    ASSERT_TRUE(dialog->seeds_spin);
    EXPECT_FALSE(dialog->seeds_spin->is_enabled());
    dialog->lists.players->on_double_click(0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "1 cannot remove gauntlet seeds (can only replace them)");
    dialog->lists.players->select(0);
    select_installed("e");
    dialog->replace_player();
    EXPECT_EQ(rows(), (std::vector<std::string>{"e", "b", "c"}));
    dialog->ok_button->click();
    EXPECT_STREQ(tour->participants[0].c_str(), "e");
    // Every game had the seed in it: all four are played again.
    EXPECT_EQ(tour->finished_count, 0);
    EXPECT_EQ(tour->replay_queue.count, 4);
}

// In a team match, removing b and adding e both leave the four rows unchanged. Only Replace
// changes a player, and it keeps the game count shown in the preview.
TEST_F(edit_tournament_fixture, a_team_match_only_replaces)
{
    make(tournament_team_match, {"a", "b", "c", "d"});
    open();
    const std::string preview = dialog->preview_label->text.c_str();
    dialog->lists.players->on_double_click(1);
    dialog->lists.installed->on_double_click(dialog->lists.installed->find_row(text_ref::literal("e")));
    EXPECT_EQ(rows(), (std::vector<std::string>{"a", "b", "c", "d"}));
    dialog->lists.players->select(3);
    select_installed("e");
    dialog->replace_player();
    EXPECT_EQ(rows(), (std::vector<std::string>{"a", "b", "c", "e"}));
    EXPECT_EQ(preview, dialog->preview_label->text.c_str());
    // A name already playing is no replacement.
    select_installed("a");
    dialog->replace_player();
    EXPECT_EQ(rows(), (std::vector<std::string>{"a", "b", "c", "e"}));
}

// Three players over 4 cycles give 12 games in 12 rounds.
TEST_F(edit_tournament_fixture, cycles_drawn_bold_and_cancel_changes_nothing)
{
    make(tournament_round_robin, {"a", "b", "c"});
    open();
    dialog->cycles_spin->set_value(4);
    EXPECT_TRUE(bold(dialog->cycles_label));
    EXPECT_STREQ(dialog->preview_label->text.c_str(), "(12 games, 12 rounds)");
    // The spin box value 3 is not taken: new_cycles stays at 4.
    dialog->cycles_spin->set_value(3);
    EXPECT_EQ(dialog->new_cycles, 4);
    // Going back to the tournament's own 2 cycles clears the bold.
    dialog->cycles_spin->set_value(2);
    EXPECT_FALSE(bold(dialog->cycles_label));
    dialog->cycles_spin->set_value(6);
    dialog->lists.players->on_double_click(0);
    // Closing the window with pending edits is a Cancel. One frame lets the close take effect, and
    // afterwards the cycles, players, games and recent records are all unchanged.
    dialog->close_window();
    app.frame(0.01f);
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(tour->settings.cycles, 2);
    EXPECT_EQ(tour->participants.count, 3);
    EXPECT_EQ(tour->finished_count, 6);
    EXPECT_FALSE(config->recent->save_pending());
}

TEST_F(edit_tournament_fixture, an_impossible_sprt_set_disables_ok)
{
    // Set 3 gets elo0 above elo1. The test expects such a set to block Ok.
    config->sprt->sets[3].elo0 = 10;
    config->sprt->sets[3].elo1 = 5;
    // Two players, with no games played.
    make(tournament_sprt, {"a", "b"}, 1, false);
    open();
    ASSERT_TRUE(dialog->sprt_choice);
    EXPECT_TRUE(dialog->ok_button->is_enabled());
    // Choosing the bad set marks the label bold, disables Ok and gives it a tooltip. Choosing set
    // 1 enables Ok again, and Ok stores that set.
    dialog->sprt_choice->list->select(3);
    EXPECT_TRUE(bold(dialog->sprt_label));
    EXPECT_FALSE(dialog->ok_button->is_enabled());
    EXPECT_STREQ(dialog->ok_button->get_tooltip().c_str(), "invalid sprt set");
    dialog->sprt_choice->list->select(1);
    EXPECT_TRUE(dialog->ok_button->is_enabled());
    dialog->ok_button->click();
    EXPECT_EQ(tour->settings.sprt_set, 1);
}

}  // namespace
