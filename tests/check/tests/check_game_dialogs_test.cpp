// ui-snapshot scenes of the views around a game: the new game dialog with its engine
// chooser, the book and tablebase dock, the debug console, help and about.
#include "tests/check/tests/output_lines.h"
#include "tests/check/tests/run_check.h"
#include "tests/check/tests/scene_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

}  // namespace

TEST(check_game_dialogs, new_game_chooses_an_engine_and_starts_from_a_variation)
{
    // The second constructor argument is passed as true for every scene in this file.
    scene_dir dir("orvane-check-game-dialogs-", true);
    // The stored dialog state starts with White as an engine named "?" and Black as a human, so Ok
    // stays disabled until a real engine is chosen.
    dir.put("config/recent.json", R"({"new_game": {"human_name": ["Ann", "Bob"], "engine_name": ["?", "stockfish"],
        "engine_player": [true, false], "start_from_actual": true}})");
    dir.put("config/engines.json", R"([{"name": "stockfish", "command": "stockfish", "protocol": "uci"},
        {"name": "Velkor", "command": "velkor", "protocol": "uci"},
        {"name": "fairymax", "command": "fairymax", "protocol": "xboard"}])");
    dir.put("g.pgn", "[Event \"x\"]\n\n1. e4 e5 (1... c5 2. Nf3) 2. Nf3 *\n");
    dir.put("scene.json", R"({"size": [800, 600], "root": {"type": "ui_new_game", "name": "ng", "pgn": "g.pgn", "node": 4}})");
    // Ok is disabled while White's engine is "?": the first click does nothing.
    dir.put("events.txt", "frame\nclick @ng.ok\nclick @ng.choose0\nframe 2\ntype \"VEL\"\nframe\n"
                          "dump\nclick @select-engine.list/0\nkey enter\nframe\nclick @ng.ok\nframe\n");
    // Event sequence: choose0 opens the engine chooser for White, and typing "VEL" filters the
    // three engines down to one ("1/3"). The mid-sequence dump prints to the output, then row 0 is
    // picked and Enter closes the chooser. The second click on Ok starts the game.
    check_result r = run_check("ui-snapshot scene.json out.pam --config config --events events.txt");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_TRUE(has(r.out, "select-engine.count widget")) << r.out;
    EXPECT_TRUE(has(r.out, "text=\"1/3\"")) << r.out;
    EXPECT_TRUE(has(r.out, "closed select-engine\n")) << r.out;
    // The expected start line reports the full new-game settings, with White's engine now filled
    // in. start_board is the initial position and start_moves follow the variation 1... c5 2. Nf3
    // up to node 4.
    const std::string start = "ng start_game {\"human_name\" : [\"Ann\",\"Bob\"],\"engine_name\" : [\"Velkor\",\"stockfish\"],"
                              "\"engine_player\" : [true,false],\"engine_ponder\" : [false,false],\"fen\" : \"\","
                              "\"start_from_actual\" : true,\"tc_set\" : [0,0],\"book_set\" : 0,\"adjudication_set\" : 0} "
                              "start_board=\"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\" "
                              "start_moves=e2e4,c7c5,g1f3\n";
    EXPECT_TRUE(has(r.out, start)) << r.out;
    // Equal first and last positions mean start_game appears exactly once, so the click on the
    // disabled Ok started nothing.
    EXPECT_EQ(r.out.find(" start_game "), r.out.rfind(" start_game ")) << r.out;
    // The scene's configuration is saved at its end.
    std::string saved = dir.read("config/recent.json");
    EXPECT_TRUE(has(saved, "\"Velkor\"")) << saved;
}

