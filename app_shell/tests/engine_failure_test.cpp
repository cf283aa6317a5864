// Misbehaving engines in tournaments of the main window, in process on the null window
// backend with the project's fake engine: an engine that crashes, hangs or plays an
// illegal move loses its game with the matching reason, and one that never finishes
// its handshake or exits at once is logged and posted to the user once, its game is
// queued again, its tournament paused and the debug console shown with its lines.
// Nothing hangs: each case has a generous deadline.
#include "chess/result_reason.h"
#include "fake_engine_setup.h"
#include "framework/ui/button.h"
#include "framework/ui/checkbox.h"
#include "framework/ui/window.h"
#include "games/game_controller.h"
#include "games/tournament.h"
#include "shell_window.h"
#include "views/ui_console.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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

TEST(engine_failure, an_engine_that_fails_to_start_pauses_its_tournament_and_shows_the_debug_console)
{
    if (!std::filesystem::exists(fake_engine))
        GTEST_SKIP() << fake_engine << " is not built";
    // One that never finishes its handshake, one that exits at once (a refused option).
    const struct {
        const char* name;
        const char* argument;
        const char* second_argument;  // or none
        const char* reason;  // the start of the failure's reason
        const char* said;    // a line of the engine the console shows
    } cases[] = {{"mute", "--banner", "--no-handshake", "no \"uciok\" within ",
                  "engine mute printed: fake-engine by nobody, a scripted engine for tests"},
                 {"quitter", "--no-such-option", nullptr, "the program ended with exit code ",
                  "engine writes to stderr: fake-engine: bad option \"--no-such-option\""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shell_window s;
        set_clock(s, 2.0, 0.1);
        add_engine(s, "good", {});
        if (c.second_argument)
            add_engine(s, c.name, {c.argument, c.second_argument});
        else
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
        // Logged once and posted once to the user, with the reason.
        const std::string head = std::string("failed to start engine ") + c.name + ": " + c.reason;
        EXPECT_EQ(s.log_count(std::string("failed to start engine ") + c.name), 1);
        std::string posted;
        int posts = 0;
        for (int32_t i = 0; i < s.layout->message_overlay->count(); ++i) {
            int32_t level = 0;
            string text;
            if (s.layout->message_overlay->entry(i, level, text) && level == 5 &&
                std::string(text.c_str()).rfind(head, 0) == 0) {
                posted = text.c_str();
                ++posts;
            }
        }
        EXPECT_EQ(posts, 1) << posted;
        // The debug console, modal, filling its window, shows the failure and the
        // engine's line.
        int consoles = 0;
        for (strong_ref<window>& w : s.app->windows_snapshot()) {
            EXPECT_NE(std::string(w->get_name().c_str()), "Engine failed to start");
            if (std::string(w->get_name().c_str()) != "Debug console")
                continue;
            ++consoles;
            EXPECT_TRUE(w->is_modal());
            EXPECT_EQ(w->width(), 750);
            EXPECT_EQ(w->height(), 550);
            ASSERT_EQ(w->child_count(), 1);
            EXPECT_EQ(w->child(0), s.layout->console.get());
            EXPECT_EQ(w->child(0)->height(), w->height());
        }
        EXPECT_EQ(consoles, 1);
        std::vector<std::string> lines;
        console_line line;
        for (int32_t k = 0; s.layout->console->line(k, line); ++k)
            lines.emplace_back(line.text.c_str());
        auto shown = [&lines](const std::string& text) {
            for (const std::string& l : lines)
                if (l.find(text) != std::string::npos)
                    return true;
            return false;
        };
        EXPECT_TRUE(shown(posted));
        EXPECT_TRUE(shown(c.said));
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
