/*
 * Drives the orvane-check program through run_check with subcommands for regions, layout,
 * shortcuts, theme colours, language files, frame timing, the frame loop and ui-snapshot, and
 * compares its output, exit codes and written files with expected values. A test builds a command
 * line, sometimes after writing an ops or events file into a ui_dir scratch folder, then reads the
 * output with lines_of, has_line or find_line. Passing find_line a `from` lets a test require one
 * log line to come after another. A ui_dir lasts for one test and deletes its folder, with
 * whatever the program wrote there, when it is destroyed.
 */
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

// Index of the first line equal to `line` at or after `from`; -1 when absent.
int find_line(const std::vector<std::string>& lines, const std::string& line, int from = 0)
{
    // The signed index lets a caller pass a previous result as `from`, and -1 for not found
    // compares below every real index in the ASSERT_GT checks.
    for (int i = from; i < int(lines.size()); ++i)
        if (lines[size_t(i)] == line)
            return i;
    return -1;
}

// A per-test scratch folder under the system temp directory with a random suffix; filesystem
// errors are swallowed through error_code instead of throwing.
struct ui_dir {
    std::filesystem::path path;
    ui_dir()
    {
        std::error_code ec;
        path = std::filesystem::temp_directory_path(ec) / ("orvane-check-ui-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(path, ec);
    }
    ~ui_dir()
    {
        std::error_code ec;
        // Runs when the test returns, even after a failed ASSERT, so the program's files do not
        // pile up.
        std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string& name) const { return (path / name).generic_string(); }
};

}  // namespace

TEST(check_ui, region_equals_a_bitmap_and_keeps_its_invariants)
{
    // A 30x30 square with a 10x10 hole splits into three bands: the full top strip, two 10-wide
    // pieces either side of the hole, and the full bottom strip, four rectangles in all.
    EXPECT_EQ(run_check("region add:0,0,30,30 sub:10,10,10,10").out,
              "rect 0 0 30 10\nrect 0 10 10 10\nrect 20 10 10 10\nrect 0 20 30 10\nbands 3\nlive 4\nslots 4\n"
              "max_unused 0\n");
    // Rectangles are listed top first, not in the order they were added.
    EXPECT_EQ(run_check("region add:0,100,10,10 add:5,0,10,10").out,
              "rect 5 0 10 10\nrect 0 100 10 10\nbands 3\nlive 2\nslots 2\nmax_unused 0\n");

    // Widget-sized adds and subtracts with a clear now and then, checked against a bitmap.
    ui_dir dir;
    // A fixed seed makes the 2000 operations, and so any failure, the same on every run.
    std::mt19937 rng(99);
    const int size = 200;
    std::vector<uint8_t> bits(size * size, 0);
    std::ofstream ops(dir.file("ops.txt"));
    for (int k = 0; k < 2000; ++k) {
        // Every 500th operation is a clear, written to the ops file and applied to the bitmap so
        // the two stay in step.
        if (k % 500 == 499) {
            ops << "clear\n";
            std::fill(bits.begin(), bits.end(), 0);
            continue;
        }
        // Positions below 180 plus sizes below 20 keep each rectangle inside the 200x200 bitmap
        // (at most 179 + 19 = 198); a zero width or height adds or removes nothing.
        int x = int(rng() % 180), y = int(rng() % 180), w = int(rng() % 20), h = int(rng() % 20);
        // About two operations in three add and the rest subtract; a later operation overwrites
        // earlier pixels, as the region should.
        bool add = rng() % 3 != 0;
        ops << (add ? "add:" : "sub:") << x << "," << y << "," << w << "," << h << "\n";
        for (int yy = y; yy < y + h; ++yy)
            for (int xx = x; xx < x + w; ++xx)
                bits[size_t(yy * size + xx)] = add;
    }
    ops.close();
    check_result r = run_check("region --check --ops \"" + dir.file("ops.txt") + "\"");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    std::vector<uint8_t> seen(size * size, 0);
    // Starts at -1 so a run that prints no max_unused line fails the range check below.
    int max_unused = -1;
    for (const std::string& line : lines_of(r.out)) {
        int x, y, w, h;
        // Painting each printed rectangle into `seen` and failing on an already-set pixel proves
        // the rectangles never overlap; comparing with `bits` then proves their union is exactly
        // the expected area.
        if (std::sscanf(line.c_str(), "rect %d %d %d %d", &x, &y, &w, &h) == 4) {
            for (int yy = y; yy < y + h; ++yy)
                for (int xx = x; xx < x + w; ++xx) {
                    ASSERT_EQ(seen[size_t(yy * size + xx)], 0) << "overlap at " << xx << "," << yy;
                    seen[size_t(yy * size + xx)] = 1;
                }
        }
        // Lines that do not match this pattern leave max_unused unchanged.
        std::sscanf(line.c_str(), "max_unused %d", &max_unused);
    }
    EXPECT_EQ(seen, bits);
    EXPECT_GE(max_unused, 0);
    EXPECT_LE(max_unused, 64);
}

