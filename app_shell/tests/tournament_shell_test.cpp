// Tournaments in the main window, in process on the null window backend: a missing
// engine pauses with one report, impossible SPRT sets are refused, "Hard stop" queues
// the running games again without counting a result that arrives after it, the
// schedule's text and filter, and the description line of a new tournament.
#include "app_shell/main_layout.h"
#include "app_shell/ui_tour_overview.h"
#include "app_shell/ui_user_message.h"
#include "chess/result_reason.h"
#include "chess/tables.h"
#include "chess/zobrist.h"
#include "configuration/book_config.h"
#include "configuration/config_set.h"
#include "configuration/engine_list.h"
#include "configuration/sprt_config.h"
#include "configuration/time_control_config.h"
#include "configuration/tournament_config.h"
#include "configuration/tournament_settings.h"
#include "engines/adjudicator.h"
#include "engines/game_record.h"
#include "framework/core/core_init.h"
#include "framework/core/logger.h"
#include "framework/core/main_thread_queue.h"
#include "framework/core/thread.h"
#include "framework/ui/app_base.h"
#include "framework/graphics/image.h"
#include "framework/ui/button.h"
#include "framework/ui/checkbox.h"
#include "framework/ui/listbox.h"
#include "framework/ui/widget_paint.h"
#include "framework/ui/tab_dock.h"
#include "framework/ui/window.h"
#include "framework/ui/window_backend_null.h"
#include "games/game_controller.h"
#include "games/tournament.h"
#include "views/ui_pgn.h"
#include "shell_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

using namespace orvane;
using namespace tessel;

using shell_test::shell_window;

TEST(tournament_shell, a_missing_engine_pauses_its_tournament_with_one_report)
{
    shell_window s;
    ASSERT_TRUE(s.layout->start_tournament(s.request({"ghost", "a"}, "missing")));
    ASSERT_EQ(s.layout->tournaments.count, 1);
    tournament* t = s.layout->tournaments[0].get();
    EXPECT_FALSE(t->paused);
    s.frames(20);
    EXPECT_TRUE(t->paused);
    EXPECT_EQ(t->running.count(), 0);
    EXPECT_EQ(s.log_count("cannot find engine ghost"), 1);
    EXPECT_EQ(s.message_count(5, "cannot find engine ghost"), 1);
    // Its tab is current: the "Pause" box shows the pause.
    ASSERT_TRUE(s.layout->pause_check);
    EXPECT_EQ(s.layout->pause_check->state, 1);
    EXPECT_FALSE(s.layout->tournaments_paused);
}

TEST(tournament_shell, a_single_game_with_a_missing_engine_pauses_all_tournaments)
{
    shell_window s;
    new_game_settings g;
    g.engine_player[0] = g.engine_player[1] = true;
    g.engine_name[0] = string("ghost");
    g.engine_name[1] = string("a");
    EXPECT_FALSE(s.layout->start_engine_game(g));
    EXPECT_TRUE(s.layout->tournaments_paused);
    EXPECT_EQ(s.message_count(5, "cannot find engine ghost"), 1);
    // Only the scratchpad is open: the refused game left no tab.
    EXPECT_EQ(s.layout->tabs.count, 1);
}

TEST(tournament_shell, an_sprt_match_on_an_impossible_set_is_refused)
{
    const double nan = std::nan("");
    const struct {
        double elo0, elo1, alpha, beta;
        bool usable;
    } cases[] = {
        {0, 5, 0.05, 0.05, true},  {0, 5, 0, 0.05, false},   {0, 5, 0.05, 1, false}, {0, 5, -0.1, 0.05, false},
        {0, 5, 0.5, 0.5, false},   {0, 5, 0.6, 0.3, true},   {5, 5, 0.05, 0.05, false},
        {6, 5, 0.05, 0.05, false}, {nan, 5, 0.05, 0.05, false}, {0, 5, nan, 0.05, false},
    };
    int32_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        shell_window s;
        sprt_set& set = s.config->sprt->sets[3];
        set.elo0 = c.elo0;
        set.elo1 = c.elo1;
        set.alpha = c.alpha;
        set.beta = c.beta;
        EXPECT_EQ(sprt_set_is_usable(set), c.usable);
        std::string file = "sprt" + std::to_string(n++);
        tournament_setup r = s.request({"a", "b"}, file.c_str());
        r.settings.type = tournament_sprt;
        r.settings.sprt_set = 3;
        EXPECT_EQ(s.layout->start_tournament(r), c.usable);
        EXPECT_EQ(s.layout->tournaments.count, c.usable ? 1 : 0);
        EXPECT_EQ(s.log_count("invalid sprt set 3: "), c.usable ? 0 : 1);
    }
    // A match naming no set is judged on the active one.
    shell_window s;
    s.config->sprt->active_set = 1;
    s.config->sprt->sets[1].alpha = 0.7;
    s.config->sprt->sets[1].beta = 0.4;
    tournament_setup r = s.request({"a", "b"}, "sprt_active");
    r.settings.type = tournament_sprt;
    EXPECT_FALSE(s.layout->start_tournament(r));
    EXPECT_EQ(s.log_count("invalid sprt set 1: "), 1);
}

