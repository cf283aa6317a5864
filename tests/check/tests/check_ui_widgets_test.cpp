// orvane-check ui-snapshot with the toolkit's controls: the built-in widgets scene
// against its golden pictures at scales 1 and 1.5 (drawn with Debian's Noto fonts),
// and the controls' log lines, dump fields and script commands.
#include "tests/check/tests/output_lines.h"
#include "tests/check/tests/run_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct widgets_dir {
    std::filesystem::path path;
    widgets_dir()
    {
        std::error_code ec;
        path = std::filesystem::temp_directory_path(ec) / ("orvane-check-widgets-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(path, ec);
    }
    ~widgets_dir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string& name) const { return (path / name).generic_string(); }
};

// The lines of a run that are neither dump lines nor status, cursor or window lines.
std::vector<std::string> events_of(const std::string& text)
{
    std::vector<std::string> out;
    for (const std::string& l : lines_of(text))
        if (l.rfind("  ", 0) != 0 && l.rfind("window ", 0) != 0 && l.rfind("status ", 0) != 0 &&
            l.rfind("cursor ", 0) != 0 && l.rfind("clipboard ", 0) != 0)
            out.push_back(l);
    return out;
}

// The dump line of a widget (without its indent), or empty.
std::string dump_line_with_rect(const std::string& text, const std::string& name)
{
    for (const std::string& l : lines_of(text)) {
        size_t start = l.find_first_not_of(' ');
        if (start != std::string::npos && l.compare(start, name.size() + 1, name + " ") == 0 &&
            l.find(" rect=") != std::string::npos)
            return l.substr(start);
    }
    return std::string();
}

bool fonts_present()
{
    return std::filesystem::exists("/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf") ||
           std::filesystem::exists("Z:/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf");
}