TEST(check_ui, layout_places_children)
{
    // Each row holds the arguments after `layout` and the expected output, one line of edge
    // coordinates per child; in the second row the child marked with ! prints hidden and the other
    // gets the whole 100 pixels.
    struct row {
        const char* args;
        const char* out;
    } rows[] = {
        {"h 100 20 0 0 1 w:1 w:1 w:1", "0 0 34 20\n34 0 67 20\n67 0 100 20\n"},
        {"h 100 20 0 0 1 w:1 !w:2", "0 0 100 20\nhidden\n"},
        {"v 200 100 4 5 1.5 px:20 full", "0 8 200 38\n0 44 200 244\n"},
        {"vtop 50 100 0 3 1 px:10 auto:20", "0 87 50 97\n0 67 50 87\n"},
        {"h 100 20 0 0 1 auto w:1", "0 0 0 20\n0 0 100 20\n"},
        {"h 100 20 0 0 1 px:-20 w:1", "0 0 20 20\n20 0 100 20\n"},
    };
    for (const row& r : rows) {
        check_result c = run_check(std::string("layout ") + r.args);
        EXPECT_EQ(c.exit_code, 0) << r.args;
        EXPECT_EQ(c.out, r.out) << r.args;
    }
}

TEST(check_ui, shortcuts_key_codes_and_theme_colours)
{
    EXPECT_EQ(run_check("shortcut Ctrl-Shift-F").out, "mods=3 keys=70\ndisplay=Ctrl-Shift-F\n");
    EXPECT_EQ(run_check("shortcut \"Ctrl+Shift+P\"").out, "mods=3 keys=80\ndisplay=Ctrl+Shift+P\n");
    EXPECT_EQ(run_check("shortcut Ctrl--").out, "mods=2 keys=\ndisplay=Ctrl--\n");
    // The redirect sends the error message into `out` so it can be matched.
    check_result unknown = run_check("shortcut Ctrl-Foo 2>&1");
    EXPECT_TRUE(has_line(unknown.out, "couldn't find key code for Foo")) << unknown.out;
    // Key names match regardless of case: esc, Escape and ESCAPE print the same code, and None
    // prints 0.
    EXPECT_EQ(run_check("key-code esc Escape ESCAPE None F12 NumDot").out, "27\n27\n27\n0\n123\n140\n");
    EXPECT_EQ(run_check("theme-color contrast ffffffff").out, "ff000000\n");
    EXPECT_EQ(run_check("theme-color contrast ff808080").out, "ffffffff\n");
    EXPECT_EQ(run_check("theme-color shade ff000000").out, "ff000000\n");
    EXPECT_EQ(run_check("theme-color shade-highlight ff000000 --dark").out.substr(0, 2), "ff");
    // Mix amounts 0 and 255 return the first and the second colour unchanged.
    EXPECT_EQ(run_check("theme-color mix ff000000 ffffffff 0").out, "ff000000\n");
    EXPECT_EQ(run_check("theme-color mix ff000000 ffffffff 255").out, "ffffffff\n");
    EXPECT_EQ(run_check("theme-color mix ff000000 ffffffff 128").out, "ffbcbcbc\n");
    // A three-digit colour is rejected with exit code 1.
    EXPECT_EQ(run_check("theme-color shade fff 2>&1").exit_code, 1);
}

TEST(check_ui, language_files)
{
    check_result r = run_check("lang-load data/ui/lang_fr.txt");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "entries 3\n\"Open\" = \"Ouvrir encore\"\n\"Close\" = \"Fermer\"\n\"Tab\\there\" = \"Onglet\"\n");
    EXPECT_EQ(run_check("lang-load data/ui/lang_bad.txt 2>&1").exit_code, 1);
    EXPECT_EQ(run_check("lang-load data/ui/missing.txt 2>&1").exit_code, 1);
}