TEST(tournament_shell, an_open_tour_file_is_not_started_twice)
{
    shell_window s;
    ASSERT_TRUE(s.layout->start_tournament(s.request({"a", "b"}, "twice")));
    EXPECT_FALSE(s.layout->start_tournament(s.request({"a", "b"}, "twice.tour")));
    EXPECT_FALSE(s.layout->start_tournament(s.request({"a", "b"}, "twice")));
    EXPECT_EQ(s.layout->tournaments.count, 1);
    EXPECT_EQ(s.message_count(5, "a tournament with same tournament file already open: twice"), 1);
}

TEST(tournament_shell, the_description_line_names_the_time_control_book_and_event)
{
    shell_window s;
    book_set& book = s.config->book->sets[2];
    book.filename = string("books/main.bin");
    const struct {
        int32_t tc, book_set, plies, randomness;
        bool event_shown;
        const char* name;
        const char* expected_tail;  // after the time control part, when one is chosen
    } cases[] = {
        {-1, -1, 0, 0, false, "", ""},
        {-1, 2, 8, 0, false, "", ", book:main.bin (ply:8)"},
        {-1, 2, 8, 10, false, "", ", book:main.bin (ply:8,rnd:10%)"},
        {-1, 2, 0, 0, true, "Cup", ", book:main.bin, event: Cup"},
        {-1, 2, 0, 0, false, "Cup", ", book:main.bin"},
        {-1, 5, 0, 0, true, "", ""},  // a set without a book file
    };
    for (const auto& c : cases) {
        book.max_plies = c.plies;
        book.randomness = c.randomness;
        s.config->tournament->event_name_in_crosstable = c.event_shown;
        tournament_setup r = s.request({"a", "b"}, "d");
        r.settings.tc_set[0] = c.tc;
        r.settings.book_set = c.book_set;
        r.name = string(c.name);
        EXPECT_EQ(std::string(s.layout->tournament_description(r).c_str()), c.expected_tail);
    }
    tournament_setup r = s.request({"a", "b"}, "d");
    r.settings.tc_set[0] = 0;
    const std::string text = s.layout->tournament_description(r).c_str();
    EXPECT_EQ(text.rfind(", time control:", 0), 0u) << text;
}

TEST(tournament_shell, hard_stop_queues_running_games_and_drops_a_late_result)
{
    shell_window s;
    tournament* t = s.start_paused({"a", "b"}, "hard");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(s.layout->current_tournament(), t);
    // Game 0 is being played in its tab; its engines have just set a result and the
    // game's end is posted to the main thread.
    t->take_pairing();
    ASSERT_TRUE(t->is_game_running(0));
    strong_ref<game_controller> c = s.layout->open_tab(string("a vs b"), string(), tab_tournament_game, t);
    ASSERT_TRUE(c);
    c->state.game_number = 0;
    c->state.white_index = 0;
    c->state.black_index = 1;
    c->state.record.reset(new game_record(adjudicator::create()));
    {
        rw_mutex::write_lock guard(c->state.record->lock);
        ASSERT_TRUE(c->state.record->set_result(result_white_wins, reason_black_resigns, nullptr));
    }
    weak_ref late(c.get());
    main_thread_post([late]() mutable {
        if (strong_ref<game_controller> g = late.lock_as<game_controller>())
            g->finish_game();
    });
    c.reset();
    s.layout->hard_stop();
    s.frames(3);
    EXPECT_TRUE(t->paused);
    EXPECT_EQ(s.layout->pause_check->state, 1);
    EXPECT_EQ(t->running.count(), 0);
    EXPECT_TRUE(t->is_queued(0));
    EXPECT_EQ(t->finished_count, 0);
    for (const tab_record& tab : s.layout->tabs)
        EXPECT_NE(tab.kind, int32_t(tab_tournament_game));
}

