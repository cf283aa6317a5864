// ui-snapshot scene of the settings dialog: it opens on the page the scene names, shows
// a value read from the configuration clamped into its spin box while the file keeps
// it, and a click on another page name is what the recent record saves.
#include "tests/check/tests/run_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

struct scene_dir {
    fs::path path, old;
    scene_dir()
    {
        std::error_code ec;
        path = fs::temp_directory_path(ec) / ("orvane-check-settings-" + std::to_string(std::random_device{}()));
        fs::create_directories(path / "config", ec);
        old = fs::current_path(ec);
        fs::current_path(path, ec);
    }
    ~scene_dir()
    {
        std::error_code ec;
        fs::current_path(old, ec);
        fs::remove_all(path, ec);
    }
    void put(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(path / name, std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const { return read_file_bytes((path / name).generic_string()); }
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(check_settings, opens_on_the_named_page_and_remembers_the_page_clicked)
{
    scene_dir dir;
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