TEST(check_ui, frame_statistics)
{
    // 0.00999999978 is 0.01 held in single precision and printed with full digits.
    EXPECT_EQ(run_check("frame-smoother 0.01 0.01 0.01 0.01 0.01 0.01").out,
              "0.00999999978\n0.00999999978\n0.00999999978\n0.00999999978\n0.00499999989\n0.0102500003\n");
    // Nothing is averaged until the fourth sample; then the average is (1 + 2 + 3 + 4) / 4 = 2.5
    // and max_last is the largest, 4.
    EXPECT_EQ(run_check("frame-stats 0.25:1 0.25:2 0.25:3 0.25:4").out,
              "average=0 max_last=0 position=1\naverage=0 max_last=0 position=2\naverage=0 max_last=0 position=3\n"
              "average=2.5 max_last=4 position=4\n");
}

TEST(check_ui, frame_loop_quits_drains_and_releases_late)
{
    // The process itself exits 0; the requested exit code 3 appears only in the printed lines.
    check_result r = run_check("frame-loop --quit-after-frames 10 --exit-code 3 --drain-chain 5 --release-probe");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "frames 10\nexit 3\ndrained 5\nreleased handed=3 freed=4\n");
    check_result posting = run_check("frame-loop --quit-after-frames 20 --post-every-us 200 --fps 0");
    EXPECT_EQ(posting.out, "frames 20\nexit 0\ndrained 0\n");
}

TEST(check_ui, snapshot_of_the_probes_scene)
{
    ui_dir dir;
    std::ofstream(dir.file("events.txt")) << "move @top\nmove @left 0.2 0.5\nclick @left\nframe\ndump\n";
    check_result r = run_check("ui-snapshot probes \"" + dir.file("p.pam") + "\" --events \"" + dir.file("events.txt") +
                               "\" --verify-repaint --dump \"" + dir.file("dump.txt") + "\"");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    std::vector<std::string> log = lines_of(r.out);
    int enter = find_line(log, "top enter");
    ASSERT_GE(enter, 0) << r.out;
    // The status text is set on the line just before the enter event and cleared on the line just
    // before the leave.
    EXPECT_EQ(log[size_t(enter - 1)], "status \"the top probe\"");
    int leave = find_line(log, "top leave", enter);
    ASSERT_GT(leave, enter);
    EXPECT_EQ(log[size_t(leave - 1)], "status \"\"");
    EXPECT_EQ(log[size_t(leave + 1)], "left enter");
    int press = find_line(log, "left button 1 1");
    ASSERT_GT(press, leave);
    EXPECT_EQ(log[size_t(press + 1)], "left focus");
    EXPECT_GE(find_line(log, "right draw"), 0);
    EXPECT_TRUE(has_line(r.out, "window main title=\"probes\" screen=100,100 size=320,240 active=1 modal=0 focus=left "
                                "hover=left capture=-"));
    EXPECT_TRUE(has_line(r.out, "      right probe rect=105,38,306,192 vis=1 flags=0x80000000 weight=2"));
    EXPECT_EQ(read_file_bytes(dir.file("dump.txt")).substr(0, 12), "window main ");

    std::string pam = read_file_bytes(dir.file("p.pam"));
    std::string header = "P7\nWIDTH 320\nHEIGHT 240\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    ASSERT_EQ(pam.substr(0, header.size()), header);
    // The pixel data is exactly 320 * 240 * 4 = 307200 bytes right after the header.
    ASSERT_EQ(pam.size(), header.size() + 320 * 240 * 4);
    auto pixel = [&](int x, int y) {
        // Rows run top first with four bytes per pixel in R, G, B, A order; the lambda packs them
        // as 0xAARRGGBB, so bytes d0 40 40 ff read as 0xffd04040.
        const unsigned char* p = reinterpret_cast<const unsigned char*>(pam.data() + header.size()) + (y * 320 + x) * 4;
        return uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    };
    EXPECT_EQ(pixel(1, 1), 0xfffafaffu);    // the window's background, around the margin
    EXPECT_EQ(pixel(160, 20), 0xffd04040u);  // the top probe's fill (rows top first)
    EXPECT_EQ(pixel(50, 100), 0xff40a040u);  // left
    EXPECT_EQ(pixel(200, 100), 0xff4060d0u); // right
}

