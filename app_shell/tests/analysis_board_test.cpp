// The analysis board in the main window on the null backend: "Analyze" starts the
// active analysis set's engines on the current tab's position, a set position reaches
// them after the refresh countdown, "Stop analysis" keeps memory but no cores in the
// scheduler, "Unload analysis engines" gives everything back through the unloader.
// The engine is the project's fake engine, which logs what it receives; stockfish,
// when installed, shows its lines in the panel.
#include "configuration/analysis_config.h"
#include "configuration/general_config.h"
#include "chess/pgn_game.h"
#include "dialogs/analysis_engine_options.h"
#include "dialogs/engine_option_editor.h"
#include "engines/engine_player.h"
#include "engines/game_record.h"
#include "framework/core/clock.h"
#include "framework/core/scheduler.h"
#include "framework/core/thread.h"
#include "framework/ui/command.h"
#include "framework/ui/label.h"
#include "framework/ui/layout.h"
#include "framework/ui/spinbox.h"
#include "games/game_controller.h"
#include "games/tournament.h"
#include "fake_engine_setup.h"
#include "shell_window.h"
#include "tools/ui_analysis.h"
#include "views/ui_engine_output.h"
#include "views/ui_engine_output_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace orvane;
using namespace tessel;
using shell_test::shell_window;

namespace {

// The engine runs from a copy in the test's folder (see engine_failure_test.cpp) and
// logs what it receives to "<name>.log" there.
void add_logging_engine(shell_window& s, const char* name, std::initializer_list<const char*> extra = {})
{
    const std::filesystem::path program = std::filesystem::path(shell_test::fake_engine).filename();
    std::error_code ec;
    std::filesystem::copy_file(shell_test::fake_engine, std::filesystem::path(s.folder.dir()) / program,
                               std::filesystem::copy_options::skip_existing, ec);
    engine_entry e;
    e.name = string(name);
    e.command = string(program.string().c_str());
    e.working_folder = string(s.folder.dir().c_str());
    e.arguments.push(string("--log"));
    e.arguments.push(string((std::string(name) + ".log").c_str()));
    for (const char* a : extra)
        e.arguments.push(string(a));
    e.protocol = protocol_uci;
    s.config->engines->add(e);
}

void analysis_set(shell_window& s, std::initializer_list<const char*> names)
{
    analysis_config& a = *s.config->analysis;
    a.active_set = 0;
    a.sets[0].clear();
    for (const char* n : names)
        a.sets[0].push(string(n));
    s.config->general->engine_load_timeout_sec = 10;
}

using shell_test::count_of;

budget used(shell_window& s) { return s.layout->scheduler->used(); }

// The spin box on the line of option NAME in an option editor.
spinbox* spin_of(ui_engine_options& editor, const char* name)
{
    for (int32_t i = 0; i < editor.names->child_count(); ++i) {
        auto* l = dynamic_cast<label*>(editor.names->child(i));
        if (!l || std::string(l->text.c_str()) != name)
            continue;
        if (auto* row = dynamic_cast<layout*>(editor.editors->child(i)))
            return dynamic_cast<spinbox*>(row->child(0));
    }
    return nullptr;
}

}  // namespace

