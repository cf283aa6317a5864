// The tournament without engines: scheduling, finished games and their PGN offsets
// (written even when the tournament is let go before the unload thread gets to them),
// the replay queue, the ".tour" file read back (every version from 2 on through a
// writer of the old layouts kept here), and the refusal of damaged files.
#include "chess/result_reason.h"
#include "configuration/book_config.h"
#include "configuration/config_set.h"
#include "configuration/new_game_settings.h"
#include "configuration/sprt_config.h"
#include "configuration/tournament_config.h"
#include "engines/engine_unloader.h"
#include "framework/core/crc32.h"
#include "framework/core/event.h"
#include "framework/core/memory_stream.h"
#include "framework/core/stream_bool.h"
#include "framework/core/stream_int32.h"
#include "framework/io/container_format.h"
#include "framework/io/deflate_stream.h"
#include "framework/io/file.h"
#include "games/tournament.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace {

namespace fs = std::filesystem;

struct temp_dir {
    fs::path root;
    temp_dir()
    {
        root = fs::temp_directory_path() /
               ("orvane_tour_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    ~temp_dir() { fs::remove_all(root); }
    string file(const char* name) const { return string((root / name).generic_string().c_str()); }
};

std::string slurp(const string& name)
{
    std::ifstream in(name.c_str(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

tournament_create_args args_of(uint8_t type, std::initializer_list<const char*> names, const string& tour)
{
    tournament_create_args a;
    a.settings.type = type;
    a.settings.cycles = 1;
    a.settings.rounds = 3;
    for (const char* n : names)
        a.participants.push(string(n));
    a.tour_file = tour;
    a.name = "test event";
    return a;
}

string pgn_of(int32_t game)
{
    char text[128];
    std::snprintf(text, sizeof text, "[Event \"e\"]\n[Round \"9.9\"]\n\n1. e4 e5 {game %d} 1-0\n\n", game);
    return string(text);
}

// Plays the next game of a tournament with a fixed result; false when none is ready.
bool play_one(tournament& t, uint8_t code, uint8_t reason, int32_t* played = nullptr)
{
    int32_t game = -1;
    new_game_settings s;
    opening_line line;
    if (!t.peek_next_pairing(game, s, line))
        return false;
    t.take_pairing();
    const pairing& p = t.pairings.pairings[game];
    t.game_finished(game, p.white, p.black, code, reason, pgn_of(game), string(), 20);
    if (played)
        *played = game;
    return true;
}

TEST(tournament, refuses_duplicate_names_and_empty_schedules)
{
    temp_dir dir;
    string error;
    EXPECT_FALSE(tournament::create(args_of(tournament_round_robin, {"a", "b", "a"}, dir.file("t")), &error));
    EXPECT_STREQ(error.c_str(), "duplicate participant a");
    EXPECT_FALSE(tournament::create(args_of(tournament_round_robin, {"a"}, dir.file("t")), &error));
    EXPECT_STREQ(error.c_str(), "no pairings generated");
    EXPECT_FALSE(tournament::create(args_of(tournament_team_match, {"a", "b", "c"}, dir.file("t")), &error));
}

TEST(tournament, paths_come_from_the_tour_name)
{
    temp_dir dir;
    strong_ref<tournament> t = tournament::create(args_of(tournament_round_robin, {"a", "b"}, dir.file("x")), nullptr);
    ASSERT_TRUE(t);
    EXPECT_STREQ(t->tour_file.c_str(), dir.file("x.tour").c_str());
    EXPECT_STREQ(t->pgn_path.c_str(), dir.file("x.pgn").c_str());
    EXPECT_STREQ(t->anomaly_path.c_str(), dir.file("x.anomaly.log").c_str());
    EXPECT_STREQ(t->cross_html_path.c_str(), dir.file("x.cross.html").c_str());
    EXPECT_STREQ(t->debug_path.c_str(), dir.file("x.debug").c_str());
}

TEST(tournament, finished_games_land_at_their_offsets_and_read_back)
{
    temp_dir dir;
    strong_ref<tournament> t =
        tournament::create(args_of(tournament_round_robin, {"a", "b", "c"}, dir.file("rr")), nullptr);
    ASSERT_TRUE(t);
    int32_t played = 0;
    while (play_one(*t, result_white_wins, reason_white_mates))
        played++;
    EXPECT_EQ(played, 3);
    EXPECT_TRUE(t->is_finished());
    EXPECT_TRUE(t->take_finished_event());
    EXPECT_FALSE(t->take_finished_event());
    std::string all = slurp(t->pgn_path);
    EXPECT_EQ(all, std::string(pgn_of(0).c_str()) + pgn_of(1).c_str() + pgn_of(2).c_str());
    string back;
    ASSERT_TRUE(t->load_pairing(1, back));
    // The Round tag follows the schedule: three single-game rounds.
    EXPECT_NE(std::string(back.c_str()).find("[Round \"2\"]"), std::string::npos);
    EXPECT_FALSE(slurp(t->cross_txt_path).empty());
}

TEST(tournament, a_failed_write_leaves_later_offsets_right)
{
    temp_dir dir;
    strong_ref<tournament> t =
        tournament::create(args_of(tournament_round_robin, {"a", "b", "c"}, dir.file("gap")), nullptr);
    ASSERT_TRUE(t);
    ASSERT_TRUE(play_one(*t, result_draw, reason_repetition));
    // Another program cuts the file while a resumed tournament has it closed: the next
    // game is still written at its own offset, padded with line feeds, and reads back;
    // the cut one fails its checksum.
    t->resumed = true;
    t->pgn_stream.reset();
    fs::resize_file(t->pgn_path.c_str(), 5);
    int32_t second = -1;
    ASSERT_TRUE(play_one(*t, result_draw, reason_repetition, &second));
    string back;
    EXPECT_FALSE(t->load_pairing(0, back));
    ASSERT_TRUE(t->load_pairing(second, back));
    finished_game info;
    ASSERT_TRUE(t->finished_game_info(second, info));
    EXPECT_EQ(info.pgn_offset, uint64_t(pgn_of(0).length()));
}

TEST(tournament, replay_queue_and_unfair_openings)
{
    temp_dir dir;
    strong_ref<tournament> t =
        tournament::create(args_of(tournament_round_robin, {"a", "b", "c", "d"}, dir.file("q")), nullptr);
    ASSERT_TRUE(t);
    ASSERT_TRUE(play_one(*t, result_white_wins, reason_white_mates));
    ASSERT_TRUE(play_one(*t, result_white_wins, reason_white_mates));
    EXPECT_TRUE(t->queue_replay(1));
    EXPECT_FALSE(t->queue_replay(1));
    EXPECT_FALSE(t->queue_replay(5));  // never started
    EXPECT_EQ(t->finished_count, 1);
    int32_t game = -1;
    new_game_settings s;
    opening_line line;
    ASSERT_TRUE(t->peek_next_pairing(game, s, line));
    EXPECT_EQ(game, 1);
    EXPECT_TRUE(t->take_pairing());
    // An unfair opening gets no PGN entry, a fresh opening, and is played again first.
    int32_t before = t->pairings.pairings[1].opening;
    t->game_finished(1, 1, 2, result_white_wins, reason_unfair_opening, pgn_of(1), string(), 10);
    EXPECT_NE(t->pairings.pairings[1].opening, before);
    EXPECT_TRUE(t->is_queued(1));
    EXPECT_EQ(t->reopened_games.count, 1);
}

TEST(tournament, log_delays_the_next_game_two_ticks_and_disable_concurrency_waits)
{
    temp_dir dir;
    tournament_create_args a = args_of(tournament_round_robin, {"a", "b", "c"}, dir.file("d"));
    a.settings.log = true;
    a.settings.disable_concurrency = true;
    strong_ref<tournament> t = tournament::create(a, nullptr);
    ASSERT_TRUE(t);
    int32_t game;
    new_game_settings s;
    opening_line line;
    ASSERT_TRUE(t->peek_next_pairing(game, s, line));
    t->take_pairing();
    EXPECT_FALSE(t->peek_next_pairing(game, s, line));  // one runs already
    t->write_debug_log(text_ref::literal("line one"));
    t->game_finished(0, 1, 2, result_draw, reason_repetition, pgn_of(0), string(), 5);
    EXPECT_FALSE(t->peek_next_pairing(game, s, line));
    t->tick();
    EXPECT_FALSE(t->peek_next_pairing(game, s, line));
    t->tick();
    EXPECT_TRUE(t->peek_next_pairing(game, s, line));
    EXPECT_EQ(slurp(t->debug_path), "line one\r\n");
}

TEST(tournament, save_and_load_keep_the_state)
{
    temp_dir dir;
    tournament_create_args a = args_of(tournament_gauntlet, {"a", "b", "c", "d"}, dir.file("g"));
    a.settings.cycles = 3;
    strong_ref<tournament> t = tournament::create(a, nullptr);
    ASSERT_TRUE(t);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(play_one(*t, i % 2 ? result_draw : result_black_wins, i % 2 ? reason_repetition : reason_black_mates));
    t->queue_replay(3);
    t->queue_replay(1);
    int32_t game;
    new_game_settings s;
    opening_line line;
    ASSERT_TRUE(t->peek_next_pairing(game, s, line));
    t->take_pairing();  // game 3 is running when saved
    ASSERT_TRUE(t->save_now());
    string text = t->table.get_text();
    string tour = t->tour_path;
    t.reset();

    strong_ref<tournament> back = tournament::open(tour, nullptr, nullptr);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->paused);
    EXPECT_EQ(back->next_game, 5);
    // The running game went back to the queue behind game 1, its result withdrawn.
    ASSERT_EQ(back->replay_queue.count, 2);
    EXPECT_EQ(back->replay_queue.at(0), 1);
    EXPECT_EQ(back->replay_queue.at(1), 3);
    EXPECT_EQ(back->finished.count(), 3);
    EXPECT_EQ(back->pgn_size, uint64_t(slurp(back->pgn_path).size()));
    string pgn;
    EXPECT_TRUE(back->load_pairing(4, pgn));
    EXPECT_EQ(back->table.player_row(0).wins + back->table.player_row(0).losses + back->table.player_row(0).draws, 3);
}

TEST(tournament, a_moved_copy_writes_beside_itself)
{
    temp_dir dir;
    strong_ref<tournament> t = tournament::create(args_of(tournament_round_robin, {"a", "b", "c"}, dir.file("m")), nullptr);
    ASSERT_TRUE(t);
    ASSERT_TRUE(play_one(*t, result_draw, reason_repetition));
    ASSERT_TRUE(t->save_now());
    string tour = t->tour_path;
    string pgn = t->pgn_path;
    t.reset();
    fs::create_directories(dir.root / "moved");
    fs::rename(tour.c_str(), (dir.root / "moved" / "m.tour"));
    fs::rename(pgn.c_str(), (dir.root / "moved" / "m.pgn"));
    strong_ref<tournament> back = tournament::open(dir.file("moved/m.tour"), nullptr, nullptr);
    ASSERT_TRUE(back);
    EXPECT_STREQ(back->pgn_path.c_str(), dir.file("moved/m.pgn").c_str());
    string text;
    EXPECT_TRUE(back->load_pairing(0, text));
    back->paused = false;
    ASSERT_TRUE(play_one(*back, result_draw, reason_repetition));
    back.reset();
    EXPECT_FALSE(fs::exists(pgn.c_str()));
}

TEST(tournament, a_missing_pgn_is_not_emptied_and_a_failed_save_keeps_the_old_file)
{
    temp_dir dir;
    strong_ref<tournament> t = tournament::create(args_of(tournament_round_robin, {"a", "b", "c"}, dir.file("f")), nullptr);
    ASSERT_TRUE(t);
    ASSERT_TRUE(play_one(*t, result_draw, reason_repetition));
    ASSERT_TRUE(t->save_now());
    std::string old_tour = slurp(t->tour_path);
    // A save into a folder that is gone fails and says so; the tournament stays dirty.
    string real = t->tour_path;
    t->tour_path = dir.file("gone/f.tour");
    EXPECT_FALSE(t->save_now());
    EXPECT_TRUE(t->dirty);
    t->tour_path = real;
    t->dirty = false;
    EXPECT_EQ(slurp(real), old_tour);
    std::string old_pgn = slurp(t->pgn_path);
    t.reset();

    // A resumed tournament whose PGN did not open at load keeps the old games and
    // appends at the file's real end.
    strong_ref<tournament> back = tournament::open(real, nullptr, nullptr);
    ASSERT_TRUE(back);
    back->pgn_stream.reset();
    back->pgn_size = 0;
    back->paused = false;
    int32_t game = -1;
    ASSERT_TRUE(play_one(*back, result_draw, reason_repetition, &game));
    EXPECT_EQ(slurp(back->pgn_path), old_pgn + pgn_of(game).c_str());
    string text;
    EXPECT_TRUE(back->load_pairing(0, text));
    EXPECT_TRUE(back->load_pairing(game, text));
}

// A save or a PGN write that fails (a full disk, say) pauses the tournament with one
// message, and no game starts meanwhile. Resumed, it writes what waited, in order: the
// PGN holds every game once, where the ".tour" file says.
TEST(tournament, a_failed_write_pauses_and_the_resume_writes_what_waited)
{
    for (bool failing_save : {true, false}) {
        SCOPED_TRACE(failing_save ? "the .tour save fails" : "the pgn write fails");
        temp_dir dir;
        strong_ref<tournament> t =
            tournament::create(args_of(tournament_round_robin, {"a", "b", "c"}, dir.file("full")), nullptr);
        ASSERT_TRUE(t);
        ASSERT_TRUE(play_one(*t, result_white_wins, reason_white_mates));
        const string tour = t->tour_path, pgn = t->pgn_path;
        const string failing = failing_save ? dir.file("gone/full.tour") : pgn;
        if (failing_save) {
            t->tour_path = failing;
        } else {
            strong_ref<file> read_only = make_ref<file>();
            ASSERT_TRUE(read_only->open(pgn, file_read, file_share_read | file_share_write));
            t->pgn_stream = read_only;
        }
        ASSERT_TRUE(play_one(*t, result_draw, reason_repetition));
        int32_t game = -1;
        new_game_settings s;
        opening_line line;
        EXPECT_FALSE(t->peek_next_pairing(game, s, line));  // even before the tick
        t->tick();
        EXPECT_TRUE(t->paused);
        string text;
        ASSERT_TRUE(t->take_write_error(text));
        EXPECT_EQ(std::string(text.c_str()), "tournament test event paused: cannot write " + std::string(failing.c_str()));
        EXPECT_FALSE(t->take_write_error(text));
        t->tick();
        EXPECT_FALSE(t->take_write_error(text));
        EXPECT_EQ(slurp(pgn), std::string(pgn_of(0).c_str()));

        // Space again; the user resumes.
        if (failing_save) {
            t->tour_path = tour;
        } else {
            strong_ref<file> writable = make_ref<file>();
            ASSERT_TRUE(writable->open(pgn, file_write, file_share_read));
            t->pgn_stream = writable;
        }
        t->paused = false;
        t->tick();
        EXPECT_FALSE(t->take_write_error(text));
        EXPECT_EQ(slurp(pgn), std::string(pgn_of(0).c_str()) + pgn_of(1).c_str());
        while (play_one(*t, result_black_wins, reason_black_mates)) {
        }
        EXPECT_TRUE(t->is_finished());
        t.reset();
        EXPECT_EQ(slurp(pgn), std::string(pgn_of(0).c_str()) + pgn_of(1).c_str() + pgn_of(2).c_str());
        strong_ref<tournament> back = tournament::open(tour, nullptr, nullptr);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->finished_count, 3);
        for (int32_t g = 0; g < 3; ++g) {
            string stored;
            EXPECT_TRUE(back->load_pairing(g, stored)) << g;
        }
    }
}

// One run per ".tour" file: a second creation or load, in this program or another, is
// refused and touches nothing (not the debug log a new tournament would empty); the
// file can still be read for a dump, and is free again once the first lets it go.
TEST(tournament, a_tour_file_is_run_by_one_tournament_at_a_time)
{
    temp_dir dir;
    tournament_create_args a = args_of(tournament_round_robin, {"a", "b", "c"}, dir.file("one"));
    a.settings.log = true;
    a.settings.disable_concurrency = true;
    strong_ref<tournament> t = tournament::create(a, nullptr);
    ASSERT_TRUE(t);
    ASSERT_TRUE(play_one(*t, result_draw, reason_repetition));
    t->write_debug_log(text_ref::literal("line one"));
    ASSERT_TRUE(t->save_now());
    const string tour = t->tour_path;
    const std::string before_tour = slurp(tour), before_pgn = slurp(t->pgn_path), before_debug = slurp(t->debug_path);
    ASSERT_EQ(before_debug, "line one\r\n");
    const std::string in_use = "tournament file " + std::string(tour.c_str()) + " is in use";

    string error;
    EXPECT_FALSE(tournament::create(a, &error));
    EXPECT_EQ(std::string(error.c_str()), in_use);
    error = string();
    EXPECT_FALSE(tournament::open(tour, nullptr, nullptr, &error));
    EXPECT_EQ(std::string(error.c_str()), in_use);
    EXPECT_EQ(slurp(tour), before_tour);
    EXPECT_EQ(slurp(t->pgn_path), before_pgn);
    EXPECT_EQ(slurp(t->debug_path), before_debug);
    EXPECT_TRUE(read_tour_file(tour, nullptr, &error));
    // A new tournament's file is made exclusively: this one exists.
    EXPECT_FALSE(t->claim_tour_file());

    t.reset();
    strong_ref<tournament> back = tournament::open(tour, nullptr, nullptr, &error);
    ASSERT_TRUE(back) << error.c_str();
    EXPECT_EQ(back->finished_count, 1);
    EXPECT_FALSE(tournament::open(tour, nullptr, nullptr, &error));
}

// Where no lock can be made (a folder this user may not write, a file system without
// locks) the file opens read-only: paused with its schedule, crosstable and games; it
// starts no game and writes nothing, not even at its release. A folder that has taken
// the lock file's name stops root as well; a folder without write rights stops other
// users only (the case is skipped where it does not stop this one).
TEST(tournament, a_tour_file_that_cannot_be_locked_opens_read_only)
{
    temp_dir dir;
    fs::create_directories(dir.root / "ro");
    tournament_create_args a = args_of(tournament_round_robin, {"a", "b", "c"}, dir.file("ro/r"));
    a.settings.log = true;
    a.settings.disable_concurrency = true;  // a debug log as well
    strong_ref<tournament> t = tournament::create(a, nullptr);
    ASSERT_TRUE(t);
    ASSERT_TRUE(play_one(*t, result_draw, reason_repetition));
    t->write_debug_log(text_ref::literal("line one"));
    ASSERT_TRUE(t->save_now());
    const string tour = t->tour_path, pgn = t->pgn_path, debug = t->debug_path;
    const string table = t->table.get_text();
    t.reset();
    {
        // A torn game after the recorded one, which a load that may write cuts off.
        std::ofstream tail(pgn.c_str(), std::ios::binary | std::ios::app);
        tail << "[Event \"e\"]\n\n1. e4";
    }
    const std::string before_tour = slurp(tour), before_pgn = slurp(pgn), before_debug = slurp(debug);
    const std::string notice = "tournament file " + std::string(tour.c_str()) + " cannot be saved there: it is shown read-only";

    enum { lock_name_taken, folder_not_writable };
    for (int way : {lock_name_taken, folder_not_writable}) {
        SCOPED_TRACE(way == lock_name_taken ? "lock name taken" : "folder not writable");
        const fs::path lock_name = fs::path(tour.c_str()).concat(".lock");
        if (way == lock_name_taken) {
            fs::create_directory(lock_name);
        } else {
            fs::permissions(dir.root / "ro", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
            std::ofstream probe((dir.root / "ro" / "probe").string());
            if (probe.is_open()) {
                probe.close();
                fs::remove(dir.root / "ro" / "probe");
                fs::permissions(dir.root / "ro", fs::perms::owner_write, fs::perm_options::add);
                continue;  // this user may write there anyway
            }
        }
        string error;
        strong_ref<tournament> back = tournament::open(tour, nullptr, nullptr, &error);
        ASSERT_TRUE(back) << error.c_str();
        EXPECT_TRUE(back->read_only);
        EXPECT_EQ(std::string(back->read_only_notice.c_str()), notice);
        EXPECT_TRUE(back->paused);
        EXPECT_EQ(back->finished_count, 1);
        EXPECT_EQ(std::string(back->table.get_text().c_str()), std::string(table.c_str()));
        string text;
        EXPECT_TRUE(back->load_pairing(0, text));
        // Resumed and changed by hand: it stays paused, starts nothing and saves nothing.
        back->paused = false;
        back->tick();
        EXPECT_TRUE(back->paused);
        back->paused = false;
        int32_t game = -1;
        new_game_settings settings;
        opening_line line;
        EXPECT_FALSE(back->peek_next_pairing(game, settings, line));
        EXPECT_TRUE(back->queue_replay(0));
        back->request_save();
        back->tick();
        back.reset();
        EXPECT_EQ(slurp(tour), before_tour);
        EXPECT_EQ(slurp(pgn), before_pgn);
        EXPECT_EQ(slurp(debug), before_debug);
        if (way == lock_name_taken)
            fs::remove(lock_name);
        else
            fs::permissions(dir.root / "ro", fs::perms::owner_write, fs::perm_options::add);
    }
    // With its lock it is an ordinary tournament again.
    strong_ref<tournament> back = tournament::open(tour, nullptr, nullptr);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->read_only);
}

TEST(tournament, every_game_is_in_the_tour_file_before_its_text_is_in_the_pgn)
{
    temp_dir dir;
    strong_ref<tournament> t = tournament::create(args_of(tournament_round_robin, {"a", "b", "c"}, dir.file("w")), nullptr);
    ASSERT_TRUE(t);
    for (int32_t played = 1; play_one(*t, result_draw, reason_repetition); ++played) {
        // No save is due by the clock: the game itself saved the file.
        string error;
        strong_ref<tournament> on_disk = read_tour_file(t->tour_path, nullptr, &error);
        ASSERT_TRUE(on_disk) << error.c_str();
        EXPECT_EQ(on_disk->finished_count, played);
        EXPECT_FALSE(t->dirty);
    }
}

// The program stopped after recording the last game in the ".tour" file: its text is
// missing or cut short in the PGN. The load withdraws that game and cuts the partial
// text, or, when only the line feeds after its result are missing, writes them again;
// playing on leaves every game in the PGN once.
TEST(tournament, a_game_recorded_but_not_written_is_played_again)
{
    struct crash_case {
        const char* what;
        int32_t missing;  // bytes of the last game's text that did not reach the PGN
        bool lost;
    } cases[] = {{"nothing written", -1, true},
                 {"cut short", -7, true},
                 {"cut inside its result", 3, true},
                 {"all but the last line feed", 1, false},
                 {"all but both line feeds", 2, false},
                 {"all written", 0, false},
                 // NULs after the last game (a file system that grew the file but never
                 // wrote the bytes): padding, cut off.
                 {"followed by padding", -3000, false}};
    for (const crash_case& c : cases) {
        temp_dir dir;
        strong_ref<tournament> t =
            tournament::create(args_of(tournament_round_robin, {"a", "b", "c"}, dir.file("k")), nullptr);
        ASSERT_TRUE(t);
        ASSERT_TRUE(play_one(*t, result_white_wins, reason_white_mates));
        ASSERT_TRUE(play_one(*t, result_white_wins, reason_white_mates));
        string tour = t->tour_path, pgn = t->pgn_path;
        t.reset();
        std::string first = pgn_of(0).c_str(), second = pgn_of(1).c_str();
        ASSERT_EQ(slurp(pgn), first + second);
        int32_t keep = c.missing == -1      ? 0
                       : c.missing == -7    ? 7
                       : c.missing == -3000 ? int32_t(second.size()) + 3000
                                            : int32_t(second.size()) - c.missing;
        fs::resize_file(pgn.c_str(), first.size() + size_t(keep));

        strong_ref<tournament> back = tournament::open(tour, nullptr, nullptr);
        ASSERT_TRUE(back) << c.what;
        EXPECT_EQ(back->finished_count, c.lost ? 1 : 2) << c.what;
        EXPECT_EQ(back->is_queued(1), c.lost) << c.what;
        EXPECT_EQ(back->table.player_row(0).wins + back->table.player_row(0).losses, c.lost ? 0 : 1) << c.what;
        EXPECT_EQ(slurp(pgn), c.lost ? first : first + second) << c.what;
        back->paused = false;
        while (play_one(*back, result_white_wins, reason_white_mates)) {
        }
        EXPECT_TRUE(back->is_finished()) << c.what;
        EXPECT_EQ(slurp(pgn), first + second + pgn_of(2).c_str()) << c.what;
        for (int32_t g = 0; g < 3; ++g) {
            string text;
            EXPECT_TRUE(back->load_pairing(g, text)) << c.what << " " << g;
        }
    }
}

// What follows the recorded games in the PGN at a load: games another program
// appended and the old text of a game played again are whole games and stay; a game
// cut short at the end (no result) and blank or NUL padding go. The next game starts
// on a line of its own after what stays, and every game reads back.
TEST(tournament, a_load_keeps_every_whole_game_after_the_recorded_ones)
{
    const std::string foreign = "[Event \"other\"]\n[Result \"1/2-1/2\"]\n\n1. d4 {1-0 soon} d5 1/2-1/2\n\n";
    const std::string no_line_end = foreign.substr(0, foreign.size() - 2);
    const std::string torn = std::string(pgn_of(5).c_str()).substr(0, 30);
    const std::string nuls(600, '\0');
    struct tail_case {
        const char* what;
        bool replay_last;      // "Replay game" on the last game written before the close
        std::string appended;  // added to the PGN after the close
        std::string kept;      // what of the PGN after the recorded games the load keeps
    } cases[] = {
        {"a game cut short", false, torn, ""},
        {"padding", false, "\n\n" + nuls, ""},
        {"a whole game of another event", false, foreign, foreign},
        {"another program's game without a line end", false, no_line_end, no_line_end + "\n"},
        {"a replayed game's old text", true, "", pgn_of(1).c_str()},
        {"a whole game, then one cut short", false, foreign + torn, foreign},
        {"a whole game, padding, one cut short", false, foreign + nuls + torn, foreign},
    };
    for (const tail_case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        strong_ref<tournament> t =
            tournament::create(args_of(tournament_round_robin, {"a", "b", "c"}, dir.file("tail")), nullptr);
        ASSERT_TRUE(t);
        ASSERT_TRUE(play_one(*t, result_white_wins, reason_white_mates));
        if (c.replay_last) {
            ASSERT_TRUE(play_one(*t, result_white_wins, reason_white_mates));
            ASSERT_TRUE(t->queue_replay(1));
        }
        const string tour = t->tour_path, pgn = t->pgn_path;
        t.reset();
        {
            std::ofstream out(pgn.c_str(), std::ios::binary | std::ios::app);
            out << c.appended;
        }
        const std::string recorded = pgn_of(0).c_str();

        strong_ref<tournament> back = tournament::open(tour, nullptr, nullptr);
        ASSERT_TRUE(back);
        EXPECT_EQ(slurp(pgn), recorded + c.kept);
        EXPECT_EQ(back->pgn_size, uint64_t(recorded.size() + c.kept.size()));
        EXPECT_EQ(back->finished_count, 1);
        back->paused = false;
        while (play_one(*back, result_white_wins, reason_white_mates)) {
        }
        EXPECT_TRUE(back->is_finished());
        EXPECT_EQ(slurp(pgn), recorded + c.kept + pgn_of(1).c_str() + pgn_of(2).c_str());
        for (int32_t g = 0; g < 3; ++g) {
            string text;
            EXPECT_TRUE(back->load_pairing(g, text)) << g;
        }
    }
}

// A ".tour" file whose creation stopped before its first save (a crash, a full disk)
// is empty. A load says it was never saved; a new tournament of that name takes it
// over, but not while the run that made it holds its lock; a saved file is never taken
// over; a failed save names the file.
TEST(tournament, an_empty_tour_file_was_never_saved)
{
    temp_dir dir;
    const tournament_create_args a = args_of(tournament_round_robin, {"a", "b", "c"}, dir.file("empty"));
    const string tour = tournament::tour_path_for(a);
    std::ofstream(tour.c_str(), std::ios::binary).close();
    ASSERT_TRUE(fs::exists(tour.c_str()));
    EXPECT_FALSE(tournament::tour_file_saved(tour));
    const std::string never_saved = "tournament file " + std::string(tour.c_str()) + " was never saved (it is empty)";
    string error;
    EXPECT_FALSE(tournament::open(tour, nullptr, nullptr, &error));
    EXPECT_EQ(std::string(error.c_str()), never_saved);
    EXPECT_FALSE(read_tour_file(tour, nullptr, &error));
    EXPECT_EQ(std::string(error.c_str()), never_saved);

    strong_ref<tournament> t = tournament::create(a, &error);
    ASSERT_TRUE(t) << error.c_str();
    EXPECT_TRUE(t->claim_tour_file());
    // Made but not saved yet: the run that made it holds it.
    const std::string in_use = "tournament file " + std::string(tour.c_str()) + " is in use";
    EXPECT_FALSE(tournament::create(a, &error));
    EXPECT_EQ(std::string(error.c_str()), in_use);
    EXPECT_FALSE(tournament::open(tour, nullptr, nullptr, &error));
    EXPECT_EQ(std::string(error.c_str()), in_use);
    ASSERT_TRUE(t->save_now());
    EXPECT_TRUE(tournament::tour_file_saved(tour));
    EXPECT_FALSE(t->claim_tour_file());

    t->tour_path = dir.file("gone/empty.tour");
    EXPECT_FALSE(t->save_now());
    EXPECT_EQ(std::string(t->save_failure_text().c_str()),
              "failed to save tournament test event: cannot write " + std::string(dir.file("gone/empty.tour").c_str()));
    t->tour_path = tour;
    t->dirty = false;
    t.reset();
    strong_ref<tournament> back = tournament::open(tour, nullptr, nullptr, &error);
    EXPECT_TRUE(back) << error.c_str();
}

// ---- damaged and old files ----

std::string packed_file(int32_t version, const std::string& body)
{
    memory_stream packed;
    {
        deflate_stream z(&packed, format_zlib, 1);
        stream::write_exact(z, body.data(), int32_t(body.size()));
        z.close();
    }
    std::string out(tour_magic, 9);
    for (int i = 0; i < 4; ++i)
        out.push_back(char(uint32_t(version) >> (8 * i)));
    out.append(reinterpret_cast<const char*>(packed.data()), size_t(packed.length()));
    return out;
}

void put(const string& name, const std::string& bytes)
{
    std::ofstream out(name.c_str(), std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string body_of(tournament& t)
{
    memory_stream body;
    EXPECT_TRUE(t.write_body(body));
    return std::string(reinterpret_cast<const char*>(body.data()), size_t(body.length()));
}

TEST(tour_file, refuses_damaged_files)
{
    temp_dir dir;
    strong_ref<tournament> t = tournament::create(args_of(tournament_swiss, {"a", "b", "c", "d"}, dir.file("s")), nullptr);
    ASSERT_TRUE(t);
    ASSERT_TRUE(play_one(*t, result_draw, reason_repetition));
    std::string body = body_of(*t);
    string name = dir.file("bad.tour");
    string error;

    put(name, packed_file(11, body));
    EXPECT_TRUE(read_tour_file(name, nullptr, &error));

    put(name, packed_file(12, body));
    EXPECT_FALSE(read_tour_file(name, nullptr, &error));
    EXPECT_EQ(std::string(error.c_str()), "unsupported tour version 12, cannot load " + std::string(name.c_str()));
    put(name, packed_file(-1, body));  // a negative version (found by the fuzzer)
    EXPECT_FALSE(read_tour_file(name, nullptr, &error));
    EXPECT_EQ(std::string(error.c_str()), "unsupported tour version -1, cannot load " + std::string(name.c_str()));
    put(name, std::string("qzt_tou"));
    EXPECT_FALSE(read_tour_file(name, nullptr, &error));
    put(name, packed_file(11, body).substr(0, 40));
    EXPECT_FALSE(read_tour_file(name, nullptr, &error));

    // Every prefix of the body is refused, and so is every single damaged count.
    for (size_t cut = 0; cut < body.size(); cut += 7) {
        put(name, packed_file(11, body.substr(0, cut)));
        EXPECT_FALSE(read_tour_file(name, nullptr, &error)) << cut;
    }
    // A huge number anywhere is either refused or names nothing outside the schedule.
    for (size_t at = 0; at + 4 <= body.size(); ++at) {
        std::string bent = body;
        bent[at + 3] = char(0x7f);
        put(name, packed_file(11, bent));
        strong_ref<tournament> r = read_tour_file(name, nullptr, &error);
        if (!r)
            continue;
        EXPECT_LE(r->next_game, r->pairings.pairings.count) << at;
        for (int32_t i = 0; i < r->replay_queue.count; ++i)
            EXPECT_LT(r->replay_queue.at(i), r->pairings.pairings.count) << at;
        EXPECT_LE(r->table.player_count(), r->participants.count) << at;
    }
}

TEST(tour_file, numbers_outside_the_schedule_are_refused)
{
    temp_dir dir;
    string name = dir.file("n2.tour");
    string error;
    struct edit {
        const char* what;
        void (*apply)(tournament&);
    } edits[] = {
        {"queue", [](tournament& x) { x.replay_queue.push(7); }},
        {"running", [](tournament& x) { x.running.find_or_insert(3); }},
        {"reopened", [](tournament& x) { x.reopened_games.push(-1); }},
        {"next game", [](tournament& x) { x.next_game = 4; }},
        {"opening state", [](tournament& x) { x.opening_order_state.clear(); stream::write_exact(x.opening_order_state, "abc", 3); }},
        {"type", [](tournament& x) { x.settings.type = 5; }},
        {"duplicate names", [](tournament& x) { x.participants[1] = x.participants[0]; }},
        {"slot row", [](tournament& x) { x.table.game_slots.emplace(); x.table.game_slots.last().white = 9; x.table.game_slots.last().black = 0; }},
    };
    for (const edit& e : edits) {
        strong_ref<tournament> copy = tournament::create(args_of(tournament_round_robin, {"a", "b", "c"}, dir.file("n")), nullptr);
        ASSERT_TRUE(copy) << e.what;
        e.apply(*copy);
        put(name, packed_file(11, body_of(*copy)));
        EXPECT_FALSE(read_tour_file(name, nullptr, &error)) << e.what;
    }
}

// A writer of the old layouts: the body of a given version, as older programs wrote it.
std::string old_body(tournament& t, int32_t version)
{
    memory_stream out;
    t.display_name.write_to_stream(out);
    const tournament_settings& s = t.settings;
    uint8_t type = s.type;
    s.event.write_to_stream(out);
    s.site.write_to_stream(out);
    s.file.write_to_stream(out);
    stream::write_exact(out, &type, 1);
    stream_write_i32(out, s.cycles);
    stream_write_i32(out, s.seeds);
    stream_write_bool(out, s.engine_ponder[0]);
    stream_write_bool(out, s.engine_ponder[1]);
    stream_write_i32(out, s.tc_set[0]);
    stream_write_i32(out, s.tc_set[1]);
    stream_write_i32(out, s.book_set);
    stream_write_i32(out, s.adjudication_set);
    stream_write_i32(out, s.sprt_set);
    for (bool b : {s.repeat_reverse, s.reuse_engines, s.disable_concurrency, s.log, s.repeat_same_round, s.quiet,
                   s.start_paused})
        stream_write_bool(out, b);
    if (version >= 5) {
        stream_write_bool(out, s.override_engine_options);
        stream_write_bool(out, s.override_hash);
        stream_write_i32(out, s.hash_override_value);
        stream_write_bool(out, s.override_threads);
        stream_write_i32(out, s.threads_override_value);
        stream_write_bool(out, s.override_syzygy_path);
    }
    if (version >= 8)
        stream_write_bool(out, s.override_disable_own_book);
    if (version >= 9)
        stream_write_i32(out, s.rounds);
    t.name.write_to_stream(out);
    t.tour_file.write_to_stream(out);
    stream_write_i32(out, t.participants.count);
    for (const string& p : t.participants)
        p.write_to_stream(out);
    stream_write_i32(out, 0);  // no opening state
    stream_write_i32(out, t.next_game);
    stream_write_i32(out, t.finished_count);
    if (version >= 10)
        stream_write_i32(out, t.swiss_round);
    stream_write_i32(out, 0);  // queue
    if (version >= 4)
        stream_write_i32(out, 0);  // reopened
    stream_write_i32(out, 0);      // running
    for (const string* p : {&t.tour_path, &t.pgn_path, &t.anomaly_path, &t.cross_txt_path, &t.debug_path})
        p->write_to_stream(out);
    stream_write_i32(out, t.finished.count());
    for (const auto& e : t.finished) {
        stream_write_i32(out, e.key);
        uint64_t off = e.value.pgn_offset;
        stream_write_i32(out, int32_t(off));
        stream_write_i32(out, int32_t(off >> 32));
        stream_write_i32(out, int32_t(e.value.pgn_length));
        if (version >= 3)
            stream_write_i32(out, int32_t(e.value.pgn_crc));
        stream::write_exact(out, &e.value.result_code, 1);
        stream::write_exact(out, &e.value.result_reason, 1);
        if (version >= 6)
            stream_write_i32(out, int32_t(e.value.move_count));
    }
    if (version >= 7)
        stream_write_i32(out, t.opening_base);
    if (version >= 11 && t.settings.type == tournament_swiss)
        t.pairings.write(out);
    t.table.save(out);
    return std::string(reinterpret_cast<const char*>(out.data()), size_t(out.length()));
}

TEST(tour_file, every_version_from_2_loads_with_its_defaults)
{
    temp_dir dir;
    tournament_create_args a = args_of(tournament_swiss, {"a", "b", "c", "d"}, dir.file("v"));
    a.settings.rounds = 3;
    a.settings.override_hash = true;
    strong_ref<tournament> t = tournament::create(a, nullptr);
    ASSERT_TRUE(t);
    ASSERT_TRUE(play_one(*t, result_white_wins, reason_white_mates));
    ASSERT_TRUE(play_one(*t, result_draw, reason_repetition));
    ASSERT_EQ(t->pairings.pairings.count, 4);  // the second round was paired
    ASSERT_TRUE(play_one(*t, result_black_wins, reason_black_mates));  // and has started
    const int32_t row0_games = t->table.player_row(0).wins + t->table.player_row(0).draws + t->table.player_row(0).losses;
    string name = dir.file("old.tour");
    for (int32_t version = 2; version <= 11; ++version) {
        put(name, packed_file(version, old_body(*t, version)));
        string error;
        strong_ref<tournament> back = read_tour_file(name, nullptr, &error);
        ASSERT_TRUE(back) << version << " " << error.c_str();
        finished_game f;
        EXPECT_EQ(back->settings.override_hash, version >= 5) << version;
        EXPECT_EQ(back->settings.rounds, version >= 9 ? 3 : 1) << version;
        EXPECT_EQ(back->swiss_round, version >= 10 ? 1 : 0) << version;
        EXPECT_EQ(back->pairings.pairings.count, version >= 11 ? 4 : 2) << version;
        // Without its pairing list a swiss has its first round only; the games of the
        // later round keep their entries.
        EXPECT_EQ(back->next_game, version >= 11 ? 3 : 2) << version;
        EXPECT_EQ(back->finished.count(), 3) << version;
        EXPECT_TRUE(back->finished_game_info(2, f)) << version;
        ASSERT_TRUE(back->finished_game_info(0, f));
        EXPECT_EQ(f.pgn_crc != 0, version >= 3) << version;
        EXPECT_EQ(f.move_count, version >= 6 ? 20u : 0u) << version;
        EXPECT_EQ(back->table.player_row(0).wins + back->table.player_row(0).draws +
                      back->table.player_row(0).losses,
                  row0_games);
    }
}

// A four-player swiss of three rounds played out: every game has its result, each player
// plays once a round, and no pair meets twice.
void expect_three_full_rounds(tournament& t)
{
    EXPECT_TRUE(t.is_finished());
    EXPECT_EQ(t.finished_count, 6);
    ASSERT_EQ(t.pairings.pairings.count, 6);
    std::vector<uint64_t> pairs;
    for (int32_t g = 0; g < 6; ++g) {
        const pairing& p = t.pairings.pairings[g];
        EXPECT_EQ(p.round, g / 2 + 1) << g;
        const pairing& other = t.pairings.pairings[g ^ 1];
        EXPECT_TRUE(p.white != other.white && p.white != other.black && p.black != other.white &&
                    p.black != other.black)
            << g;
        pairs.push_back(uint64_t(std::max(p.white, p.black)) << 32 | uint64_t(std::min(p.white, p.black)));
    }
    std::sort(pairs.begin(), pairs.end());
    EXPECT_EQ(std::unique(pairs.begin(), pairs.end()), pairs.end());
}

// An older swiss file (no pairing list) stopped inside its second round: the resume
// restores the round from the crosstable, pairs the players it has left, and goes on
// pairing rounds from the standings up to the tournament's number of rounds.
TEST(tour_file, an_older_swiss_stopped_inside_a_round_plays_on_to_its_last_round)
{
    struct stop_case {
        const char* what;
        int32_t version;
        int32_t played_in_round_2;
        bool one_running;  // the round's other game had started
    } cases[] = {
        {"version 10, one game of round 2 played", 10, 1, false},
        {"version 10, one played and one running", 10, 1, true},
        {"version 10, round 2 complete", 10, 2, false},
        {"version 9, one game of round 2 played", 9, 1, false},
    };
    for (const stop_case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        tournament_create_args a = args_of(tournament_swiss, {"a", "b", "c", "d"}, dir.file("sw"));
        a.settings.rounds = 3;
        strong_ref<tournament> t = tournament::create(a, nullptr);
        ASSERT_TRUE(t);
        ASSERT_TRUE(play_one(*t, result_white_wins, reason_white_mates));
        ASSERT_TRUE(play_one(*t, result_draw, reason_repetition));
        for (int32_t i = 0; i < c.played_in_round_2; ++i)
            ASSERT_TRUE(play_one(*t, result_black_wins, reason_black_mates));
        if (c.one_running) {
            int32_t game;
            new_game_settings s;
            opening_line line;
            ASSERT_TRUE(t->peek_next_pairing(game, s, line));
            t->take_pairing();
        }
        const std::string body = old_body(*t, c.version);
        const string tour = t->tour_path;
        t->dirty = false;
        t.reset();
        put(tour, packed_file(c.version, body));

        strong_ref<tournament> back = tournament::open(tour, nullptr, nullptr);
        ASSERT_TRUE(back);
        EXPECT_FALSE(back->is_finished());
        EXPECT_EQ(back->finished_count, 2 + c.played_in_round_2);
        EXPECT_EQ(back->pairings.pairings.count, c.played_in_round_2 == 2 ? 6 : 4);
        back->paused = false;
        while (play_one(*back, result_white_wins, reason_white_mates)) {
        }
        expect_three_full_rounds(*back);
    }
}

// A resumed swiss of any file version, stopped after any game (between rounds too, where
// the next round was paired but not started), plays on to its number of rounds.
TEST(tour_file, a_swiss_of_any_version_stopped_after_any_game_plays_to_its_last_round)
{
    for (int32_t version : {9, 10, tour_version_current}) {
        for (int32_t stop_after = 0; stop_after <= 6; ++stop_after) {
            SCOPED_TRACE(testing::Message() << "version " << version << ", stopped after " << stop_after);
            temp_dir dir;
            strong_ref<tournament> t =
                tournament::create(args_of(tournament_swiss, {"a", "b", "c", "d"}, dir.file("sw")), nullptr);
            ASSERT_TRUE(t);
            for (int32_t i = 0; i < stop_after; ++i)
                ASSERT_TRUE(play_one(*t, i % 3 == 0 ? result_draw : result_white_wins,
                                     i % 3 == 0 ? reason_repetition : reason_white_mates));
            const std::string body = version == tour_version_current ? body_of(*t) : old_body(*t, version);
            const string tour = t->tour_path;
            t->dirty = false;
            t.reset();
            put(tour, packed_file(version, body));

            strong_ref<tournament> back = tournament::open(tour, nullptr, nullptr);
            ASSERT_TRUE(back);
            EXPECT_EQ(back->finished_count, stop_after);
            EXPECT_EQ(back->is_finished(), stop_after == 6);
            back->paused = false;
            while (play_one(*back, result_black_wins, reason_black_mates)) {
            }
            expect_three_full_rounds(*back);
        }
    }
}

TEST(tournament, sprt_without_a_set_uses_the_active_one)
{
    temp_dir dir;
    config_set* config = config_set::construct();
    ASSERT_NE(config, nullptr);
    config->add_ref();
    config->sprt->active_set = 3;
    config->sprt->sets[3].name = "wide";
    config->sprt->sets[3].elo0 = -50;
    config->sprt->sets[3].elo1 = 50;
    tournament_create_args a = args_of(tournament_sprt, {"a", "b"}, dir.file("sprt"));
    a.config = config;
    strong_ref<tournament> t = tournament::create(a, nullptr);
    ASSERT_TRUE(t);
    ASSERT_TRUE(play_one(*t, result_draw, reason_repetition));
    EXPECT_FALSE(t->stopped);
    EXPECT_EQ(std::string(t->table.status_text.c_str()).rfind("sprt: wide (active set) elo0:-50", 0), 0u)
        << t->table.status_text.c_str();
    // Wins for participant 0 until the test decides: it stops exactly then.
    int32_t games = 1;
    while (!t->stopped && games < 1000) {
        int32_t game;
        new_game_settings s;
        opening_line line;
        ASSERT_TRUE(t->peek_next_pairing(game, s, line));
        t->take_pairing();
        const pairing& p = t->pairings.pairings[game];
        bool zero_white = p.white == 0;
        t->game_finished(game, p.white, p.black, zero_white ? result_white_wins : result_black_wins,
                         zero_white ? reason_white_mates : reason_black_mates, pgn_of(game), string(), 1);
        games++;
    }
    EXPECT_TRUE(t->stopped);
    EXPECT_TRUE(t->paused);
    EXPECT_GE(t->sprt_test.llr, t->sprt_test.upper_bound);
    t.reset();
    config_set::release(config);
}

// A Polyglot book has no file order: with the set's "sequential" flag on (left from a
// PGN file) every game still starts from one of the book's lines.
TEST(tournament, a_polyglot_book_gives_every_game_a_line_whatever_sequential_says)
{
    temp_dir dir;
    config_set* config = config_set::construct();
    ASSERT_NE(config, nullptr);
    config->add_ref();
    for (bool sequential : {false, true}) {
        book_set& set = config->book->sets[2];
        set.filename = (std::string(ORVANE_TEST_DATA) + "/../../../chess/tests/data/book_games.bin").c_str();
        set.max_plies = 4;
        set.sequential = sequential;
        tournament_create_args a = args_of(tournament_round_robin, {"a", "b", "c"}, dir.file(sequential ? "s" : "r"));
        a.settings.book_set = 2;
        a.config = config;
        strong_ref<tournament> t = tournament::create(a, nullptr);
        ASSERT_TRUE(t);
        ASSERT_TRUE(t->openings) << sequential;
        for (int32_t i = 0; i < 3; ++i) {
            int32_t game = -1;
            new_game_settings s;
            opening_line line;
            ASSERT_TRUE(t->peek_next_pairing(game, s, line));
            EXPECT_GT(line.moves.count, 0) << sequential << " " << i;
            t->take_pairing();
            const pairing& p = t->pairings.pairings[game];
            t->game_finished(game, p.white, p.black, result_draw, reason_repetition, pgn_of(game), string(), 1);
        }
    }
    config_set::release(config);
}

}  // namespace

TEST(tournament, a_game_recorded_before_the_last_release_still_reaches_its_files)
{
    temp_dir dir;
    engine_unloader unloader;
    // The unload thread is busy (closing engines, say) while the last game ends and
    // the tournament is let go.
    event gate;
    ASSERT_TRUE(gate.create(false));
    event* g = &gate;
    unloader.post_callback(delegate<void()>([g] { g->wait(20000); }));
    tournament_create_args a = args_of(tournament_round_robin, {"a", "b"}, dir.file("late"));
    a.unloader = &unloader;
    strong_ref<tournament> t = tournament::create(a, nullptr);
    ASSERT_TRUE(t);
    ASSERT_TRUE(play_one(*t, result_white_wins, reason_white_mates));
    t->request_save();
    t->tick();  // the periodic save is queued behind the PGN append
    const string pgn = t->pgn_path;
    const string tour = t->tour_path;
    t.reset();
    gate.signal();
    unloader.shutdown();
    EXPECT_EQ(slurp(pgn), std::string(pgn_of(0).c_str()));
    string error;
    strong_ref<tournament> back = read_tour_file(tour, nullptr, &error);
    ASSERT_TRUE(back) << error.c_str();
    EXPECT_EQ(back->finished_count, 1);
}

// While one save of finished games runs (the unload thread is busy), the games that end
// wait and go together into the next save: saves never pile up behind a slow disk, and
// every text still reaches the PGN after a save that records it.
TEST(tournament, games_that_end_during_a_save_go_into_the_next_one)
{
    temp_dir dir;
    engine_unloader unloader;
    event gate;
    ASSERT_TRUE(gate.create(false));
    event* g = &gate;
    tournament_create_args a = args_of(tournament_round_robin, {"a", "b", "c", "d"}, dir.file("busy"));
    a.unloader = &unloader;
    strong_ref<tournament> t = tournament::create(a, nullptr);
    ASSERT_TRUE(t);
    unloader.post_callback(delegate<void()>([g] { g->wait(20000); }));
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(play_one(*t, result_white_wins, reason_white_mates));
    t->tick();
    EXPECT_EQ(t->saves_in_flight.load(), 1);
    EXPECT_EQ(t->unsaved_texts.count, 3);
    gate.signal();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((t->saves_in_flight.load() > 0 || t->unsaved_texts.count > 0) && std::chrono::steady_clock::now() < deadline) {
        t->tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(t->unsaved_texts.count, 0);
    unloader.shutdown();
    std::string all;
    for (int32_t game = 0; game < 4; ++game)
        all += pgn_of(game).c_str();
    EXPECT_EQ(slurp(t->pgn_path), all);
    string error;
    strong_ref<tournament> on_disk = read_tour_file(t->tour_path, nullptr, &error);
    ASSERT_TRUE(on_disk) << error.c_str();
    EXPECT_EQ(on_disk->finished_count, 4);
    t->unloader = nullptr;
}

// The realistic last release: the tournament holds the main window's configuration,
// and the unload thread runs its queued writes and then its destructor (the final
// save and the configuration's release) while the main thread goes on with the same
// configuration. Run under ThreadSanitizer, this shows any race in that handover.
TEST(tournament, the_last_release_on_the_unload_thread_leaves_the_configuration_to_the_main_thread)
{
    temp_dir dir;
    config_set* config = config_set::construct();
    ASSERT_NE(config, nullptr);
    config->add_ref();
    engine_unloader unloader;
    event gate;
    ASSERT_TRUE(gate.create(false));
    event* g = &gate;
    unloader.post_callback(delegate<void()>([g] { g->wait(20000); }));
    tournament_create_args a = args_of(tournament_round_robin, {"a", "b"}, dir.file("handover"));
    a.settings.cycles = 2;
    a.config = config;
    a.unloader = &unloader;
    strong_ref<tournament> t = tournament::create(a, nullptr);
    ASSERT_TRUE(t);
    ASSERT_TRUE(play_one(*t, result_white_wins, reason_white_mates));
    ASSERT_TRUE(play_one(*t, result_draw, reason_repetition));
    t->request_save();
    t->tick();
    const string pgn = t->pgn_path, tour = t->tour_path, cross = t->cross_txt_path;
    t.reset();
    gate.signal();
    // Meanwhile the main thread reads and holds the configuration as the window does.
    int32_t kept = 0;
    for (int i = 0; i < 2000; ++i) {
        config->add_ref();
        kept += config->tournament->save_crosstable ? 1 : 0;
        config_set::release(config);
    }
    unloader.shutdown();
    EXPECT_EQ(kept, 2000);
    EXPECT_EQ(slurp(pgn), std::string(pgn_of(0).c_str()) + pgn_of(1).c_str());
    const std::string table = slurp(cross);
    EXPECT_NE(table.find("+1-0=1"), std::string::npos) << table;
    EXPECT_NE(table.find("+0-1=1"), std::string::npos) << table;
    string error;
    strong_ref<tournament> back = read_tour_file(tour, nullptr, &error);
    ASSERT_TRUE(back) << error.c_str();
    EXPECT_EQ(back->finished_count, 2);
    config_set::release(config);
}

// ---- edits: the participant map of apply_settings ----

struct game_key {
    std::string white, black;
    uint8_t code;
};

// Every finished game as (white name, black name, result), in game order.
std::vector<game_key> finished_by_name(const tournament& t)
{
    std::vector<game_key> out;
    for (int32_t g = 0; g < t.pairings.pairings.count; ++g) {
        finished_game f;
        if (!t.finished_game_info(g, f))
            continue;
        const pairing& p = t.pairings.pairings[g];
        out.push_back({t.participants[p.white].c_str(), t.participants[p.black].c_str(), f.result_code});
    }
    return out;
}

bool same_games(std::vector<game_key> a, std::vector<game_key> b)
{
    auto less = [](const game_key& x, const game_key& y) {
        return std::tie(x.white, x.black, x.code) < std::tie(y.white, y.black, y.code);
    };
    std::sort(a.begin(), a.end(), less);
    std::sort(b.begin(), b.end(), less);
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].white != b[i].white || a[i].black != b[i].black || a[i].code != b[i].code)
            return false;
    }
    return true;
}

// A finished double round robin of a, b, c, d with mixed results.
strong_ref<tournament> finished_round_robin(const temp_dir& dir, std::initializer_list<const char*> names)
{
    tournament_create_args a = args_of(tournament_round_robin, names, dir.file("edit"));
    a.settings.cycles = 2;
    strong_ref<tournament> t = tournament::create(a, nullptr);
    if (!t)
        return t;
    for (int32_t i = 0; play_one(*t, uint8_t(1 + i % 3), reason_repetition); ++i) {
    }
    return t;
}

array<string> names_of(std::initializer_list<const char*> names)
{
    array<string> out;
    for (const char* n : names)
        out.push(string(n));
    return out;
}

array<int32_t> map_of(std::initializer_list<int32_t> origins)
{
    array<int32_t> out;
    for (int32_t o : origins)
        out.push(o);
    return out;
}

TEST(tournament_edit, removing_a_middle_player_keeps_the_games_of_the_others)
{
    temp_dir dir;
    strong_ref<tournament> t = finished_round_robin(dir, {"a", "b", "c", "d"});
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->is_finished());
    ASSERT_EQ(t->finished_count, 12);
    std::vector<game_key> kept;
    for (const game_key& g : finished_by_name(*t)) {
        if (g.white != "b" && g.black != "b")
            kept.push_back(g);
    }
    ASSERT_EQ(kept.size(), 6u);

    ASSERT_TRUE(t->apply_settings(names_of({"a", "c", "d"}), map_of({0, 2, 3}), 2, -1));
    EXPECT_EQ(t->pairings.pairings.count, 6);
    EXPECT_EQ(t->finished_count, 6);
    EXPECT_EQ(t->replay_queue.count, 0);
    EXPECT_TRUE(t->is_finished());
    EXPECT_TRUE(same_games(finished_by_name(*t), kept));
    ASSERT_EQ(t->table.player_count(), 3);
    EXPECT_STREQ(t->table.player_name(1).c_str(), "c");
    // The standings count the six kept games only.
    int32_t games = 0;
    for (int32_t i = 0; i < 3; ++i) {
        crosstable_row r = t->table.player_row(i);
        games += r.wins + r.losses + r.draws;
    }
    EXPECT_EQ(games, 12);
    int32_t g = -1;
    EXPECT_FALSE(play_one(*t, 1, reason_repetition, &g));
}

TEST(tournament_edit, map_cases)
{
    struct edit_case {
        const char* what;
        std::initializer_list<const char*> names;
        std::initializer_list<int32_t> origins;
        int32_t cycles;
        int32_t pairings;       // after the edit
        int32_t kept_finished;  // finished games still standing
        int32_t to_play;        // games left to play
    };
    const edit_case cases[] = {
        // "Replace" keeps the index and replays the replaced player's six games.
        {"replace", {"a", "e", "c", "d"}, {0, 1, 2, 3}, 2, 12, 6, 6},
        // A fifth player: the twelve games stand, the eight new ones are played.
        {"add", {"a", "b", "c", "d", "e"}, {0, 1, 2, 3, -1}, 2, 20, 12, 8},
        // Removing one and adding one (same count) re-pairs through the map.
        {"remove and add", {"a", "c", "d", "e"}, {0, 2, 3, -1}, 2, 12, 6, 6},
        // More cycles keep every game number.
        {"cycles up", {"a", "b", "c", "d"}, {0, 1, 2, 3}, 4, 24, 12, 12},
        // Removing the last player.
        {"remove last", {"a", "b", "c"}, {0, 1, 2}, 2, 6, 6, 0},
        // Reordered rows keep their games.
        {"reorder", {"d", "c", "b", "a"}, {3, 2, 1, 0}, 2, 12, 12, 0},
    };
    for (const edit_case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        strong_ref<tournament> t = finished_round_robin(dir, {"a", "b", "c", "d"});
        ASSERT_TRUE(t);
        std::vector<game_key> before = finished_by_name(*t);
        ASSERT_TRUE(t->apply_settings(names_of(c.names), map_of(c.origins), c.cycles, -1));
        EXPECT_EQ(t->pairings.pairings.count, c.pairings);
        EXPECT_EQ(t->finished_count, c.kept_finished);
        // Every standing result is one of the results played before, under the same names.
        std::vector<game_key> after = finished_by_name(*t);
        for (const game_key& g : after) {
            bool found = false;
            for (const game_key& b : before)
                found = found || (b.white == g.white && b.black == g.black && b.code == g.code);
            EXPECT_TRUE(found) << g.white << " - " << g.black;
        }
        EXPECT_EQ(t->is_finished(), c.to_play == 0);
        int32_t played = 0;
        while (play_one(*t, 3, reason_repetition))
            ++played;
        EXPECT_EQ(played, c.to_play);
        EXPECT_TRUE(t->is_finished());
        EXPECT_EQ(t->table.player_count(), int32_t(c.names.size()));
    }
}

TEST(tournament_edit, a_bad_map_changes_nothing)
{
    temp_dir dir;
    strong_ref<tournament> t = finished_round_robin(dir, {"a", "b", "c"});
    ASSERT_TRUE(t);
    struct bad_case {
        std::initializer_list<const char*> names;
        std::initializer_list<int32_t> origins;
    };
    const bad_case cases[] = {
        {{"a", "b", "c"}, {0, 1}},         // another length
        {{"a", "b", "c"}, {0, 1, 1}},      // an index twice
        {{"a", "b", "c"}, {0, 1, 3}},      // out of range
        {{"a", "b", "c"}, {0, 1, -2}},
        {{"a", "b", "a"}, {0, 1, 2}},      // a name twice
        {{"a", "", "c"}, {0, 1, 2}},       // an empty name
    };
    for (const bad_case& c : cases) {
        EXPECT_FALSE(t->apply_settings(names_of(c.names), map_of(c.origins), 4, -1));
        EXPECT_EQ(t->settings.cycles, 2);
        EXPECT_EQ(t->pairings.pairings.count, 6);
        EXPECT_EQ(t->finished_count, 6);
        EXPECT_STREQ(t->participants[2].c_str(), "c");
    }
}