// Runs a script of data/ui whose `compose OUT` writes the picture into the folder.
check_result run_script(const widgets_dir& dir, const std::string& script, const std::string& options,
                        const std::string& picture)
{
    std::ifstream in("data/ui/" + script, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string body = text.str();
    size_t at = body.find("OUT");
    if (at != std::string::npos)
        body.replace(at, 3, "\"" + dir.file(picture) + "\"");
    std::ofstream(dir.file(script), std::ios::binary) << body;
    return run_check("ui-snapshot widgets \"" + dir.file("main.pam") + "\" --events \"" + dir.file(script) + "\" " +
                     options + " --verify-repaint");
}

struct golden_case {
    const char* script;
    const char* scale;
    const char* size;
    const char* golden;
};

TEST(check_ui_widgets, widgets_scene_matches_its_pictures_at_scales_1_and_1_5)
{
    if (!fonts_present())
        GTEST_SKIP() << "Noto fonts (fonts-noto-core) are not installed";
    const golden_case cases[] = {
        {"widgets_combo.txt", "1", "640x480", "widgets_combo_1.pam"},
        {"widgets_menu.txt", "1", "640x480", "widgets_menu_1.pam"},
        {"widgets_combo.txt", "1.5", "960x720", "widgets_combo_1.5.pam"},
        {"widgets_menu.txt", "1.5", "960x720", "widgets_menu_1.5.pam"},
    };
    for (const golden_case& c : cases) {
        widgets_dir dir;
        check_result r = run_script(dir, c.script, std::string("--ui-scale ") + c.scale + " --size " + c.size, "shot.pam");
        ASSERT_EQ(r.exit_code, 0) << c.golden << "\n" << r.out;
        std::string got = read_file_bytes(dir.file("shot.pam"));
        std::string want = read_file_bytes(std::string("data/ui/") + c.golden);
        ASSERT_FALSE(want.empty()) << c.golden;
        ASSERT_EQ(got.size(), want.size()) << c.golden;
        size_t differing = 0;
        for (size_t i = 0; i < got.size(); ++i)
            differing += got[i] != want[i];
        if (differing) {
            // Kept for review as a picture; a golden is never refreshed blindly.
            std::filesystem::path keep = std::filesystem::temp_directory_path() / (std::string("actual_") + c.golden);
            std::error_code ec;
            std::filesystem::copy_file(dir.file("shot.pam"), keep, std::filesystem::copy_options::overwrite_existing, ec);
            ADD_FAILURE() << c.golden << ": " << differing << " bytes differ; the picture drawn is " << keep.generic_string();
        }
    }
}

TEST(check_ui_widgets, scene_state_after_the_pictures_scripts)
{
    widgets_dir dir;
    check_result r = run_script(dir, "widgets_combo.txt", "", "shot.pam");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    // 100 rows in a list 388 high: the range ends at 100.5 - 388 / 18, the last row shown.
    EXPECT_EQ(dump_line_with_rect(r.out, "list"),
              "list widget rect=4,20,255,408 vis=1 flags=0x80000008 weight=2 rows=100 listed=100 "
              "sel=99 hover=-1 pos=78.9444444 range=0,78.9444444 scrollbar=1 slots=21");
    EXPECT_NE(dump_line_with_rect(r.out, "combo").find(" text=\"Gauntlet\" open=1"), std::string::npos);
    // The drop-down hangs at the field's bottom-left corner: 4 rows of 18 and a pixel.
    std::vector<std::string> lines = lines_of(r.out);
    bool found = false;
    for (const std::string& l : lines)
        if (l.rfind("window combo.popup ", 0) == 0) {
            found = true;
            EXPECT_NE(l.find(" screen=581,168 size=155,73 "), std::string::npos) << l;
        }
    EXPECT_TRUE(found) << r.out;
    EXPECT_NE(dump_line_with_rect(r.out, "third").find(" state=-1 box=325,415,339,429"), std::string::npos);
    EXPECT_NE(dump_line_with_rect(r.out, "lined").find(" border=8 "), std::string::npos);
    EXPECT_NE(dump_line_with_rect(r.out, "dock").find(" tabs=4 selected=0 scroll=0 bar=359"), std::string::npos);
    EXPECT_NE(dump_line_with_rect(r.out, "slider").find(" pos=5 range=0,20 thumb=156,4,180,12"), std::string::npos);

    r = run_script(dir, "widgets_menu.txt", "", "shot.pam");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(dump_line_with_rect(r.out, "menu").find(" open=0 hovered=-1 titles=0:53,53:114,114:175"), std::string::npos);
    EXPECT_NE(dump_line_with_rect(r.out, "menu.menu0").find(" hovered=0 items=5 "), std::string::npos);
    EXPECT_NE(dump_line_with_rect(r.out, "dock").find(" selected=2 "), std::string::npos);
    found = false;
    for (const std::string& l : lines_of(r.out))
        if (l.rfind("window menu.popup ", 0) == 0) {
            found = true;
            EXPECT_NE(l.find(" screen=100,120 "), std::string::npos) << l;  // below the title
            EXPECT_NE(l.find(" modal=1 "), std::string::npos) << l;
        }
    EXPECT_TRUE(found) << r.out;
}

TEST(check_ui_widgets, clicks_keys_and_property_changes_reach_the_controls)
{
    check_result r = run_check("ui-snapshot widgets _unused.pam --events data/ui/widgets_actions.txt --verify-repaint");
    std::remove("_unused.pam");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    std::vector<std::string> ev = events_of(r.out);
    std::vector<std::string> want = {
        "opened main",
        "plain click",
        "closer icon_click",  // the icon, not the caption
        "third change 0",     // the third state's first click; a click on the text does nothing
        "slider change 10",   // the middle of the track
        "list select 3",
        "list select 4",
        "list filter \"5\"",
    };
    ASSERT_GE(ev.size(), want.size()) << r.out;
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(ev[i], want[i]);
    // A virtual list lists the rows whose number contains the filter: 19 of 100.
    int listed = 0;
    for (const std::string& l : ev)
        listed += l.rfind("list row ", 0) == 0;
    EXPECT_EQ(listed, 19);
    auto at = [&ev](const std::string& line) {
        for (size_t i = 0; i < ev.size(); ++i)
            if (ev[i] == line)
                return int(i);
        return -1;
    };
    // Sorting ignores case; moving row 0 by 9 swaps it with the last row.
    int sorted = at("tags row 0 \"Annotator\"");
    ASSERT_GE(sorted, 0) << r.out;
    EXPECT_EQ(ev[size_t(sorted + 3)], "tags row 3 \"Site\"");
    int moved = at("tags row 0 \"Site\"");
    ASSERT_GT(moved, sorted);
    EXPECT_EQ(ev[size_t(moved + 3)], "tags row 3 \"Annotator\"");
    // The close icon of a document tab removes it.
    EXPECT_GE(at("dock closed 3"), 0);
    EXPECT_NE(dump_line_with_rect(r.out, "dock").find(" tabs=3 "), std::string::npos);
    // Escape in the drop-down reselects the row chosen at opening; a row click chooses.
    int escape = at("combo change 2");
    ASSERT_GE(escape, 0) << r.out;
    EXPECT_EQ(ev[size_t(escape + 1)], "combo change 1");
    EXPECT_GE(at("combo change 3"), 0);
    EXPECT_NE(dump_line_with_rect(r.out, "combo").find(" text=\"SPRT\" open=0"), std::string::npos);
    // The disabled item closes the menu and runs nothing; the enabled one runs after the frame.
    EXPECT_EQ(at("command cm_save"), -1);
    EXPECT_EQ(ev.back(), "command cm_new");
}

TEST(check_ui_widgets, the_splitter_boundary_follows_the_pointer_however_many_moves_the_drag_takes)
{
    widgets_dir dir;
    std::ofstream(dir.file("split.json")) << R"({ "size": [604, 40], "title": "split",
      "root": { "type": "layout", "name": "root", "orient": "h", "children": [
        { "type": "label", "name": "left", "text": "", "size": "w:1" },
        { "type": "splitter", "name": "split", "size": "px:4" },
        { "type": "label", "name": "right", "text": "", "size": "w:1" } ] } })";
    // From the splitter's middle (x 302) to 100 pixels right of it, then back 150.
    for (int steps : {1, 5, 10}) {
        std::ofstream(dir.file("drag.txt")) << "drag 302 20 402 20 " << steps << "\ndump\n"
                                            << "drag 402 20 252 20 " << steps << "\ndump\n";
        check_result r = run_check("ui-snapshot \"" + dir.file("split.json") + "\" \"" + dir.file("s.pam") +
                                   "\" --events \"" + dir.file("drag.txt") + "\"");
        ASSERT_EQ(r.exit_code, 0) << r.out;
        std::vector<std::string> rects;
        for (const std::string& l : lines_of(r.out))
            if (l.find("left widget rect=") != std::string::npos)
                rects.push_back(l.substr(l.find("rect=")));
        ASSERT_EQ(rects.size(), 2u) << r.out;
        EXPECT_EQ(rects[0].substr(0, 16), "rect=0,0,400,40 ") << steps << " steps";
        EXPECT_EQ(rects[1].substr(0, 16), "rect=0,0,250,40 ") << steps << " steps";
    }
}

TEST(check_ui_widgets, a_row_part_of_a_filtered_list_counts_the_listed_rows)
{
    widgets_dir dir;
    std::ofstream(dir.file("events.txt")) << "set list filter \"5\"\nframe\nclick @list/1\nframe\ndump\n";
    check_result r = run_check("ui-snapshot widgets \"" + dir.file("w.pam") + "\" --events \"" + dir.file("events.txt") + "\"");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    // The rows holding a 5 are 5, 15, 25...: the second one listed is row 15.
    EXPECT_NE(dump_line_with_rect(r.out, "list").find(" sel=15 "), std::string::npos) << r.out;
}

}  // namespace