TEST(analysis_board, analyze_follows_the_position_stop_keeps_memory_and_unload_returns_the_budget)
{
    if (!std::filesystem::exists(shell_test::fake_engine))
        GTEST_SKIP() << shell_test::fake_engine << " is not built";
    shell_window s;
    add_logging_engine(s, "fa");
    analysis_set(s, {"fa"});
    ui_analysis* view = s.layout->analysis_view.get();
    ASSERT_NE(view, nullptr);

    // The start waits for the engine's load job, then sends the scratchpad's position.
    run_command(s, "cm_analyze");
    ASSERT_EQ(view->slots.count, 1);
    EXPECT_TRUE(view->slots[0]->engine->is_loaded());
    EXPECT_TRUE(s.layout->analysing);
    ASSERT_TRUE(frames_until(s, 20, [&] { return count_of(engine_log(s, "fa"), "go infinite") >= 1; }))
        << engine_log(s, "fa");
    // The fake engine's Hash default is 16 MB; one thread.
    EXPECT_EQ(used(s), (budget{16, 1, 0, 0}));

    // A set position reaches the engine only after the countdown, once.
    const char* fen = "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1";
    ASSERT_TRUE(s.layout->paste_fen(string(fen)));
    EXPECT_GT(view->refresh_countdown, 0.0);
    EXPECT_EQ(count_of(engine_log(s, "fa"), "position fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"), 0u);
    ASSERT_TRUE(frames_until(s, 20, [&] {
        return count_of(engine_log(s, "fa"), "position fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1") >= 1 &&
               count_of(engine_log(s, "fa"), "go infinite") >= 2;
    })) << engine_log(s, "fa");
    EXPECT_TRUE(s.layout->analysing);
    // The same position again changes nothing.
    const size_t searches = count_of(engine_log(s, "fa"), "go infinite");
    view->schedule_update();
    s.frames(30);
    thread::sleep(100);
    EXPECT_EQ(count_of(engine_log(s, "fa"), "go infinite"), searches);

    run_command(s, "cm_stop_analysis");
    EXPECT_FALSE(s.layout->analysing);
    EXPECT_EQ(used(s), (budget{16, 0, 0, 0}));
    budget reserved;
    ASSERT_TRUE(view->reserved(reserved));
    EXPECT_EQ(reserved, (budget{16, 0, 0, 0}));
    ASSERT_TRUE(frames_until(s, 10, [&] { return count_of(engine_log(s, "fa"), "stop") >= 1; }));
    // A new position while stopped is taken over (the engine hears it with its next
    // search) but takes no cores.
    ASSERT_TRUE(s.layout->paste_fen(string("4k3/8/8/8/8/8/3P4/4K3 w - - 0 1")));
    ASSERT_TRUE(frames_until(s, 20, [&] { return view->refresh_countdown <= 0; }));
    {
        rw_mutex::read_lock guard(view->record->lock);
        char fen[128];
        *view->record->get_board().get_fen(fen, false) = '\0';
        EXPECT_STREQ(fen, "4k3/8/8/8/8/8/3P4/4K3 w - - 0 1");
    }
    EXPECT_FALSE(s.layout->analysing);
    EXPECT_EQ(used(s), (budget{16, 0, 0, 0}));

    // Analyze twice: on, then off.
    run_command(s, "cm_analyze");
    EXPECT_TRUE(s.layout->analysing);
    EXPECT_EQ(used(s), (budget{16, 1, 0, 0}));
    run_command(s, "cm_analyze");
    EXPECT_FALSE(s.layout->analysing);
    EXPECT_EQ(used(s), (budget{16, 0, 0, 0}));

    run_command(s, "cm_unload_engines");
    EXPECT_EQ(view->slots.count, 0);
    EXPECT_FALSE(view->reserved(reserved));
    ASSERT_TRUE(frames_until(s, 20, [&] { return s.layout->scheduler->task_count() == 0; }));
    EXPECT_EQ(used(s), budget());
    ASSERT_TRUE(frames_until(s, 20, [&] { return count_of(engine_log(s, "fa"), "quit") >= 1; }));
}

TEST(analysis_board, missing_engines_empty_sets_and_a_refused_budget)
{
    if (!std::filesystem::exists(shell_test::fake_engine))
        GTEST_SKIP() << shell_test::fake_engine << " is not built";
    shell_window s;
    ui_analysis* view = s.layout->analysis_view.get();
    ASSERT_NE(view, nullptr);

    // An empty set: nothing to start, an empty budget admitted.
    analysis_set(s, {});
    run_command(s, "cm_analyze");
    EXPECT_TRUE(s.layout->analysing);
    EXPECT_EQ(view->slots.count, 0);
    EXPECT_EQ(s.layout->scheduler->task_count(), 1);
    run_command(s, "cm_unload_engines");

    // A name the engine list lacks keeps its panel without an engine.
    analysis_set(s, {"gone"});
    run_command(s, "cm_analyze");
    ASSERT_EQ(view->slots.count, 1);
    EXPECT_EQ(view->slots[0]->engine.get(), nullptr);
    EXPECT_EQ(s.log_count("failed to find engine: gone"), 1);
    run_command(s, "cm_unload_engines");

    // More hash than the memory limit: refused, told, not analysing.
    add_logging_engine(s, "big", {"--option", "option name Hash type spin default 16 min 1 max 100000"});
    engine_entry* big = s.config->engines->find(text_ref::literal("big"));
    ASSERT_NE(big, nullptr);
    json_value hash = json_value::make_object();
    hash.set(string("type"), json_value::from_cstr("spin"));
    hash.set(string("value"), json_value::from_number(double(s.layout->scheduler->limits().memory + 1)));
    if (big->options.type != json_object)
        big->options = json_value::make_object();
    big->options.set(string("Hash"), hash);
    analysis_set(s, {"big"});
    run_command(s, "cm_analyze");
    ASSERT_TRUE(frames_until(s, 20, [&] { return view->slots[0]->engine->is_loaded(); }));
    EXPECT_FALSE(s.layout->analysing);
    EXPECT_EQ(s.message_count(4, "cannot start analysis: out of scheduler budget"), 1);
    run_command(s, "cm_unload_engines");
    ASSERT_TRUE(frames_until(s, 20, [&] { return s.layout->scheduler->task_count() == 0; }));
}

