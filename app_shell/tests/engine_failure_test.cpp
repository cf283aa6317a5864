// Misbehaving engines in tournaments of the main window, in process on the null window
// backend with the project's fake engine: an engine that crashes, hangs or plays an
// illegal move loses its game with the matching reason, and one that never finishes
// its handshake or exits at once is reported once, its game is queued again, its
// tournament paused and the debug console shown.
// Nothing hangs: each case has a generous deadline.
#include "chess/result_reason.h"
#include "fake_engine_setup.h"
#include "framework/ui/button.h"
#include "framework/ui/checkbox.h"
#include "framework/ui/multi_edit.h"
#include "framework/ui/window.h"
#include "games/game_controller.h"
#include "games/tournament.h"
#include "shell_window.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace orvane;
using namespace tessel;
using namespace shell_test;

TEST(engine_failure, crash_hang_and_illegal_move_lose_with_their_reasons)
{
    if (!std::filesystem::exists(fake_engine))
        GTEST_SKIP() << fake_engine << " is not built";
    shell_window s;
    set_clock(s, 2.0, 0.1);
    add_engine(s, "good", {});
    add_engine(s, "crash", {"--crash-at", "3"});
    add_engine(s, "hang", {"--hang-at", "3"});
    add_engine(s, "illegal", {"--illegal-at", "3"});
    tournament_setup r = s.request({"good", "crash", "hang", "illegal"}, "faults");
    r.settings.type = tournament_gauntlet;
    r.settings.seeds = 1;
    r.settings.cycles = 2;
    r.settings.tc_set[0] = r.settings.tc_set[1] = 0;
    ASSERT_TRUE(s.layout->start_tournament(r));
    tournament* t = s.layout->tournaments[0].get();
    ASSERT_EQ(t->pairings.pairings.count, 6);
    ASSERT_TRUE(frames_until(s, 120, [&] { return t->is_finished(); }))
        << "finished " << t->finished_count << " of 6, running " << t->running.count();
    for (int32_t n = 0; n < t->pairings.pairings.count; ++n) {
        SCOPED_TRACE(n);
        const pairing& p = t->pairings.pairings[n];
        finished_game done;
        ASSERT_TRUE(t->finished_game_info(n, done));
        const int faulty_side = t->participants[p.white] == "good" ? 1 : 0;
        const std::string faulty = t->participants[faulty_side == 0 ? p.white : p.black].c_str();
        EXPECT_EQ(done.result_code, faulty_side == 0 ? result_black_wins : result_white_wins) << faulty;
        const uint8_t base = faulty == "crash"  ? reason_white_disconnects
                             : faulty == "hang" ? reason_white_time_forfeit
                                                : reason_white_illegal_move;
        EXPECT_EQ(done.result_reason, uint8_t(base + faulty_side)) << faulty;
    }
    EXPECT_FALSE(t->paused);
}

TEST(engine_failure, an_engine_that_fails_to_start_pauses_its_tournament_and_requeues_the_game)
{
    if (!std::filesystem::exists(fake_engine))
        GTEST_SKIP() << fake_engine << " is not built";
    // One that never finishes its handshake, one that exits at once (a refused option).
    const struct {
        const char* name;
        const char* argument;
        const char* reason;  // the start of the report's reason
        const char* said;    // a line the engine printed, or none
    } cases[] = {{"mute", "--no-handshake", "no \"uciok\" within ", nullptr},
                 {"quitter", "--no-such-option", "the program ended with exit code ",
                  "    ! fake-engine: bad option \"--no-such-option\""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shell_window s;
        set_clock(s, 2.0, 0.1);
        add_engine(s, "good", {});
        add_engine(s, c.name, {c.argument});
        tournament_setup r = s.request({"good", c.name}, c.name);
        r.settings.tc_set[0] = r.settings.tc_set[1] = 0;
        ASSERT_TRUE(s.layout->start_tournament(r));
        tournament* t = s.layout->tournaments[0].get();
        ASSERT_TRUE(frames_until(s, 60, [&] { return t->paused && t->running.count() == 0; }));
        // Its tab closes after the frame; the game waits in the replay queue.
        s.frames(5);
        EXPECT_EQ(t->finished_count, 0);
        EXPECT_TRUE(t->is_queued(0));
        for (const tab_record& tab : s.layout->tabs)
            EXPECT_NE(tab.kind, int32_t(tab_tournament_game));
        EXPECT_EQ(s.log_count(std::string("failed to start engine ") + c.name), 1);
        // The failure opened one report beside the main window, not modal, whose text
        // says why and what the engine printed.
        int reports = 0;
        std::string text;
        for (strong_ref<window>& w : s.app->windows_snapshot()) {
            EXPECT_NE(std::string(w->get_name().c_str()), "Debug console");
            if (std::string(w->get_name().c_str()) != "Engine failed to start")
                continue;
            ++reports;
            EXPECT_FALSE(w->is_modal());
            ASSERT_EQ(w->child_count(), 1);
            widget* child = w->child(0);
            EXPECT_EQ(child->width(), w->width());
            EXPECT_EQ(child->height(), w->height());
            EXPECT_GT(child->height(), 100);
            text = static_cast<multi_edit*>(child)->text().c_str();
        }
        EXPECT_EQ(reports, 1);
        const std::string head = std::string("failed to start engine ") + c.name + ": " + c.reason;
        EXPECT_EQ(text.rfind(head, 0), 0u) << text;
        if (c.said)
            EXPECT_NE(text.find(std::string("the engine's last lines:\n") + c.said + "\n"), std::string::npos) << text;
        else
            EXPECT_NE(text.find("the engine printed nothing\n"), std::string::npos) << text;
        // Back on the tournament's tab the "Pause" box shows the pause.
        for (tab_record& tab : s.layout->tabs)
            if (tab.kind == tab_tournament && tab.button)
                tab.button->click();
        s.frames(1);
        EXPECT_EQ(s.layout->current_tournament(), t);
        EXPECT_EQ(s.layout->pause_check->state, 1);
        EXPECT_FALSE(s.layout->tournaments_paused);
    }
}
