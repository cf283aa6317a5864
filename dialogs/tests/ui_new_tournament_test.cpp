// The new tournament dialog on the null window backend: the record written back at
// once, even cycles, choosers on the active set, the type rules, the request Ok makes
// (the swiss bye, the quiet SPRT match), the gating of Ok, the players label, moving
// and sorting players, and participant list files with bad input.
#include "chess/tables.h"
#include "configuration/recent_config.h"
#include "configuration/sprt_config.h"
#include "configuration/time_control_config.h"
#include "configuration/tournament_settings.h"
#include "dialogs/tests/dialog_fixture.h"
#include "dialogs/tournament_participants.h"
#include "dialogs/ui_new_tournament.h"
#include "framework/ui/button.h"
#include "framework/ui/checkbox.h"
#include "framework/ui/combobox.h"
#include "framework/ui/edit.h"
#include "framework/ui/label.h"
#include "framework/ui/layout.h"
#include "framework/ui/listbox.h"
#include "framework/ui/spinbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace {

namespace fs = std::filesystem;

// Gives each test its own temporary folder, named after the test, holding a one-byte engine file.
// Six UCI engines, A to F, all run that file; their Elo values are 3000, 2900, 2500, 2400, 0 and
// 0. Posted user messages are kept in `messages` so the tests can read them.
class new_tournament_fixture : public dialog_fixture {
protected:
    new_tournament_fixture()
    {
        init_chess_tables();
        // The folder carries the test's name so that tests never share files. It is wiped first so
        // that a leftover from an earlier run cannot change a load or save result.
        folder = fs::temp_directory_path() /
                 ("orvane_newtour_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        engine_file = (folder / "engine.exe").generic_string();
        // Only the file's existence matters here. All six engines share it, so removing it later
        // makes every participant fail the path check at once.
        std::ofstream(engine_file) << "x";
        const struct {
            const char* name;
            int32_t elo;
        } engines[] = {{"A", 3000}, {"B", 2900}, {"C", 2500}, {"D", 2400}, {"E", 0}, {"F", 0}};
        for (const auto& e : engines)
            install(e.name, e.elo, engine_file.c_str());
        // Kept messages read as the message code and then the text, for example "2 failed to
        // open/read <path>".
        keep_user_messages();
    }
    ~new_tournament_fixture() override
    {
        // The dialog is released before its windows are closed, and the folder goes last.
        dialog.reset();
        close_windows();
        config->recent->save_countdown = 0;
        config->engines->save_countdown = 0;
        std::error_code ec;
        // The error_code overload does not throw, so a file that cannot be deleted does not fail
        // the teardown.
        fs::remove_all(folder, ec);
    }

    void install(const char* name, int32_t elo, const char* command) { add_engine(name, elo, protocol_uci, command); }

    // The stored settings that the dialog starts from and writes each change back to.
    tournament_settings& s() { return config->recent->new_tour; }

    // Replaces the stored participants. Call it before open(), because the dialog reads them when
    // it is built.
    void players(std::initializer_list<const char*> names)
    {
        s().participants.clear();
        for (const char* n : names)
            s().participants.push(string(n));
    }

    // Builds a fresh dialog each time it is called, replacing any earlier one. Every setup that Ok
    // passes to on_start is collected in `requests`. One frame then runs so that the window is
    // laid out before the test touches it.
    void open()
    {
        dialog = make_ref<ui_new_tournament>(config);
        dialog->on_start = delegate<void(const tournament_setup&)>([this](const tournament_setup& r) {
            requests.push_back(r);
        });
        win = open_main_window(dialog.get(), true, 1000, 700);
        app.frame(0.01f);
    }

    std::vector<std::string> rows(listbox* list)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < list->get_row_count(); ++i)
            out.push_back(list->row(i)->text.c_str());
        return out;
    }

    // Picks a type by row index. This works because the chooser's rows follow
    // tournament_type_names, where the index is the type value.
    void choose_type(uint8_t type) { dialog->type_choice->list->select(type); }

    // Counts only windows that still have a native handle, so a closed warning box does not match.
    // "engine-path-warning" is the name check_engine_paths gives its box.
    bool window_open(const char* title)
    {
        for (strong_ref<window>& w : app.windows_snapshot())
            if (w->native_handle() && w->get_name() == title)
                return true;
        return false;
    }

    fs::path folder;
    std::string engine_file;
    strong_ref<ui_new_tournament> dialog;
    window* win = nullptr;
    std::vector<tournament_setup> requests;
};