TEST(analysis_board, multipv_steps_stay_within_1_and_256)
{
    if (!std::filesystem::exists(shell_test::fake_engine))
        GTEST_SKIP() << shell_test::fake_engine << " is not built";
    shell_window s;
    add_logging_engine(s, "pv", {"--option", "option name MultiPV type spin default 1 min 1 max 256"});
    engine_entry* e = s.config->engines->find(text_ref::literal("pv"));
    ASSERT_NE(e, nullptr);
    analysis_set(s, {"pv"});
    ui_analysis* view = s.layout->analysis_view.get();
    struct step {
        double from;
        int32_t delta;
        double expected;
    };
    for (const step& c : {step{256, 1, 256}, step{1, -1, 1}, step{3.6, 1, 5}, step{10, -3, 7}}) {
        SCOPED_TRACE(c.from);
        json_value option = json_value::make_object();
        option.set(string("type"), json_value::from_cstr("spin"));
        option.set(string("value"), json_value::from_number(c.from));
        if (e->options.type != json_object)
            e->options = json_value::make_object();
        e->options.set(string("MultiPV"), option);
        view->load_engines();
        ASSERT_EQ(view->slots.count, 1);
        view->change_multipv(0, c.delta);
        ui_engine_output* panel = view->slots[0]->panel.get();
        ASSERT_NE(panel->engine_copy, nullptr);
        const json_value* value = panel->engine_copy->option_value(text_ref::literal("MultiPV"));
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->number, c.expected);
    }
    view->unload();
}

TEST(analysis_board, a_mate_set_on_the_scratchpad_ends_its_game)
{
    shell_window s;
    analysis_set(s, {});
    // Fool's mate: White is mated.
    ASSERT_TRUE(s.layout->paste_fen(string("rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3")));
    game_controller* tab = s.layout->current_tab.get();
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(frames_until(s, 10, [&] { return tab->game && tab->game->result != 0; }));
    EXPECT_EQ(tab->game->result, uint8_t(result_black_wins));
}

TEST(analysis_board, stockfish_lines_reach_its_panel)
{
    const char* stockfish = "/usr/games/stockfish";
    if (!std::filesystem::exists(stockfish) || shell_test::program_path("orvane").find(".exe") != std::string::npos)
        GTEST_SKIP() << "needs " << stockfish << " and the Linux build";
    shell_window s;
    engine_entry e;
    e.name = string("stockfish");
    e.command = string(stockfish);
    e.protocol = protocol_uci;
    s.config->engines->add(e);
    analysis_set(s, {"stockfish"});
    ui_analysis* view = s.layout->analysis_view.get();
    ASSERT_TRUE(s.layout->paste_fen(string("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3")));
    run_command(s, "cm_analyze");
    ASSERT_EQ(view->slots.count, 1);
    ui_engine_output* panel = view->slots[0]->panel.get();
    ASSERT_TRUE(frames_until(s, 30, [&] { return panel->list && panel->list->record_count() > 0; }));
    run_command(s, "cm_unload_engines");
    ASSERT_TRUE(frames_until(s, 20, [&] { return s.layout->scheduler->task_count() == 0; }));
}

