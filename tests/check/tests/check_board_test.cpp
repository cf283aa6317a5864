// orvane-check board commands: Chess324 numbers, geometry, piece sets and the
// appearance record as start-up builds it.
#include "tests/check/tests/run_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A randomly named folder under the temp directory, optionally made the working directory; the
// destructor switches back first and then removes it, ignoring errors. put creates parent folders
// and writes the bytes unchanged.
struct board_dir {
    fs::path path;
    fs::path old;
    explicit board_dir(bool enter = false)
    {
        std::error_code ec;
        path = fs::temp_directory_path(ec) / ("orvane-check-board-" + std::to_string(std::random_device{}()));
        fs::create_directories(path, ec);
        if (enter) {
            old = fs::current_path(ec);
            fs::current_path(path, ec);
        }
    }
    ~board_dir()
    {
        std::error_code ec;
        if (!old.empty())
            fs::current_path(old, ec);
        fs::remove_all(path, ec);
    }
    std::string file(const std::string& name) const { return (path / name).generic_string(); }
    void put(const std::string& name, const std::string& text) const
    {
        fs::create_directories((path / name).parent_path());
        std::ofstream(path / name, std::ios::binary) << text;
    }
};

// Wraps a path in double quotes for the shell command line; quotes inside the text are not
// escaped.
std::string q(const std::string& s) { return "\"" + s + "\""; }

// A complete 10 by 10 SVG with one filled rectangle, used wherever a piece file must load.
const char* const svg_square =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10"/></svg>)";

}  // namespace

TEST(check_board, chess324_numbers)
{
    struct {
        const char* n;
        const char* fen;
    } cases[] = {
        {"0", "rbbnknqr/pppppppp/8/8/8/8/PPPPPPPP/RBBNKNQR w KQkq - 0 1"},
        {"1", "rbbnknqr/pppppppp/8/8/8/8/PPPPPPPP/RBBNKQNR w KQkq - 0 1"},
        {"171", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
        {"323", "rqnnkbbr/pppppppp/8/8/8/8/PPPPPPPP/RQNNKBBR w KQkq - 0 1"},
    };
    // Each expected output is the FEN with a trailing newline; a failure message names the number
    // that failed.
    for (const auto& c : cases)
        EXPECT_EQ(run_check(std::string("chess324 ") + c.n).out, std::string(c.fen) + "\n") << c.n;
    // 324 is refused with exit code 1, as is a non-number; 2>&1 sends the error text into the
    // captured output.
    EXPECT_EQ(run_check("chess324 324 2>&1").exit_code, 1);
    EXPECT_EQ(run_check("chess324 x 2>&1").exit_code, 1);
}

TEST(check_board, geometry)
{
    // Area is left, top, right, bottom: eight squares of 23 span 184 pixels, from 8 to 192. In the
    // second case 8 * 25 = 200 fills the height and the 100 spare pixels of width split into
    // margins of 50. Squares may be fractional: 8 * 10.5 = 84 spans 8 to 92 and 3 to 87.
    EXPECT_EQ(run_check("board-geometry 200 200").out, "square 23 margin 8 8 frame 8 area 8 8 192 192\n");
    EXPECT_EQ(run_check("board-geometry 300 200 --no-frame").out, "square 25 margin 50 0 frame 0 area 50 0 250 200\n");
    EXPECT_EQ(run_check("board-geometry 101 90").out, "square 10.5 margin 8 3 frame 3 area 8 3 92 87\n");
    // A zero width gives zeros throughout rather than an error.
    EXPECT_EQ(run_check("board-geometry 0 10").out, "square 0 margin 0 0 frame 0 area 0 0 0 0\n");
}

TEST(check_board, piece_set_keys_and_failures)
{
    board_dir dir;
    // An upper-case file name still gives the key wk. bq holds a cut-off SVG and is reported
    // empty; wq.SVG and the file in the subfolder get no line at all.
    dir.put("set/WK.svg", svg_square);
    dir.put("set/bq.svg", "<svg");
    dir.put("set/wq.SVG", svg_square);
    dir.put("set/deeper/wn.svg", svg_square);
    check_result r = run_check("piece-set " + q(dir.file("set")));
    // Keys come in listing order, which the file system decides.
    EXPECT_TRUE(r.out == "wk ok\nbq empty\nresult false\n" || r.out == "bq empty\nwk ok\nresult false\n") << r.out;
    // A missing folder lists no keys and still prints the result line.
    EXPECT_EQ(run_check("piece-set " + q(dir.file("none"))).out, "result false\n");
}

TEST(check_board, appearance_as_start_up_builds_it)
{
    board_dir dir(true);
    // zed sets its own background; Alpha sets none and prints the same colour as the built-in
    // light theme.
    dir.put("theme_ui/a.json5", R"({name: "zed", background: 0xFF102030})");
    dir.put("theme_ui/b.json5", R"({name: "Alpha"})");
    // light -1 reads back as ffffffff; dark 1e300 does not come through as written, and both
    // highlights, absent from the file, still get colours.
    dir.put("theme_board/x.json5", R"({name: "wood", light: -1, dark: 1e300})");
    // A theme with an empty name is not listed.
    dir.put("theme_board/y.json5", R"({name: ""})");
    dir.put("pieces/mine/wk.svg", svg_square);
    // The language is found by the __id value inside the file, Deutsch, and reported with its file
    // name.
    dir.put("lang/de.txt", "\"__id\" = \"Deutsch\";\n");
    dir.put("config/appearance.json", R"({"ui_theme": "zed", "board": "wood", "piece_set": "mine", "language": "Deutsch"})");
    // --no-archive keeps the data archive out, so only these files and the built-in light and dark
    // themes appear.
    check_result r = run_check("appearance --no-archive");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out,
              "ui_theme \"Alpha\" fffafaff\n"
              "ui_theme \"zed\" ff102030\n"
              "ui_theme \"light\" fffafaff\n"
              "ui_theme \"dark\" ff303034\n"
              "board_theme \"wood\" ffffffff ffb58863 7fffff00 7fffff00\n"
              "piece_set \"mine\"\n"
              "language \"Deutsch\" \"de.txt\"\n"
              "current ui_theme=\"zed\" board=\"wood\" board_texture=\"\" piece_set=\"mine\" language=\"Deutsch\"\n"
              "piece_set_load true keys=wk\n"
              "texture_load true size=none\n");
}

TEST(check_board, appearance_of_the_data_archive)
{
    board_dir dir(true);
    check_result r = run_check("appearance");
    // Without the archive the command fails and the test is skipped rather than failed.
    if (r.exit_code != 0)
        GTEST_SKIP() << "no gui_data.zip beside orvane-check";
    EXPECT_NE(r.out.find("piece_set \"meridian\"\n"), std::string::npos) << r.out;
    // All twelve piece keys, in sorted order.
    EXPECT_NE(r.out.find("piece_set_load true keys=bb,bk,bn,bp,bq,br,wb,wk,wn,wp,wq,wr\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("language \"English\""), std::string::npos) << r.out;
}

