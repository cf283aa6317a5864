// ui-snapshot scene of the settings dialog: it opens on the page the scene names, shows
// a value read from the configuration clamped into its spin box while the file keeps
// it, and a click on another page name is what the recent record saves. The SPRT and
// time control set pages show their sets from the files and write nothing back.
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

// The dump line holding `part`, empty when none does.
std::string line_with(const std::string& text, const std::string& part)
{
    const size_t at = text.find(part);
    if (at == std::string::npos)
        return std::string();
    const size_t begin = text.rfind('\n', at) + 1;
    const size_t end = text.find('\n', at);
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

}  // namespace

TEST(check_settings, opens_on_the_named_page_and_remembers_the_page_clicked)
{
    scene_dir dir("orvane-check-settings-", true);
    const std::string tournament = "{\"unfair_opening_threshold\": 1500}";
    dir.put("config/tournament.json", tournament);
    dir.put("scene.json", R"({"size": [800, 600], "root": {"type": "ui_settings", "name": "st", "page": "Tournament"}})");
    dir.put("events.txt", "frame\ndump\nclick @st.pages/7\nframe\ndump\n");
    check_result r = run_check("ui-snapshot scene.json out.pam --config config --events events.txt");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_TRUE(has(r.out, "st.pages widget rect=5,5,165,595 vis=1 flags=0x80000008 rows=12 listed=12 sel=11 ")) << r.out;
    EXPECT_TRUE(has(r.out, "text=\"1000 cp\"")) << r.out;
    EXPECT_TRUE(has(r.out, "sel=7 ")) << r.out;
    // Nothing was changed on the Tournament page: its file stays as it was.
    EXPECT_EQ(dir.read("config/tournament.json"), tournament);
    EXPECT_TRUE(has(dir.read("config/recent.json"), "\"last_settings_page\" : \"Paths\"")) << dir.read("config/recent.json");
}

TEST(check_settings, a_scene_saves_into_the_configuration_folder_it_was_given)
{
    scene_dir dir("orvane-check-settings-", true);
    dir.put("cfg/recent.json", "{}");
    dir.put("scene.json", R"({"size": [800, 600], "root": {"type": "ui_settings", "name": "st", "page": "Tournament"}})");
    dir.put("events.txt", "frame\nclick @st.pages/7\nframe\n");
    check_result r = run_check("ui-snapshot scene.json out.pam --config cfg --events events.txt");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_TRUE(has(dir.read("cfg/recent.json"), "\"last_settings_page\" : \"Paths\"")) << dir.read("cfg/recent.json");
    EXPECT_EQ(dir.read("config/recent.json"), "");
}

TEST(check_settings, sprt_and_time_control_pages_show_their_sets_without_writing)
{
    scene_dir dir("orvane-check-settings-", true);
    const std::string sprt =
        R"({"active_set": 2, "sprt": [{}, {}, {"name": "regress", "elo0": 3, "elo1": 0, "alpha": 0.05, "beta": 0.9}]})";
    const std::string tc = R"({"active_set": 1, "time_control": [{}, {"name": "classic", "time_control": [
        {"moves": 40, "base": 7200, "increment": 0}, {"moves": 0, "base": 1800, "increment": 30}]}]})";
    dir.put("config/sprt.json", sprt);
    dir.put("config/time_control.json", tc);
    dir.put("events.txt", "frame\ndump\n");

    dir.put("scene.json", R"({"size": [800, 600], "root": {"type": "ui_settings", "name": "st", "page": "Sprt"}})");
    check_result r = run_check("ui-snapshot scene.json out.pam --config config --events events.txt");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(line_with(r.out, "text=\"regress\""), "") << r.out;
    EXPECT_NE(line_with(r.out, "text=\"0.499\""), "") << r.out;
    const std::string warning = line_with(r.out, "text=\"Elo0 must be below Elo1\"");
    EXPECT_NE(warning.find("vis=1"), std::string::npos) << r.out;

    dir.put("scene.json", R"({"size": [800, 600], "root": {"type": "ui_settings", "name": "st", "page": "Time control"}})");
    r = run_check("ui-snapshot scene.json out.pam --config config --events events.txt");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(line_with(r.out, "text=\"40/7200, 1800+30\""), "") << r.out;
    EXPECT_NE(line_with(r.out, "text=\"7200 s\""), "") << r.out;

    EXPECT_EQ(dir.read("config/sprt.json"), sprt);
    EXPECT_EQ(dir.read("config/time_control.json"), tc);
}