// Velkor analyses the start position (a book position for its own moves) with
// lines in its panel: the book stays out of an infinite search.
TEST(analysis_board, velkor_lines_at_the_start_position_reach_its_panel)
{
    const std::filesystem::path velkor = std::filesystem::path(ORVANE_BIN_DIR) /
                                         std::filesystem::path(shell_test::program_path("velkor-sse42")).filename();
    if (!std::filesystem::exists(velkor))
        GTEST_SKIP() << velkor << " is not built";
    shell_window s;
    std::error_code ec;
    std::filesystem::copy_file(velkor, std::filesystem::path(s.folder.dir()) / velkor.filename(),
                               std::filesystem::copy_options::skip_existing, ec);
    engine_entry e;
    e.name = string("Velkor");
    e.command = string(velkor.filename().string().c_str());
    e.working_folder = string(s.folder.dir().c_str());
    e.protocol = protocol_uci;
    s.config->engines->add(e);
    analysis_set(s, {"Velkor"});
    ui_analysis* view = s.layout->analysis_view.get();
    ASSERT_TRUE(s.layout->paste_fen(string("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1")));
    run_command(s, "cm_analyze");
    ASSERT_EQ(view->slots.count, 1);
    ui_engine_output* panel = view->slots[0]->panel.get();
    // A scored line, not only the engine's text messages.
    auto scored_line = [&] {
        if (!panel->list)
            return false;
        for (int32_t i = 0; i < panel->list->record_count(); ++i) {
            const ui_engine_output_list::row_texts t = panel->list->texts_of(i, 1);
            if (!t.text_record && !t.score.empty() && !t.pv.empty())
                return true;
        }
        return false;
    };
    ASSERT_TRUE(frames_until(s, 30, scored_line));
    run_command(s, "cm_unload_engines");
    ASSERT_TRUE(frames_until(s, 20, [&] { return s.layout->scheduler->task_count() == 0; }));
}

// The main window goes while its analysis runs: the engines and the reservation go to
// the unloader before it stops (run under the sanitizers, this is the test).
TEST(analysis_board, the_main_window_closes_while_analysing)
{
    if (!std::filesystem::exists(shell_test::fake_engine))
        GTEST_SKIP() << shell_test::fake_engine << " is not built";
    shell_window s;
    add_logging_engine(s, "fa");
    add_logging_engine(s, "fb");
    analysis_set(s, {"fa", "fb"});
    run_command(s, "cm_analyze");
    ASSERT_TRUE(frames_until(s, 20, [&] { return count_of(engine_log(s, "fb"), "go infinite") >= 1; }));
    EXPECT_EQ(used(s), (budget{32, 2, 0, 0}));
}

// The "Engine options" window of a running analysis: a Hash change renews the
// reservation and the analysis goes on; more threads than the scheduler's cores stop
// it, and the stopped analysis holds its memory without cores.
TEST(analysis_board, an_option_change_renews_the_budget_or_stops_the_analysis)
{
    if (!std::filesystem::exists(shell_test::fake_engine))
        GTEST_SKIP() << shell_test::fake_engine << " is not built";
    shell_window s;
    add_logging_engine(s, "fo", {"--option", "option name Threads type spin default 1 min 1 max 512"});
    analysis_set(s, {"fo"});
    ui_analysis* view = s.layout->analysis_view.get();
    run_command(s, "cm_analyze");
    ASSERT_EQ(view->slots.count, 1);
    ASSERT_TRUE(frames_until(s, 20, [&] { return count_of(engine_log(s, "fo"), "go infinite") >= 1; }));
    EXPECT_EQ(used(s), (budget{16, 1, 0, 0}));

    ui_engine_options* editor = open_analysis_engine_options(s.main_window, *view, 0);
    ASSERT_NE(editor, nullptr);
    s.frames(1);
    spinbox* hash = spin_of(*editor, "Hash");
    spinbox* threads = spin_of(*editor, "Threads");
    ASSERT_NE(hash, nullptr);
    ASSERT_NE(threads, nullptr);

    hash->set_value(64);
    EXPECT_EQ(used(s), (budget{64, 1, 0, 0}));
    budget reserved;
    ASSERT_TRUE(view->reserved(reserved));
    EXPECT_EQ(reserved, (budget{64, 1, 0, 0}));
    EXPECT_TRUE(view->running);
    EXPECT_EQ(s.message_count(4, "option change would violate scheduler budget, stopped analysis"), 0);

    const int32_t cores = s.layout->scheduler->limits().cores;
    ASSERT_LT(cores, 512);
    threads->set_value(double(cores + 1));
    EXPECT_EQ(view->slots[0]->engine->threads_option(), cores + 1);
    EXPECT_FALSE(view->running);
    EXPECT_EQ(s.message_count(4, "option change would violate scheduler budget, stopped analysis"), 1);
    EXPECT_EQ(used(s), (budget{64, 0, 0, 0}));
    EXPECT_FALSE(s.layout->scheduler->over_limits());
    // The Analyze command is no longer checked.
    s.frames(1);
    EXPECT_FALSE(s.layout->analysing);
    ASSERT_TRUE(frames_until(s, 10, [&] { return count_of(engine_log(s, "fo"), "stop") >= 1; }))
        << engine_log(s, "fo");

    run_command(s, "cm_unload_engines");
    ASSERT_TRUE(frames_until(s, 20, [&] { return s.layout->scheduler->task_count() == 0; }));
}