TEST(tournament_shell, the_schedule_lists_games_filters_and_copies)
{
    shell_window s;
    tournament* t = s.start_paused({"a", "b", "c"}, "sched");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->pairings.pairings.count, 3);
    ASSERT_TRUE(s.layout->schedule_box->is_visible());
    const pairing p0 = t->pairings.pairings[0];
    const pairing p1 = t->pairings.pairings[1];
    t->take_pairing();
    t->take_pairing();
    t->game_finished(0, p0.white, p0.black, result_draw, reason_repetition, string("[Event \"x\"]\n\n1/2-1/2\n"),
                     string(), 30);
    std::string text = s.layout->schedule_text(*t).c_str();
    auto line = [&](int n, const pairing& p, const char* result) {
        std::string l = "Game " + std::to_string(n) + " round " + std::to_string(p.round) + ": " +
                        t->participants[p.white].c_str() + " - " + t->participants[p.black].c_str();
        return l + (result[0] ? std::string("  ") + result : std::string()) + "\n";
    };
    EXPECT_EQ(text, line(1, p0, "1/2-1/2") + line(2, p1, "") + line(3, t->pairings.pairings[2], "")) << text;

    listbox* list = s.layout->schedule_list;
    s.frames(2);
    EXPECT_EQ(list->get_row_count(), 3);
    EXPECT_EQ(list->listed_count(), 3);
    s.layout->set_schedule_filter(1);  // running games
    EXPECT_EQ(list->listed_count(), 1);
    // A game that ends leaves the Active list when the counts are refreshed.
    t->game_finished(1, p1.white, p1.black, result_white_wins, reason_white_time_forfeit,
                     string("[Event \"y\"]\n\n1-0\n"), string(), 12);
    s.frames(2);
    EXPECT_EQ(list->listed_count(), 0);
    s.layout->set_schedule_filter(2);  // anomalies: the time forfeit
    EXPECT_EQ(list->listed_count(), 1);
    s.layout->set_schedule_filter(0);
    // Replay game: only a selected finished game.
    list->clear_selection();
    s.layout->replay_selected_game();
    EXPECT_EQ(t->finished_count, 2);
    list->select(2);
    s.layout->replay_selected_game();
    EXPECT_EQ(t->finished_count, 2);
    list->select(0);
    s.layout->replay_selected_game();
    EXPECT_EQ(t->finished_count, 1);
    EXPECT_TRUE(t->is_queued(0));

    // Activating a finished game's row lists its PGN in the scratchpad's game list (once
    // the unload thread has written the tournament PGN, after the save a frame queues).
    string stored;
    for (int i = 0; i < 3000 && !t->load_pairing(1, stored); ++i) {  // a generous bound: 30 s and more
        s.frames(1);
        thread::sleep(10);
    }
    ASSERT_FALSE(stored.is_empty());
    s.layout->activate_schedule_row(1);
    tab_record* pad = s.layout->find_tab(s.layout->current_tab.get());
    ASSERT_TRUE(pad);
    EXPECT_EQ(pad->kind, int32_t(tab_scratchpad));
    ASSERT_TRUE(pad->pgn_list);
    ASSERT_TRUE(pad->pgn_list->list);
    for (int i = 0; i < 3000 && pad->pgn_list->list->get_row_count() == 0; ++i) {
        s.frames(1);
        thread::sleep(10);
    }
    EXPECT_EQ(pad->pgn_list->list->get_row_count(), 1);
}

