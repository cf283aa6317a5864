// ui-snapshot scenes of the move list and the tag list on a shared game document.
#include "tests/check/tests/run_check.h"
#include "tests/check/tests/scene_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;

// Three views read one PGN file: ui_moves shows the first game's move text, and the two ui_tags
// views pick games 0 and 1 by index.
TEST(check_doc_views, moves_and_tags_share_the_game)
{
    scene_dir dir("orvane-check-doc-views-");
    // The first game has a NAG, a comment, a variation and a drawn result, so each item kind
    // checked below appears; the second game has only an Event tag.
    dir.put("g.pgn", "[Event \"x\"]\n[White \"A\"]\n\n1. e4 $3 {good move} e5 (1... c5 2. Nf3) 2. Nf3 1/2-1/2\n\n"
                     "[Event \"y\"]\n\n1. d4 *\n");
    dir.put("scene.json", R"({"size": [1200, 200], "root": {"type": "layout", "orient": "h", "children": [
 {"type": "ui_moves", "name": "m", "pgn": "g.pgn", "weight": 1},
 {"type": "ui_tags", "name": "t", "pgn": "g.pgn", "game": 0, "weight": 1},
 {"type": "ui_tags", "name": "u", "pgn": "g.pgn", "game": 1, "weight": 1}]}})");
    // The tag list's rows are its parts.
    dir.put("events.txt", "frame\nclick @t/4\n");
    // --dump writes the views' state to dump.txt, and the checks below search that file as plain
    // text.
    check_result r = run_check("ui-snapshot scene.json out.pam --events events.txt --dump dump.txt");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    std::string dump = dir.read("dump.txt");
    // The click on part 4 of t leaves the tag list's selection at row 4.
    EXPECT_NE(dump.find(" sel=4 "), std::string::npos) << dump;
    // $3 is expected as !!, the comment's first item as {good, and the variation as a ( item
    // followed by 1...; the result is expected as the UTF-8 bytes of ½-½, and White as row 4
    // although the file gives it second.
    for (const char* line : {"\nitem 0 move_number 0 \"1.\" ", "\nitem 2 nag 1 \"!!\" ", "\nitem 3 comment 1 \"{good \" ",
                             "\nitem 6 decoration 3 \"(\" ", "\nitem 7 move_number 3 \"1...\" ",
                             "\nitem 14 result 5 \"\xC2\xBD-\xC2\xBD\" ", "\nrow 4 \"White\" \"A\"", "\nrow 0 \"Event\" \"y\""})
        EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
    // A scene whose PGN file does not exist must make ui-snapshot exit with 1.
    dir.put("bad.json", R"({"size": [400, 200], "root": {"type": "ui_moves", "pgn": "missing.pgn"}})");
    EXPECT_EQ(run_check("ui-snapshot bad.json out.pam 2>&1").exit_code, 1);
}

// An inline EPD list loads beside a PGN list; the PGN list is then sorted by two clicks on its
// column 1 header, and a double click opens the EPD list's second record.
TEST(check_doc_views, pgn_and_epd_lists_load_filter_sort_and_open)
{
    scene_dir dir("orvane-check-doc-views-");
    // The White names differ only in case, and game 2 has a partial Date beside a full UTCDate,
    // which the list's date column is expected to show.
    dir.put("g.pgn", "[White \"carl\"]\n[Result \"1/2-1/2\"]\n\n1. e4 1/2-1/2\n\n"
                     "[White \"Anna\"]\n[Date \"2019.??.??\"]\n[UTCDate \"2019.05.05\"]\n\n1. d4 1-0\n\n"
                     "[White \"anna\"]\n\n1. c4 *\n");
    // The filter is set before the file opens, as one left from an earlier file.
    dir.put("scene.json", R"({"size": [600, 300], "root": {"type": "layout", "children": [
 {"type": "ui_pgn", "name": "p", "file": "g.pgn", "filter": "ANNA", "weight": 1},
 {"type": "ui_epd", "name": "e", "weight": 1,
  "text": "8/8/8/8/8/8/8/K6k w - - bm Kb1; id \"x\";\n8/8/8/8/8/8/8/K5k1 w - - id \"y\";\n"}]}})");
    // wait-loaded holds the script until the named list has loaded, the PGN list with a 10000
    // limit, so the clicks sort complete data.
    dir.put("events.txt", "wait-loaded p 10000\nwait-loaded e\nclick @p.col1\nclick @p.col1\ndblclick @e/1\n");
    check_result r = run_check("ui-snapshot scene.json out.pam --events events.txt --log log.txt --dump dump.txt");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    std::string log = dir.read("log.txt"), dump = dir.read("dump.txt");
    // The first entry opens by itself, also when the filter hides it.
    for (const char* line : {"p open_record 0\n", "e open_record 0\n", "e open_record 1\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << log;
    // White descending after two clicks: equal texts keep the file order.
    for (const char* line : {"status=\"loading: 100% (3) in 0 s\" rows=3 listed=2\nrow 1 \"2\" \"Anna\" \"?\" \"*\" "
                             "\"2019.05.05\"",
                             "\nrow 2 \"3\" \"anna\"", "status=\"loading: 100% (2) in 0 s\" rows=2 listed=2\n",
                             "\nrow 1 \"2\" \"y\" \"\" \"\" \"8/8/8/8/8/8/8/K5k1 w - - id \\\"y\\\";\"", "p.col7 ",
                             "e.col4 ", "e.filter "})
        EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
    // Checks the order as well: record 2 must be listed above record 3.
    EXPECT_LT(dump.find("\nrow 1 \"2\" \"Anna\""), dump.find("\nrow 2 \"3\" \"anna\""));

    dir.put("bad.json", R"({"size": [400, 200], "root": {"type": "ui_pgn", "name": "p", "file": "missing.pgn"}})");
    EXPECT_EQ(run_check("ui-snapshot bad.json out.pam 2>&1").exit_code, 1);
}