TEST_F(new_tournament_fixture, opens_as_left_and_writes_every_change_back)
{
    config->time_control->active_set = 3;
    config->sprt->active_set = 2;
    // A value of -1 means that no set has been chosen yet for either colour.
    s().tc_set[0] = s().tc_set[1] = -1;
    s().cycles = 4;
    // "Gone" is not installed and "A" appears twice, which tests both filters on the way in.
    players({"A", "Gone", "B", "A"});
    open();
    ui_new_tournament& d = *dialog;
    // A stored -1 starts on the active set and stores its index for both colours.
    EXPECT_EQ(d.tc_choice->list->selected_row(), 3);
    EXPECT_EQ(s().tc_set[0], 3);
    EXPECT_EQ(s().tc_set[1], 3);
    EXPECT_EQ(s().sprt_set, 2);
    // Writing the resolved set indices back already leaves a save pending, before the user has
    // changed anything.
    EXPECT_TRUE(config->recent->save_pending());
    // An uninstalled name is reported and left out, a repeated one added once.
    EXPECT_EQ(rows(d.lists.players), (std::vector<std::string>{"A", "B"}));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "2 engine in list doesn't exist: Gone");
    EXPECT_EQ(s().participants.count, 2);
    EXPECT_EQ(d.cycles_spin->value, 4);
    // Cycles are even and inside 2 .. 100000.
    const struct {
        double typed, stored;
    } cycles[] = {{7, 8}, {1, 2}, {3, 4}, {250000, 100000}, {10, 10}};
    for (const auto& c : cycles) {
        d.cycles_spin->set_value(c.typed);
        EXPECT_EQ(s().cycles, c.stored) << c.typed;
    }
    // The state is set directly and on_change is fired by hand, because assigning the state does
    // not run the handler.
    d.quiet_box->state = 1;
    d.quiet_box->on_change();
    EXPECT_TRUE(s().quiet);
    // Cancel keeps the edits: the next dialog shows them.
    dialog->close_window();
    app.frame(0.01f);
    open();
    EXPECT_EQ(dialog->quiet_box->state, 1);
    EXPECT_EQ(dialog->cycles_spin->value, 10);
}

TEST_F(new_tournament_fixture, type_rules_show_and_enable_the_rows)
{
    s().type = tournament_round_robin;
    s().disable_concurrency = false;
    players({"A", "B", "C"});
    open();
    ui_new_tournament& d = *dialog;
    EXPECT_FALSE(d.seeds_spin->is_enabled());
    EXPECT_FALSE(d.sprt_choice->is_visible());
    EXPECT_FALSE(d.rounds_row->is_visible());
    EXPECT_FALSE(d.log_box->is_enabled());
    EXPECT_FALSE(d.reuse_box->is_enabled());
    // Swiss uses Rounds instead of Cycles and Seeds, and cannot repeat openings.
    choose_type(tournament_swiss);
    EXPECT_EQ(s().type, tournament_swiss);
    EXPECT_FALSE(d.cycles_row->is_visible());
    EXPECT_FALSE(d.seeds_row->is_visible());
    EXPECT_TRUE(d.rounds_row->is_visible());
    EXPECT_FALSE(d.repeat_openings_box->is_enabled());
    EXPECT_FALSE(d.repeat_reverse_box->is_enabled());
    choose_type(tournament_gauntlet);
    EXPECT_TRUE(d.cycles_row->is_visible());
    EXPECT_TRUE(d.seeds_row->is_visible());
    EXPECT_TRUE(d.seeds_spin->is_enabled());
    EXPECT_TRUE(d.repeat_reverse_box->is_enabled());
    // The quiet box is disabled because an SPRT request is quiet whatever the box says (see
    // an_sprt_request_is_quiet).
    choose_type(tournament_sprt);
    EXPECT_TRUE(d.sprt_choice->is_visible());
    EXPECT_FALSE(d.quiet_box->is_enabled());
    // "Concurrency" unchecked enables "Log"; checked again disables it, keeping the log.
    s().log = true;
    d.concurrency_box->state = 0;
    d.concurrency_box->on_change();
    EXPECT_TRUE(d.log_box->is_enabled());
    d.concurrency_box->state = 1;
    d.concurrency_box->on_change();
    EXPECT_FALSE(d.log_box->is_enabled());
    EXPECT_TRUE(s().log);
}