// The given tablebase rows are shown converted to SAN and reordered with wins before the draw.
// Clicking displayed row 1 and pressing Enter reports h1b1, which is Rb1 in the sorted list, so
// activation follows the displayed order.
TEST(check_game_dialogs, book_dock_lists_tablebase_and_book_rows)
{
    scene_dir dir("orvane-check-game-dialogs-", true);
    dir.put("tb.json", R"({"size": [400, 300], "root": {"type": "ui_book", "name": "bk",
        "fen": "8/4k3/8/8/8/8/8/K6R w - - 0 1", "tablebase": ["h1c1 4 3", "h1h2 2 0", "h1b1 4 3", "a1a2 4 1"]}})");
    dir.put("events.txt", "frame\nclick @bk/1\nkey enter\nframe\n");
    check_result r = run_check("ui-snapshot tb.json out.pam --dump dump.txt --events events.txt");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_TRUE(has(r.out, "bk row_activated h1b1 0\n")) << r.out;
    std::string dump = dir.read("dump.txt");
    EXPECT_TRUE(has(dump, " title=\"Syzygy\"\nrow 0 \"Ka2\" \"win DTZ 0\"\nrow 1 \"Rb1\" \"win DTZ 2\"\n"
                          "row 2 \"Rc1\" \"win DTZ 2\"\nrow 3 \"Rh2\" \"draw\"\n")) << dump;
    // With castling rights the position is never probed.
    dir.put("castle.json", R"({"size": [400, 300], "root": {"type": "ui_book", "name": "bk",
        "fen": "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "tablebase": ["a1a8 4 3"]}})");
    r = run_check("ui-snapshot castle.json out.pam --dump dump.txt");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    // No row 0 in the dump means the castling position produced no rows.
    EXPECT_FALSE(has(dir.read("dump.txt"), "\nrow 0 ")) << dir.read("dump.txt");

    const std::string book = "/usr/share/games/gnuchess/book.bin";
    // Skipping here still leaves the tablebase checks above counted, since they have already run.
    if (!fs::exists(book))
        GTEST_SKIP() << "no " << book << " (Debian package gnuchess-book)";
    dir.put("book.json", R"({"size": [400, 300], "root": {"type": "ui_book", "name": "bk", "book": ")" + book + "\"}}");
    // The same events file is reused, so the activated row is again row 1, which is d4 in this
    // book.
    r = run_check("ui-snapshot book.json out.pam --dump dump.txt --events events.txt");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_TRUE(has(r.out, "bk row_activated d2d4 1\n")) << r.out;
    dump = dir.read("dump.txt");
    EXPECT_TRUE(has(dump, " title=\"book.bin\"\nrow 0 \"e4\" \"")) << dump;
    EXPECT_TRUE(has(dump, "%\"\nrow 1 \"d4\" \"")) << dump;
}

// The dock over the real tables of ../shared/testdata/syzygy: every root move of a
// KQvK and a KPvK position with its result, best first; queen moves that hang the
// queen and king moves that give up the opposition are draws.
TEST(check_game_dialogs, book_dock_lists_real_tablebase_moves)
{
    // The macro may be empty, and the test is skipped either way without the KQvK table.
    const std::string tables = ORVANE_SYZYGY_TESTDATA;
    if (tables.empty() || !fs::exists(tables + "/KQvK.rtbw"))
        GTEST_SKIP() << "no Syzygy tables at " << ORVANE_SYZYGY_TESTDATA << " (the checkout has no ../shared)";
    scene_dir dir("orvane-check-game-dialogs-", true);
    struct dock_case {
        const char* fen;
        const char* rows;
    };
    const dock_case cases[] = {
        {"8/8/8/4k3/8/8/8/4KQ2 w - - 0 1",
         "row 0 \"Qf7\" \"win DTZ 14\"\nrow 1 \"Kd1\" \"win DTZ 16\"\nrow 2 \"Kd2\" \"win DTZ 16\"\n"
         "row 3 \"Ke2\" \"win DTZ 16\"\nrow 4 \"Kf2\" \"win DTZ 16\"\nrow 5 \"Qa6\" \"win DTZ 16\"\n"
         "row 6 \"Qb5+\" \"win DTZ 16\"\nrow 7 \"Qc4\" \"win DTZ 16\"\nrow 8 \"Qd3\" \"win DTZ 16\"\n"
         "row 9 \"Qe2+\" \"win DTZ 16\"\nrow 10 \"Qf2\" \"win DTZ 16\"\nrow 11 \"Qf3\" \"win DTZ 16\"\n"
         "row 12 \"Qf8\" \"win DTZ 16\"\nrow 13 \"Qh3\" \"win DTZ 16\"\nrow 14 \"Qg1\" \"win DTZ 18\"\n"
         "row 15 \"Qg2\" \"win DTZ 18\"\nrow 16 \"Qh1\" \"win DTZ 18\"\nrow 17 \"Qf4+\" \"draw\"\n"
         "row 18 \"Qf5+\" \"draw\"\nrow 19 \"Qf6+\" \"draw\"\n"},
        {"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1",
         "row 0 \"Kd6\" \"win DTZ 2\"\nrow 1 \"Kf6\" \"win DTZ 2\"\nrow 2 \"Kd5\" \"draw\"\n"
         "row 3 \"Kf5\" \"draw\"\n"},
    };
    for (const dock_case& c : cases) {
        dir.put("real.json", std::string(R"({"size": [400, 400], "root": {"type": "ui_book", "name": "bk", "fen": ")") +
                                 c.fen + R"(", "tablebase_path": ")" + tables + "\"}}");
        check_result r = run_check("ui-snapshot real.json out.pam --dump dump.txt");
        ASSERT_EQ(r.exit_code, 0) << r.out;
        const std::string dump = dir.read("dump.txt");
        // The rows must be followed directly by the layout line, so the dump may hold no extra or
        // missing row.
        EXPECT_TRUE(has(dump, std::string(" title=\"Syzygy\"\n") + c.rows + "    - layout")) << c.fen << "\n" << dump;
    }
    // A folder without tables is refused.
    dir.put("none.json", R"({"size": [400, 300], "root": {"type": "ui_book", "name": "bk", "tablebase_path": ")" + tables +
                             "/none\"}}");
    // Pointing the tablebase path at a folder with no tables must give a non-zero exit.
    EXPECT_NE(run_check("ui-snapshot none.json out.pam").exit_code, 0);
}