// A tournament opened from its file shows what a new one shows: the crosstable's notes
// of time losses, and in the schedule a game queued again ("[R]") whose cell text,
// too long for its cell, stops short of the next cell instead of running into it.
TEST(tournament_shell, a_resumed_tournament_shows_its_notes_and_keeps_the_schedule_cells_apart)
{
    shell_window s;
    const string tour((s.folder.dir() + "/resumed.tour").c_str());
    {
        tournament_create_args a;
        a.settings.cycles = 1;
        a.tour_file = tour;
        for (const char* n : {"a", "b", "c"})
            a.participants.push(string(n));
        a.config = s.config;
        strong_ref<tournament> t = tournament::create(a, nullptr);
        ASSERT_TRUE(t);
        t->table.set_show_anomalies(true);
        const pairing p0 = t->pairings.pairings[0];
        t->take_pairing();
        t->game_finished(0, p0.white, p0.black, result_black_wins, reason_white_time_forfeit,
                         string("[Event \"x\"]\n\n0-1\n"), string(), 30);
        ASSERT_NE(std::string(t->table.get_text().c_str()).find("[1 time loss]"), std::string::npos)
            << t->table.get_text().c_str();
        t->take_pairing();  // game 1 runs when the program stops: queued again at the load
        ASSERT_TRUE(t->save_now());
    }
    ASSERT_TRUE(s.layout->load_tournament(tour));
    tournament* t = s.layout->tournaments.last().get();
    EXPECT_NE(std::string(t->table.get_text().c_str()).find("[1 time loss]"), std::string::npos)
        << t->table.get_text().c_str();
    ASSERT_TRUE(t->is_queued(1));

    ASSERT_EQ(s.layout->current_tournament(), t);
    listbox* list = s.layout->schedule_list;
    ASSERT_TRUE(list && list->is_visible());
    // The schedule's two fonts, so that its texts are drawn.
    if (!s.load_fonts())
        GTEST_SKIP() << "Noto fonts missing";
    // A narrow window: the first cell's text does not fit its cell.
    s.backend.resize(s.main_window, 700, 600);
    s.frames(3);
    const image& shown = s.main_window->buffer->view;
    ASSERT_TRUE(shown.pixels);
    for (int32_t row = 0; row < 3; ++row) {
        // The rectangle the row's cells share: the row less the list's text margin of 4
        // pixels on the left, and on the right that margin and the list's border.
        const rect part = list->part_rect(row);
        const int32_t margin = round_px(4.0 * list->dpi_scale());
        const rect r = list->rect_to_window(rect{part.x0 + margin, part.y0, part.x1 - margin - part.x0, part.y1});
        ASSERT_GT(r.x1, r.x0) << row;
        // The last pixel column of each of the first five cells holds no text: one
        // colour from the row's top to its bottom.
        // Text was drawn: the first cell is not one colour.
        int32_t inked = 0;
        for (int32_t y = r.y0; y < r.y1; ++y)
            for (int32_t x = r.x0; x < r.x0 + 40; ++x)
                inked += shown.pixels[(shown.height - 1 - y) * shown.stride + x] !=
                         shown.pixels[(shown.height - 1 - r.y0) * shown.stride + r.x0];
        ASSERT_GT(inked, 0) << row;
        const double shares[5] = {0.5, 1, 1, 0.25, 0.4};
        double x = r.x0;
        for (int32_t cell = 0; cell < 5; ++cell) {
            x += double(r.x1 - r.x0) * shares[cell] / 4.15;
            const int32_t column = round_px(x) - 1;
            // Window rows count from the bottom, the picture's from the top.
            auto at = [&](int32_t y) { return shown.pixels[(shown.height - 1 - y) * shown.stride + column]; };
            const uint32_t first = at(r.y0);
            int32_t other = 0;
            for (int32_t y = r.y0; y < r.y1; ++y)
                other += at(y) != first;
            EXPECT_EQ(other, 0) << "row " << row << " cell " << cell;
        }
    }
}

TEST(tournament_shell, a_swiss_tab_disables_replay_and_edit)
{
    shell_window s;
    tournament_setup r = s.request({"a", "b", "c", "_BYE_"}, "swiss");
    r.settings.type = tournament_swiss;
    r.settings.rounds = 2;
    r.settings.start_paused = true;
    ASSERT_TRUE(s.layout->start_tournament(r));
    EXPECT_FALSE(s.layout->replay_button->is_enabled());
    EXPECT_FALSE(s.layout->edit_button->is_enabled());
    ASSERT_TRUE(s.layout->start_tournament(s.request({"a", "b"}, "rr")));
    EXPECT_TRUE(s.layout->replay_button->is_enabled());
    EXPECT_TRUE(s.layout->edit_button->is_enabled());
}

TEST(tournament_shell, the_tournament_overview_toggles_and_lists_tournament_tabs)
{
    shell_window s;
    tournament_setup r = s.request({"a", "b"}, "over");
    r.name = string("Over cup");
    r.settings.start_paused = true;
    ASSERT_TRUE(s.layout->start_tournament(r));
    s.layout->show_tournament_overview();
    ASSERT_TRUE(s.layout->tournament_overview);
    s.frames(2);
    ui_tour_overview* view = nullptr;
    for (int32_t i = 0; i < s.layout->tournament_overview->child_count() && !view; ++i)
        view = dynamic_cast<ui_tour_overview*>(s.layout->tournament_overview->child(i));
    ASSERT_TRUE(view);
    ASSERT_EQ(view->tab_ids.count, 1);
    string cells[5];
    ASSERT_TRUE(view->row_texts(0, cells));
    EXPECT_STREQ(cells[0].c_str(), "Over cup");
    EXPECT_STREQ(cells[1].c_str(), "active: 0");
    EXPECT_EQ(std::string(cells[2].c_str()),
              "games: 0/" + std::to_string(s.layout->tournaments[0]->pairings.pairings.count));
    EXPECT_STREQ(cells[3].c_str(), "log: no");
    EXPECT_STREQ(cells[4].c_str(), "paused: yes");
    s.layout->show_tournament_overview();
    EXPECT_FALSE(s.layout->tournament_overview);
    s.frames(2);
}