TEST_F(new_tournament_fixture, ok_on_a_swiss_adds_the_bye_and_keeps_new_tour)
{
    struct swiss_case {
        std::initializer_list<const char*> names;
        int32_t rounds;
        int32_t request_count;
        int32_t request_rounds;
    };
    // Five players are odd, so the request gains "_BYE_" as a sixth entrant, and the 9 rounds
    // asked for arrive as 5. Six players are even, so there is no bye, F stays last and 3 rounds
    // go through unchanged.
    const swiss_case cases[] = {
        {{"A", "B", "C", "D", "E"}, 9, 6, 5},
        {{"A", "B", "C", "D", "E", "F"}, 3, 6, 3},
    };
    for (const swiss_case& c : cases) {
        requests.clear();
        s().type = tournament_swiss;
        s().rounds = c.rounds;
        players(c.names);
        open();
        dialog->event_edit->set_text(text_ref::from_chars("Swiss event", -1));
        dialog->ok_button->click();
        ASSERT_EQ(requests.size(), 1u);
        const tournament_setup& r = requests[0];
        EXPECT_EQ(r.participants.count, c.request_count);
        // The last entrant is the bye only in the case where the count grew.
        EXPECT_STREQ(r.participants[r.participants.count - 1].c_str(), c.request_count > int32_t(c.names.size()) ? "_BYE_" : "F");
        EXPECT_EQ(r.settings.rounds, c.request_rounds);
        EXPECT_STREQ(r.name.c_str(), "Swiss event");
        // "new_tour" keeps what the user set.
        EXPECT_EQ(s().rounds, c.rounds);
        EXPECT_EQ(s().participants.count, int32_t(c.names.size()));
        // The dialog is dropped and a frame runs, so that the next case opens on a clean window.
        dialog.reset();
        app.frame(0.01f);
    }
}

TEST_F(new_tournament_fixture, an_sprt_request_is_quiet)
{
    s().type = tournament_sprt;
    s().quiet = false;
    players({"A", "B"});
    open();
    dialog->ok_button->click();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].settings.quiet);
    // Only the request is forced quiet; the stored flag stays off.
    EXPECT_FALSE(s().quiet);
}

