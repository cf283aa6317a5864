// The file dialog under Wine: a double click on the Z: place shows the root of Z: ("z:/"
// in the path normal form), not the process's current folder on that drive.
#include "tests/check/tests/run_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string run_places_scene(const fs::path& dir, const std::string& extra_events)
{
    std::ofstream(dir / "scene.json", std::ios::binary)
        << "{ \"size\": [800, 450], \"root\": { \"type\": \"file_dialog\", \"name\": \"dlg\", \"mode\": 3, \"dir\": \""
        << dir.generic_string() << "\" } }";
    // The places come from a background job: wait for its rows.
    std::ofstream(dir / "events.txt", std::ios::binary)
        << "frame 1\nwait-rows dlg.places 1 60000\nframe 2\nrows dlg.places\n" << extra_events;
    check_result r = run_check("ui-snapshot \"" + (dir / "scene.json").generic_string() + "\" \"" +
                               (dir / "out.pam").generic_string() + "\" --events \"" +
                               (dir / "events.txt").generic_string() + "\"");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    return r.out;
}

TEST(check_ui_dialogs_win32, a_double_click_on_the_z_place_shows_the_root_of_z)
{
    std::error_code ec;
    fs::path dir = fs::temp_directory_path(ec) / ("orvane-check-places-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir, ec);
    std::string first = run_places_scene(dir, "");
    std::istringstream in(first);
    std::string line;
    int z_row = -1;
    while (std::getline(in, line))
        if (line.rfind("dlg.places row ", 0) == 0 && line.find(" \"Z:") != std::string::npos)
            z_row = std::atoi(line.c_str() + 15);
    ASSERT_GE(z_row, 0) << first;
    std::string second = run_places_scene(dir, "dblclick @dlg.places/" + std::to_string(z_row) + "\nframe 1\ndump\n");
    EXPECT_NE(second.find("dlg.path widget"), std::string::npos) << second;
    EXPECT_NE(second.find(" text=\"z:/\""), std::string::npos) << second;
    EXPECT_NE(second.find(" dir=\"z:/\""), std::string::npos) << second;
    fs::remove_all(dir, ec);
}

}  // namespace