TEST(tournament_shell, a_new_game_tab_comes_to_the_front_by_the_selection_rules)
{
    shell_window s;
    tournament* t = s.start_paused({"a", "b", "c"}, "select");
    ASSERT_NE(t, nullptr);
    game_controller* tour_tab = s.layout->current_tab.get();
    auto open_game = [&](const char* title) {
        return s.layout->open_tab(string(title), string(), tab_tournament_game, t);
    };
    // From the tournament's own tab only its first game takes the selection.
    ASSERT_TRUE(t->first_view);
    strong_ref<game_controller> first = open_game("first");
    EXPECT_EQ(s.layout->current_tab.get(), first.get());
    EXPECT_FALSE(t->first_view);
    s.layout->close_tab(first.get(), true);
    s.layout->find_tab(tour_tab)->button->click();
    strong_ref<game_controller> second = open_game("second");
    EXPECT_EQ(s.layout->current_tab.get(), tour_tab);

    // From another tab: not while a shown game of a tournament is on (close countdown 0
    // or counting), but once every other has expired.
    auto expire_all = [&] {
        for (tab_record& tab : s.layout->tabs)
            if (tab.kind == tab_tournament_game)
                tab.controller->close_countdown = -1;
    };
    s.layout->show_scratchpad();
    game_controller* pad = s.layout->current_tab.get();
    strong_ref<game_controller> third = open_game("third");
    EXPECT_EQ(s.layout->current_tab.get(), pad);  // "second" is on
    expire_all();
    third->close_countdown = 0.5;
    strong_ref<game_controller> fourth = open_game("fourth");
    EXPECT_EQ(s.layout->current_tab.get(), pad);  // "third" closes in half a second
    expire_all();
    strong_ref<game_controller> fifth = open_game("fifth");
    EXPECT_EQ(s.layout->current_tab.get(), fifth.get());

    // A quiet tournament plays its games in hidden tabs that never take the selection.
    s.layout->show_scratchpad();
    t->settings.quiet = true;
    expire_all();
    strong_ref<game_controller> quiet = open_game("quiet");
    EXPECT_EQ(s.layout->current_tab.get(), pad);
    EXPECT_FALSE(s.layout->find_tab(quiet.get())->button->is_visible());
}

// A game tab opened behind the current one (a tournament's game while another is
// shown) leaves the shown tab's board where it is and unpainted: its pages once took a
// share of the board area and the docks for a moment, so the whole shown game was
// laid out and painted twice.
TEST(tournament_shell, a_game_tab_opened_behind_the_current_one_leaves_the_shown_board_alone)
{
    shell_window s;
    tournament* t = s.start_paused({"a", "b"}, "behind");
    ASSERT_NE(t, nullptr);
    strong_ref<game_controller> shown = s.layout->open_tab(string("shown"), string(), tab_tournament_game, t);
    ASSERT_EQ(s.layout->current_tab.get(), shown.get());
    s.frames(2);
    ASSERT_TRUE(s.main_window->region.is_empty());
    tab_record* record = s.layout->find_tab(shown.get());
    ASSERT_TRUE(record && record->board_view);
    const rect board = record->board_view->rect_to_window(record->board_view->local_rect());

    strong_ref<game_controller> behind = s.layout->open_tab(string("behind"), string(), tab_tournament_game, t);
    EXPECT_EQ(s.layout->current_tab.get(), shown.get());  // "shown" is on
    EXPECT_FALSE(s.layout->find_tab(behind.get())->board_view->is_visible());
    record = s.layout->find_tab(shown.get());
    const rect now = record->board_view->rect_to_window(record->board_view->local_rect());
    EXPECT_TRUE(now.x0 == board.x0 && now.y0 == board.y0 && now.x1 == board.x1 && now.y1 == board.y1);
    // What is painted again (the tab bar with its new button, little else) lies
    // beside the board.
    const update_region& dirty = s.main_window->region;
    int64_t area = 0;
    for (auto c = dirty.begin(); c != dirty.end(); dirty.next(c)) {
        const region_rect& q = dirty.current(c);
        area += int64_t(q.width) * q.height;
        EXPECT_TRUE(q.x >= board.x1 || q.x + q.width <= board.x0 || q.y >= board.y1 || q.y + q.height <= board.y0)
            << "repainted " << q.x << "," << q.y << " " << q.width << "x" << q.height;
    }
    EXPECT_LT(area, int64_t(board.x1 - board.x0) * (board.y1 - board.y0) / 4);
}