TEST_F(new_tournament_fixture, ok_is_gated_by_the_preview_and_the_checks)
{
    s().type = tournament_round_robin;
    s().cycles = 2;
    players({"A", "B", "C"});
    open();
    ui_new_tournament& d = *dialog;
    // Three players give 3 pairings, and 2 cycles double that to 6 games. With one game per round
    // this is 6 rounds.
    EXPECT_STREQ(d.preview_label->text.c_str(), "(6 games, 6 rounds)");
    EXPECT_TRUE(d.ok_button->is_enabled());
    d.lists.players->select(2);
    // After removing rows 2 and 1, only A is left, so there are no pairings and Ok shows the
    // refusal as its tooltip.
    d.remove_player(2);
    d.remove_player(1);
    EXPECT_STREQ(d.preview_label->text.c_str(), "(0 games, 0 rounds)");
    EXPECT_FALSE(d.ok_button->is_enabled());
    EXPECT_STREQ(d.ok_button->get_tooltip().c_str(), "no pairings generated");
    // A click on a disabled Ok sends nothing.
    d.ok_button->click();
    EXPECT_TRUE(requests.empty());
    d.add_all_installed();
    EXPECT_EQ(d.lists.players->get_row_count(), 6);
    // Six engines give 15 pairings, doubled by 2 cycles to 30 games. That is 5 rounds per cycle,
    // 10 rounds in all.
    EXPECT_STREQ(d.preview_label->text.c_str(), "(30 games, 10 rounds)");
    EXPECT_TRUE(d.ok_button->is_enabled());
    EXPECT_STREQ(d.ok_button->get_tooltip().c_str(), "");

    // An impossible SPRT set disables Ok.
    config->sprt->sets[4].alpha = 0.7;
    config->sprt->sets[4].beta = 0.4;
    choose_type(tournament_sprt);
    // Choosing the set runs the preview again, and it refuses the set.
    d.sprt_choice->list->select(4);
    EXPECT_FALSE(d.ok_button->is_enabled());
    EXPECT_STREQ(d.ok_button->get_tooltip().c_str(), "invalid sprt set");
    d.sprt_choice->list->select(0);
    EXPECT_TRUE(d.ok_button->is_enabled());

    // A file already in use: can_start refuses and the dialog stays.
    std::vector<std::string> asked;
    // can_start receives the output file's name. Returning false stops Ok before any request is
    // made.
    d.can_start = delegate<bool(text_ref)>([&asked](text_ref file) {
        asked.emplace_back(file.text, file.length);
        return false;
    });
    d.file_edit->set_text(text_ref::from_chars("busy", -1));
    d.ok_button->click();
    EXPECT_EQ(asked, (std::vector<std::string>{"busy"}));
    EXPECT_TRUE(requests.empty());
    // Cleared so that the next Ok is refused only by the engine path check.
    d.can_start.reset();

    // An engine whose command went missing: the "Warning" box, nothing started.
    std::filesystem::remove(engine_file);
    d.ok_button->click();
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(window_open("engine-path-warning"));
    // A refused start leaves the player list as it was.
    EXPECT_EQ(dialog->lists.players->get_row_count(), 6);
}

TEST_F(new_tournament_fixture, players_label_counts_and_averages)
{
    const struct {
        uint8_t type;
        int32_t seeds;
        std::initializer_list<const char*> names;
        const char* label;
    } cases[] = {
        {tournament_gauntlet, 2, {"A", "B", "C", "D"}, "Players: (4)    [average: 2450]"},
        {tournament_round_robin, 1, {"A", "B", "C", "D"}, "Players: (4)    [average: 2700]"},
        {tournament_round_robin, 1, {"E", "F"}, "Players: (2)"},
        {tournament_round_robin, 1, {"A", "Unknown"}, "Players: (2)    [average: 3000]"},
    };
    for (const auto& c : cases) {
        array<string> names;
        for (const char* n : c.names)
            names.push(string(n));
        EXPECT_STREQ(players_label_text(names, config->engines, c.type, c.seeds).c_str(), c.label);
    }
    s().type = tournament_gauntlet;
    s().seeds = 2;
    players({"A", "B", "C", "D"});
    open();
    EXPECT_STREQ(dialog->lists.players_label->text.c_str(), "Players: (4)    [average: 2450]");
    // A row's detail is the engine's Elo text.
    EXPECT_STREQ(dialog->lists.players->row(0)->detail.c_str(), "3000");
}