TEST(check_game_dialogs, console_keeps_the_newest_lines_from_four_threads)
{
    scene_dir dir("orvane-check-game-dialogs-", true);
    // 1500 messages are logged from 4 threads, more than the console keeps.
    dir.put("console.json", R"({"size": [750, 550], "root": {"type": "ui_console", "name": "c", "log": 1500, "threads": 4}})");
    dir.put("events.txt", "frame\n");
    check_result r = run_check("ui-snapshot console.json out.pam --dump dump.txt --events events.txt");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    std::string dump = dir.read("dump.txt");
    // Only 1000 of the 1500 lines are held.
    EXPECT_TRUE(has(dump, " lines=1000 capacity=1066\n")) << dump.substr(0, 2000);
    // Every held line has its message's level and colour, and each thread's messages
    // stay in the order it logged them.
    const int levels[6] = {0, 3, 4, 5, 6, 7};
    const char* colours[6] = {"ffffffff", "ff40ff40", "ffffff40", "ffff4040", "ffff4040", "ffffffff"};
    std::istringstream in(dump);
    std::string line;
    int held = 0, last[4] = {-1, -1, -1, -1};
    while (std::getline(in, line)) {
        int k = 0, level = 0, i = 0;
        char colour[16] = {};
        // Dump lines that do not have this shape are skipped. The 15-character width keeps the
        // colour within its 16-byte buffer.
        if (std::sscanf(line.c_str(), "line %d %d %15s \"msg %d\"", &k, &level, colour, &i) != 4)
            continue;
        // Held line indices must run 0, 1, 2 ... with no gap.
        EXPECT_EQ(k, held);
        ++held;
        EXPECT_EQ(level, levels[i % 6]) << line;
        EXPECT_STREQ(colour, colours[i % 6]) << line;
        // Each thread's message numbers must rise strictly. Since last starts at -1, message 0
        // passes.
        EXPECT_GT(i, last[i % 4]) << line;
        last[i % 4] = i;
    }
    EXPECT_EQ(held, 1000);
    EXPECT_TRUE(has(dump, "c.list widget")) << dump.substr(0, 2000);
    EXPECT_TRUE(has(dump, "pos=970 ")) << "scrolled to the last line";
}

TEST(check_game_dialogs, help_from_a_mounted_folder_and_about)
{
    scene_dir dir("orvane-check-game-dialogs-", true);
    dir.put("mnt/help/help.txt", "@Moves\r\nPlay\ta move.\n");
    dir.put("help.json", R"({"size": [800, 600], "root": {"type": "ui_help", "name": "h"}})");
    check_result r = run_check("ui-snapshot help.json out.pam --mount mnt --dump dump.txt");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    std::string dump = dir.read("dump.txt");
    EXPECT_TRUE(has(dump, " lines=4\nline 0 1 \"Moves\"\nline 1 0 \"\"\nline 2 0 \"Play    a move.\"\nline 3 0 \"\"\n")) << dump;
    // Without the folder there is no help file: an empty view with its Ok button.
    r = run_check("ui-snapshot help.json out.pam --dump dump.txt");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    dump = dir.read("dump.txt");
    // With no mounted folder the view holds a single empty line.
    EXPECT_TRUE(has(dump, " lines=1\nline 0 0 \"\"\n")) << dump;
    EXPECT_TRUE(has(dump, "h.ok button")) << dump;
    dir.put("about.json", R"({"size": [640, 360], "root": {"type": "ui_about", "name": "a"}})");
    dir.put("events.txt", "frame\nclick @a.ok\nframe\n");
    r = run_check("ui-snapshot about.json out.pam --dump dump.txt --events events.txt");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    // Clicking Ok on the about view is expected to log that main was closed.
    EXPECT_TRUE(has(r.out, "closed main")) << r.out;
}
