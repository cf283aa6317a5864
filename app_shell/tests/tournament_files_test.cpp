// A tournament's files in the main window, in process on the null window backend: a
// ".tour" file another run holds is neither loaded nor started over, with a message in
// red; a write that fails pauses the tournament with one message, no game starts after
// it, and resumed it writes what waited and finishes with every game in its PGN. A
// tournament the window lets go of (aborted while its games run, or its finished tab
// closed) is released at once: its lock is free and it opens again in the same run.
// Nothing hangs: each wait has a generous deadline.
#include "fake_engine_setup.h"
#include "framework/io/file_lock.h"
#include "framework/ui/button.h"
#include "framework/ui/message_box.h"
#include "games/tournament.h"
#include "shell_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace orvane;
using namespace tessel;
using namespace shell_test;

namespace {

using shell_test::count_of;

}  // namespace

TEST(tournament_files, a_tournament_the_window_lets_go_of_is_released_at_once)
{
    if (!std::filesystem::exists(fake_engine))
        GTEST_SKIP() << fake_engine << " is not built";
    struct way {
        const char* name;
        int32_t cycles;
        bool abort;  // else its tab is closed once it finished
    };
    for (const way& w : {way{"aborted", 2, true}, way{"done", 1, false}}) {
        SCOPED_TRACE(w.name);
        shell_window s;
        set_clock(s, 2.0, 0.1);
        for (const char* name : {"one", "two", "three"})
            add_engine(s, name, {"--delay", "20"});
        tournament_setup r = s.request({"one", "two", "three"}, w.name);
        r.settings.cycles = w.cycles;
        ASSERT_TRUE(s.layout->start_tournament(r));
        weak_ref held(s.layout->tournaments[0].get());
        tournament* t = s.layout->tournaments[0].get();
        const std::string tour = t->tour_path.c_str();
        const int32_t games = t->pairings.pairings.count;
        auto tournament_tab = [&]() -> tab_record* {
            for (tab_record& record : s.layout->tabs)
                if (record.kind == tab_tournament)
                    return &record;
            return nullptr;
        };
        if (w.abort) {
            ASSERT_TRUE(frames_until(s, 120, [&] { return t->finished_count >= 1 && t->running.count() > 0; }))
                << "finished " << t->finished_count << ", running " << t->running.count();
            // Abort and Yes on the tournament's own tab.
            ASSERT_TRUE(tournament_tab());
            tournament_tab()->button->click();
            s.layout->abort_tournament();
            s.frames(2);
            messagebox* box = box_titled(s, "Abort tournament");
            ASSERT_TRUE(box);
            box->on_button(messagebox_yes);
        } else {
            ASSERT_TRUE(frames_until(s, 120, [&] { return t->is_finished() && t->running.count() == 0; }))
                << "finished " << t->finished_count << " of " << games;
            // "Pause tournaments" stops the last game tab's countdown to its close: it
            // goes with the tournament's tab.
            s.layout->tournaments_paused = true;
            s.frames(2);
            ASSERT_GE(s.layout->tabs.count, 2);
            ASSERT_TRUE(tournament_tab());
            s.layout->close_tab(tournament_tab()->controller.get(), false);
            for (const tab_record& record : s.layout->tabs)
                EXPECT_NE(record.kind, int32_t(tab_tournament_game));
        }
        t = nullptr;
        ASSERT_EQ(s.layout->tournaments.count, 0);
        // Its last file writes run on the unloader's thread, which may drop the last
        // reference: the lock goes at the end of the final save there.
        file_lock other;
        ASSERT_TRUE(frames_until(s, 30, [&] {
            return !held.lock_as<tournament>() && other.acquire(string((tour + ".lock").c_str())) == file_lock::locked;
        }));
        other.release();

        // Opened again in the same run, with every game it recorded.
        ASSERT_TRUE(s.layout->load_tournament(string(tour.c_str())));
        ASSERT_EQ(s.layout->tournaments.count, 1);
        t = s.layout->tournaments[0].get();
        EXPECT_EQ(t->is_finished(), !w.abort);
        EXPECT_GE(t->finished_count, 1);
        for (int32_t g = 0; g < games; ++g) {
            string text;
            EXPECT_EQ(t->load_pairing(g, text), t->finished.find(g) >= 0) << g;
        }
        EXPECT_EQ(s.log_count("is in use"), 0);
    }
}

TEST(tournament_files, a_tour_file_another_run_holds_is_refused)
{
    shell_window s;
    tournament* t = s.start_paused({"a", "b"}, "held");
    ASSERT_TRUE(t);
    const std::string tour = t->tour_path.c_str();
    s.layout->close_tab(s.layout->tabs.last().controller.get(), true);
    ASSERT_EQ(s.layout->tournaments.count, 0);

    // Another program runs it now.
    file_lock other;
    ASSERT_EQ(other.acquire(string((tour + ".lock").c_str())), file_lock::locked);
    const std::string in_use = "tournament file " + tour + " is in use";
    EXPECT_FALSE(s.layout->load_tournament(string(tour.c_str())));
    EXPECT_FALSE(s.layout->start_tournament(s.request({"a", "b"}, "held")));
    EXPECT_EQ(s.layout->tournaments.count, 0);
    EXPECT_EQ(s.message_count(5, in_use), 2);

    other.release();
    EXPECT_TRUE(s.layout->load_tournament(string(tour.c_str())));
    EXPECT_EQ(s.layout->tournaments.count, 1);
}

TEST(tournament_files, a_failed_write_pauses_with_one_message_and_the_resume_writes_every_game)
{
    if (!std::filesystem::exists(fake_engine))
        GTEST_SKIP() << fake_engine << " is not built";
    shell_window s;
    set_clock(s, 2.0, 0.1);
    add_engine(s, "one", {});
    add_engine(s, "two", {});
    tournament_setup r = s.request({"one", "two"}, "blocked");
    r.settings.cycles = 4;
    r.settings.disable_concurrency = true;  // one game at a time
    r.settings.start_paused = true;
    r.settings.tc_set[0] = r.settings.tc_set[1] = 0;
    ASSERT_TRUE(s.layout->start_tournament(r));
    tournament* t = s.layout->tournaments[0].get();
    // A folder has taken the PGN's name: the first game's text cannot be written.
    const std::string pgn = t->pgn_path.c_str();
    std::filesystem::create_directories(pgn);
    t->paused = false;
    const std::string paused = "tournament blocked paused: cannot write " + pgn;
    ASSERT_TRUE(frames_until(s, 120, [&] { return s.message_count(5, paused) > 0; }))
        << "finished " << t->finished_count << ", running " << t->running.count();
    // Nothing starts after the game whose text waits.
    s.frames(20);
    EXPECT_TRUE(t->paused);
    EXPECT_EQ(t->running.count(), 0);
    EXPECT_EQ(t->finished_count, 1);
    EXPECT_EQ(s.message_count(5, paused), 1);
    EXPECT_EQ(s.log_count("tournament finished"), 0);

    // Room again, and the user resumes.
    std::filesystem::remove(pgn);
    t->paused = false;
    ASSERT_TRUE(frames_until(s, 240, [&] { return s.log_count("tournament finished: blocked") > 0; }))
        << "finished " << t->finished_count << ", running " << t->running.count();
    EXPECT_EQ(s.message_count(5, paused), 1);
    for (int32_t g = 0; g < 4; ++g) {
        string text;
        EXPECT_TRUE(t->load_pairing(g, text)) << g;
    }
    std::ifstream in(pgn, std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(count_of(all, "[Event "), 4u) << all;
}