TEST_F(new_tournament_fixture, moving_and_sorting_players)
{
    players({"A", "B", "C", "D"});
    open();
    listbox& list = *dialog->lists.players;
    list.select(3);
    // A move to the end from row 3 upwards swaps D with row 0, which is A. It does not shift B and
    // C, and the selection follows D.
    move_selected_player(list, -1, true);
    EXPECT_EQ(rows(&list), (std::vector<std::string>{"D", "B", "C", "A"}));
    EXPECT_EQ(list.selected_row(), 0);
    // D is already at the top, so nothing changes.
    move_selected_player(list, -1, false);
    EXPECT_EQ(rows(&list), (std::vector<std::string>{"D", "B", "C", "A"}));
    // A single step moves the row, giving B, D, C, A, with the selection at row 1.
    move_selected_player(list, 1, false);
    EXPECT_EQ(rows(&list), (std::vector<std::string>{"B", "D", "C", "A"}));
    EXPECT_EQ(list.selected_row(), 1);
    // From row 1 to the end, D swaps places with A, giving B, A, C, D. C keeps its place.
    move_selected_player(list, 1, true);
    EXPECT_EQ(rows(&list), (std::vector<std::string>{"B", "A", "C", "D"}));
    list.clear_selection();
    // With no row selected, a move does nothing.
    move_selected_player(list, 1, false);
    EXPECT_EQ(rows(&list), (std::vector<std::string>{"B", "A", "C", "D"}));

    // Sort by Elo, stable: F and E (Elo 0) keep their order.
    list.clear();
    // The Elo values are F 0, D 2400, E 0, A 3000, C 2500. They sort to A, C, D, then F and E,
    // which keep their order because their Elo values are equal.
    for (const char* n : {"F", "D", "E", "A", "C"})
        add_player_row(list, string(n), string());
    sort_players_by_elo(list, config->engines);
    EXPECT_EQ(rows(&list), (std::vector<std::string>{"A", "C", "D", "F", "E"}));
    // An engine the list does not know is passed by no one.
    list.clear();
    // "Unknown" blocks every pass: A cannot climb past it, and C (2500) does not beat A (3000).
    // The order is unchanged.
    for (const char* n : {"D", "Unknown", "A", "C"})
        add_player_row(list, string(n), string());
    sort_players_by_elo(list, config->engines);
    EXPECT_EQ(rows(&list), (std::vector<std::string>{"D", "Unknown", "A", "C"}));
}

TEST_F(new_tournament_fixture, participant_list_files)
{
    players({"B"});
    open();
    ui_new_tournament& d = *dialog;
    // Saving under a name without extension writes NAME.json.
    const std::string base = (folder / "list").generic_string();
    // The chosen path has no extension, so the file is written as list.json.
    d.save_engines_to(string(base.c_str()));
    std::ifstream saved(base + ".json");
    std::stringstream text;
    text << saved.rdbuf();
    EXPECT_NE(text.str().find("\"B\""), std::string::npos);
    EXPECT_EQ(text.str().back(), '\n');

    struct load_case {
        const char* name;
        const char* content;
        std::vector<std::string> players;
        std::vector<std::string> messages;
    };
    // In mixed.json, non-string items are skipped without a message, "Unknown" is reported, and
    // the second "A" is not added again. In again.json, only C is new. In object.json the root is
    // not an array, so nothing is added and nothing is reported. A file that cannot be parsed and
    // a missing file get the same read error.
    const load_case cases[] = {
        {"mixed.json", "[\"A\", 5, \"Unknown\", \"A\", null, {\"x\": 1}]", {"B", "A"},
         {"2 engine in list doesn't exist: Unknown"}},
        {"again.json", "[\"B\", \"A\", \"C\"]", {"B", "A", "C"}, {}},
        {"object.json", "{\"A\": 1}", {"B", "A", "C"}, {}},
        {"broken.json", "[\"D\", ", {"B", "A", "C"}, {"2 failed to open/read "}},
        {"missing.json", nullptr, {"B", "A", "C"}, {"2 failed to open/read "}},
    };
    for (const load_case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        const std::string file = (folder / c.name).generic_string();
        if (c.content)
            std::ofstream(file) << c.content;
        d.load_engines_from(string(file.c_str()));
        EXPECT_EQ(rows(d.lists.players), c.players);
        ASSERT_EQ(messages.size(), c.messages.size());
        for (size_t i = 0; i < messages.size(); ++i)
            EXPECT_EQ(messages[i].rfind(c.messages[i], 0), 0u) << messages[i];
    }
    // The loaded rows are written back to the stored participants: B, A and C.
    EXPECT_EQ(s().participants.count, 3);
    EXPECT_STREQ(d.lists.players->row(1)->detail.c_str(), "3000");
    // Saving where no file can be made reports it.
    messages.clear();
    // A file in a folder that does not exist cannot be created, so the save reports it.
    d.save_engines_to(string((folder / "no such folder" / "x.json").generic_string().c_str()));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("2 failed to create/write ", 0), 0u);
}

}  // namespace
