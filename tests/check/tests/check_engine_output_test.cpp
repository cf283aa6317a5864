// ui-snapshot scenes of the engine output panel on fake-engine (both builds): the
// engine started in a job, its report in the header labels and the line list, the
// protocol lines on the Debug page, the engine host's log lines on the Strings page, the arrow on
// the scene's board, and the analysis stopped from the script.
#include "tests/check/tests/run_check.h"
#include "tests/check/tests/scene_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>

namespace fs = std::filesystem;

namespace {


}  // namespace

TEST(check_engine_output, a_panel_shows_its_engines_analysis_and_stops_it_from_the_script)
{
    // Made absolute before the working folder moves: under Wine the temporary folder is
    // on another drive, where a path from the root would name a missing file.
    const std::string engine_path = fs::absolute(fake_engine).generic_string();
    scene_dir dir("orvane-check-engine-output-");
    dir.put("fake.json", "{\"name\":\"fake\",\"command\":" + json_string(engine_path) +
                             ",\"protocol\":\"uci\"}");
    check_result added = run_check("engines --file engines.json.gz add @fake.json");
    ASSERT_EQ(added.exit_code, 0) << added.out;
    dir.put("scene.json", R"({"size": [1400, 500], "root": {"type": "layout", "orient": "h", "children": [
        {"type": "ui_board", "name": "board", "weight": 1},
        {"type": "ui_engine_output", "name": "out", "engine": "fake", "engines": "engines.json.gz",
         "multipv": 2, "board": "board", "weight": 2}]}})");
    // The engine prints its one line at once; the stop comes once the panel shows it.
    dir.put("events.txt", "frame\nwait-dump \"nodes=\\\"100\\\"\" 60000\nset out analysis 0\nframe 2\n");
    check_result r = run_check("ui-snapshot scene.json out.pam --events events.txt --dump dump.txt 2>err.txt");
    ASSERT_EQ(r.exit_code, 0) << r.out << dir.read("err.txt") << dir.read("fake.json");
    const std::string dump = dir.read("dump.txt");
    EXPECT_TRUE(std::regex_search(dump, std::regex("out ui_engine_output .* memory=\"[0-9 ]+ MB\" depth=\"D1\" "
                                                   "currmove=\"\" nodes=\"100\" speed=\"1 000/s\" hashfull=\"\" "
                                                   "tbhits=\"\" decision=\"[^\"]+\" name=\"fake\" name_tooltip=\"\" "
                                                   "strings_lines=2 debug_lines=[0-9]+\n")))
        << dump;
    // The engine host's log lines went to the Strings page; the search's first report
    // cleared them from the list.
    EXPECT_NE(dump.find("records=1\nline 0 \"1\" \"0 ms\" \"+0.12\" \"100\" \"a3\"\n"), std::string::npos) << dump;
    EXPECT_TRUE(std::regex_search(dump, std::regex("text=\"fake-engine by nobody\\\\nengine init \\(fake\\) took [0-9]+ msec\\\\n\"")))
        << dump;
    // The engine's first line is on the board as the analysis engine's arrow.
    EXPECT_NE(dump.find("arrows=65792:a2-a3:"), std::string::npos) << dump;
    // The Debug page: the handshake sent and read, with the stop at the end.
    std::smatch lines;
    ASSERT_TRUE(std::regex_search(dump, lines, std::regex("debug_lines=([0-9]+)")));
    EXPECT_GE(std::stoi(lines[1]), 8) << dump;
    EXPECT_TRUE(std::regex_search(dump, std::regex("text=\"[0-9]+> uci\\\\n[0-9]+< id name fake-engine")));
    EXPECT_TRUE(std::regex_search(dump, std::regex("[0-9]+> go infinite\\\\n")));
    EXPECT_TRUE(std::regex_search(dump, std::regex("[0-9]+< bestmove a2a3\\\\n")));
}

TEST(check_engine_output, a_scene_without_the_engine_is_refused)
{
    scene_dir dir("orvane-check-engine-output-");
    dir.put("scene.json", R"({"size": [800, 300], "root": {"type": "ui_engine_output", "engine": "missing"}})");
    check_result r = run_check("ui-snapshot scene.json out.pam 2>err.txt");
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(dir.read("err.txt").find("no engine \"missing\" in the engine list"), std::string::npos)
        << dir.read("err.txt");
}
