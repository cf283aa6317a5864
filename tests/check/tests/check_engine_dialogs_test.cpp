// ui-snapshot scenes of engine management: the Engines page lists the scene's engines,
// and the details dialog's protocol detection fills the Options page from fake-engine.
#include "tests/check/tests/output_lines.h"
#include "tests/check/tests/run_check.h"
#include "tests/check/tests/scene_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

}  // namespace

TEST(check_engine_dialogs, engines_page_lists_the_scene_engines)
{
    scene_dir dir("orvane-check-engines-");
    dir.put("scene.json", R"({"size": [640, 480], "root": {"type": "ui_engines", "name": "eng", "engines": [
        {"name": "B", "elo": 3500, "protocol": "uci", "command": "b"},
        {"name": "a", "protocol": "uci", "command": "a"},
        {"name": "C", "elo": 2000, "protocol": "xboard", "command": "c"}]}})");
    dir.put("events.txt", "frame\nclick @eng.list/1\nframe\ndump\n");
    check_result r = run_check("ui-snapshot scene.json out.pam --events events.txt");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_TRUE(has(r.out, "rows=3 listed=3 sel=1 ")) << r.out;
    EXPECT_TRUE(has(r.out, "text=\"3/3\"")) << r.out;
}

TEST(check_engine_dialogs, protocol_detection_fills_the_options_page)
{
    scene_dir dir("orvane-check-engines-");
    const std::string program = fs::absolute(FAKE_ENGINE_PATH).generic_string();
    dir.put("scene.json", R"({"size": [640, 520], "root": {"type": "ui_engine_detail", "name": "d", "page": 2,
        "detect": true, "engine": "fk", "engines": [{"name": "fk", "protocol": "xboard", "command": )" +
                              json_string(program) + "}]}}");
    // The detection runs in the background: the script waits for the options it brings.
    dir.put("events.txt", "frame\nwait-dump \"text=\\\"Hash\\\"\" 60000\nframe 3\ndump\n");
    check_result r = run_check("ui-snapshot scene.json out.pam --events events.txt");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_TRUE(has(r.out, "text=\"Hash\"")) << r.out;
    EXPECT_TRUE(has(r.out, "text=\"uci\"")) << r.out;
}