TEST(check_ui, routing_keys_wheel_and_modal_windows)
{
    ui_dir dir;
    check_result r = run_check("ui-snapshot data/ui/routing.json \"" + dir.file("r.pam") +
                  "\" --events data/ui/routing_events.txt --verify-repaint");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    std::vector<std::string> log = lines_of(r.out);
    // The shortcut eats the press, not the release, and runs after the frame.
    int ctrl = find_line(log, "a key 2 1");
    ASSERT_GE(ctrl, 0) << r.out;
    // The two releases reach the widget before the command line is logged.
    EXPECT_EQ(log[size_t(ctrl + 1)], "a key 83 0");
    EXPECT_EQ(log[size_t(ctrl + 2)], "a key 2 0");
    EXPECT_EQ(log[size_t(ctrl + 3)], "command cm_save");
    // A disabled command does not match: the key is delivered.
    EXPECT_GE(find_line(log, "a key 68 1"), 0);
    EXPECT_EQ(find_line(log, "command cm_off"), -1);
    // keys_local: the focused widget gets Ctrl+S as keys.
    EXPECT_GE(find_line(log, "edit key 83 1"), 0);
    // The cursor of the hovered widget is set once.
    EXPECT_GE(find_line(log, "cursor 4"), 0);
    // no_wheel: the inner probe never gets the wheel; on a the fraction adds up.
    EXPECT_EQ(find_line(log, "inner wheel 0.4"), -1);
    int steps = find_line(log, "a steps 1");
    // At least 3, so that reading steps - 1 and steps - 3 stays inside the log.
    ASSERT_GE(steps, 3);
    EXPECT_EQ(log[size_t(steps - 1)], "a wheel 0.4");
    EXPECT_EQ(log[size_t(steps - 3)], "a wheel 0.4");
    EXPECT_EQ(find_line(log, "a steps 1", steps + 1), -1);  // a move in between drops 0.2; 0.6 alone is no step
    // While the modal window is open the owner ignores input.
    int opened = find_line(log, "opened modal");
    int closed = find_line(log, "closed modal");
    ASSERT_GT(closed, opened);
    // Each log line from opening to closing the modal window must not start with `a `, the owner's
    // prefix.
    for (int i = opened; i < closed; ++i)
        EXPECT_NE(log[size_t(i)].substr(0, 2), "a ") << log[size_t(i)];
    // The close request is logged three lines before the window reports itself closed.
    EXPECT_EQ(log[size_t(closed - 3)], "close-request modal");
}

TEST(check_ui, snapshot_scales_by_dpi_and_reports_script_errors)
{
    ui_dir dir;
    // The scale is the dpi over 96: 144 gives 1.5, so the 320x240 window dumps as 480x360; later
    // dpi 120 reports 1.25.
    check_result r = run_check("ui-snapshot probes \"" + dir.file("p.pam") + "\" --dpi 144 --theme dark --dump \"" +
                               dir.file("d.txt") + "\" --verify-repaint");
    ASSERT_EQ(r.exit_code, 0);
    std::string dump = read_file_bytes(dir.file("d.txt"));
    EXPECT_NE(dump.find("size=480,360"), std::string::npos) << dump;
    std::ofstream(dir.file("bad.txt")) << "move @nobody\n";
    // An event naming a widget the scene lacks makes the run exit with 1.
    EXPECT_EQ(run_check("ui-snapshot probes \"" + dir.file("p.pam") + "\" --events \"" + dir.file("bad.txt") + "\" 2>&1")
                  .exit_code,
              1);
    std::ofstream(dir.file("changes.txt")) << "set right background 0xff102030\nset top visible 0\nframe\n"
                                              "set left size 30 30\nset left position 5 5\nset bottom hide +1\n"
                                              "set top visible 1\nset right flags +opaque\nresize 400 300\ndpi 120\n"
                                              "clipboard \"a\\tb\"\ntype \"x\\u00e9\"\ndrop \"/tmp/a b.pgn\"\n";
    r = run_check("ui-snapshot probes \"" + dir.file("p.pam") + "\" --events \"" + dir.file("changes.txt") +
                  "\" --verify-repaint --dump \"" + dir.file("d2.txt") + "\"");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_TRUE(has_line(r.out, "resize 400 300")) << r.out;
    EXPECT_TRUE(has_line(r.out, "dpi 1.25")) << r.out;
    EXPECT_TRUE(has_line(r.out, "drop \"/tmp/a b.pgn\"")) << r.out;
    EXPECT_NE(read_file_bytes(dir.file("d2.txt")).find("clipboard \"a\\tb\""), std::string::npos);
}
