/*
 * Runs the check tool's numtext and clock-text commands over tables of input and expected output,
 * and its ui-snapshot command over player-bar and graph scenes. Each table goes through
 * expect_lines, which runs one command per row and requires exit code 0 and exactly the expected
 * text plus one newline. Scene tests write their files into a scene_dir, render, and then search
 * the dump text for fields. For the player bar they also read single pixels from the written PAM
 * image. Malformed commands and scenes are checked only for exit code 1, with stderr merged into
 * the output.
 */
#include "tests/check/tests/run_check.h"
#include "tests/check/tests/scene_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

// A 32-bit BMP of w x h pixels, left half `left`, right half `right`.
std::string bmp(int w, int h, uint32_t left, uint32_t right)
{
    // The BMP is a 14-byte file header and a 40-byte info header, hence pixel data at offset 54,
    // followed by w*h 32-bit pixels. Example: bmp(64, 32, ...) has 64*32*4 = 8192 data bytes and a
    // file size of 8246.
    std::string out = "BM";
    // u16 appends the low byte and then the high byte, and u32 is two u16 calls, so every header
    // field and pixel is written little-endian.
    auto u16 = [&](uint32_t v) { out += char(v & 255), out += char(v >> 8 & 255); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    // The product is computed in int before the cast, so w*h*4 must fit in an int.
    uint32_t data = uint32_t(w * h * 4);
    u32(54 + data), u32(0), u32(54);
    // Info header fields: header size 40, width, a positive height, 1 plane, 32 bits per pixel,
    // compression 0, image size, two resolution fields and two zero palette counts.
    u32(40), u32(uint32_t(w)), u32(uint32_t(h)), u16(1), u16(32), u32(0), u32(data), u32(2835), u32(2835), u32(0), u32(0);
    // Every row is identical, so the BMP bottom-up row order for a positive height does not change
    // the picture. With an odd w, the middle column goes to `right`, because x < w/2 uses integer
    // division.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            u32(x < w / 2 ? left : right);
    return out;
}

// Each failure message is followed by the command text, so a failing row names itself. The
// expected text gets exactly one trailing newline, so the command must print nothing else.
void expect_lines(const std::pair<const char*, const char*>* cases, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        check_result r = run_check(cases[i].first);
        EXPECT_EQ(r.exit_code, 0) << cases[i].first;
        EXPECT_EQ(r.out, std::string(cases[i].second) + "\n") << cases[i].first;
    }
}

}  // namespace

// Digits are grouped in threes, separated by single spaces, with the sign in front. The two int64
// extremes show that the minimum prints in full even though its magnitude does not fit in int64.
TEST(check_engine_views, grouped_integers_over_the_whole_int64_range)
{
    const std::pair<const char*, const char*> cases[] = {
        {"numtext grouped 0", "0"},
        {"numtext grouped 999", "999"},
        {"numtext grouped 1000", "1 000"},
        {"numtext grouped 1234567", "1 234 567"},
        {"numtext grouped -1234", "-1 234"},
        {"numtext grouped 1000005", "1 000 005"},
        {"numtext grouped 9223372036854775807", "9 223 372 036 854 775 807"},
        {"numtext grouped -9223372036854775808", "-9 223 372 036 854 775 808"},
    };
    // The element count is the array size divided by one element's size, so adding rows needs no
    // other change.
    expect_lines(cases, sizeof cases / sizeof cases[0]);
}

// The second argument is a base. Values below it print in full, and values from it upward shorten
// to k, from base*1000 to m and from base*10^6 to b, rounded to nearest. For example, 99999999999
// with base 100000 is below 10^11, so it stays in m: 99999.999999 m rounds to "100 000 m".
// Negative values always print in full.
TEST(check_engine_views, counts_shorten_from_their_base_without_overflow)
{
    const std::pair<const char*, const char*> cases[] = {
        {"numtext count 99999 100000", "99 999"},
        {"numtext count 100000 100000", "100 k"},
        {"numtext count 149999 100000", "150 k"},
        {"numtext count 100000000 100000", "100 m"},
        {"numtext count 99999999999 100000", "100 000 m"},
        {"numtext count 100000000000 100000", "100 b"},
        {"numtext count 99999999 100000000", "99 999 999"},
        {"numtext count 100000000 100000000", "100 000 k"},
        {"numtext count 100000000000 100000000", "100 000 m"},
        {"numtext count 100000000000000 100000000", "100 000 b"},
        {"numtext count -5 100000", "-5"},
        {"numtext count -9223372036854775808 100000", "-9 223 372 036 854 775 808"},
        // (v + 500 000 000) / 10^9 would overflow here.
        {"numtext count 9223372036854775807 100000", "9 223 372 037 b"},
        {"numtext count 9223372036854775807 100000000", "9 223 372 037 b"},
        // A base whose thousandfold is beyond int64 never reaches the larger suffixes.
        {"numtext count 9223372036854775807 9223372036854775807", "9 223 372 036 854 776 k"},
    };
    expect_lines(cases, sizeof cases / sizeof cases[0]);
}

// Below 1000 ms, including negatives, the text is "N ms". From there on the value is rounded to
// the nearest second before the format is chosen. For example, 59500 ms becomes 60 s and prints as
// 01:00, and 3599500 ms becomes 3600 s and switches to hh:mm:ss. The hour field has no upper
// width: INT64_MAX ms rounds to 9223372036854776 s, which is 2562047788015 h with 776 s left over,
// or 12:56.
TEST(check_engine_views, durations_round_to_the_nearest_second)
{
    const std::pair<const char*, const char*> cases[] = {
        {"numtext duration 0", "0 ms"},
        {"numtext duration 999", "999 ms"},
        {"numtext duration -20", "-20 ms"},
        {"numtext duration 1000", "00:01"},
        {"numtext duration 59499", "00:59"},
        {"numtext duration 59500", "01:00"},
        {"numtext duration 3599499", "59:59"},
        {"numtext duration 3599500", "01:00:00"},
        {"numtext duration 360000000", "100:00:00"},
        {"numtext duration 9223372036854775807", "2562047788015:12:56"},
    };
    expect_lines(cases, sizeof cases / sizeof cases[0]);
    // A non-numeric value, a value above INT64_MAX, count without its base and a bare numtext all
    // exit with 1. The 2>&1 keeps their error text out of the terminal and in r.out.
    EXPECT_EQ(run_check("numtext duration 12x 2>&1").exit_code, 1);
    EXPECT_EQ(run_check("numtext grouped 9223372036854775808 2>&1").exit_code, 1);
    EXPECT_EQ(run_check("numtext count 5 2>&1").exit_code, 1);
    EXPECT_EQ(run_check("numtext 2>&1").exit_code, 1);
}

// Under a minute, seconds show truncated tenths: 59.95 gives 0:59.9 and 0.05 gives 0:00.0. From a
// minute on, whole seconds are truncated (61.99 gives 1:01) and hours are unpadded. Negative input
// shows as zero, and infinities and NaN show "--". The expected text for 1e300 is exactly 10^14
// seconds (27777777777*3600 + 46*60 + 40), so very large finite input is held at that value.
TEST(check_engine_views, clock_texts)
{
    const std::pair<const char*, const char*> cases[] = {
        {"clock-text 59.95", "0:59.9"},
        {"clock-text 0.05", "0:00.0"},
        {"clock-text 60", "1:00"},
        {"clock-text 61.99", "1:01"},
        {"clock-text 3599.9", "59:59"},
        {"clock-text 3600", "1:00:00"},
        {"clock-text 36000", "10:00:00"},
        {"clock-text -3", "0:00.0"},
        {"clock-text inf", "--"},
        {"clock-text -inf", "--"},
        {"clock-text nan", "--"},
        {"clock-text 1e300", "27777777777:46:40"},
    };
    expect_lines(cases, sizeof cases / sizeof cases[0]);
    // A missing argument and a non-numeric one both exit with 1.
    EXPECT_EQ(run_check("clock-text 2>&1").exit_code, 1);
    EXPECT_EQ(run_check("clock-text soon 2>&1").exit_code, 1);
}

// Two players get names, clocks (the second infinite), evaluations, a side to move and a logo list
// whose second entry is empty. The dump is expected to show evaluations 50 and -51 as "0.50" and
// "-0.51", and both logo slots spanning the bar's full 90-pixel height at its two ends.
TEST(check_engine_views, player_bar_scene_with_clocks_evaluations_and_a_logo)
{
    scene_dir dir("orvane-check-engine-views-");
    // The pixel checks below expect 0xFF0000 in the left half and 0x0000FF in the right half of
    // the drawn logo. So this 64 x 32 image is read with the top byte as alpha and the rest as
    // RGB.
    dir.put("logo.bmp", bmp(64, 32, 0xFFFF0000u, 0xFF0000FFu));
    dir.put("scene.json", R"({"size": [500, 90], "root": {"type": "ui_players", "name": "bar",
        "names": ["Velkor", "stockfish"], "clocks": [59.95, "inf"], "running": [true, true],
        "evals": [[50, true], [-51, true]], "side_to_move": 1, "show_evals": true, "logos": ["logo.bmp", ""]}})");
    // This events file holds two frame events.
    dir.put("events.txt", "frame\nframe\n");
    // --dump writes the widget tree text to dump.txt. The test asserts exit 0 before reading any
    // output file.
    check_result r = run_check("ui-snapshot scene.json out.pam --events events.txt --dump dump.txt --verify-repaint");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    std::string dump = dir.read("dump.txt");
    EXPECT_NE(dump.find("bar ui_players "), std::string::npos) << dump;
    EXPECT_NE(dump.find("clock0=\"0:59.9\" clock1=\"--\" eval0=\"0.50\" eval1=\"-0.51\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("side_to_move=1"), std::string::npos) << dump;
    EXPECT_NE(dump.find("bar.logo0 ui_logo rect=0,0,49,90 vis=1"), std::string::npos) << dump;
    EXPECT_NE(dump.find("bar.logo1 ui_logo rect=451,0,500,90 vis=1"), std::string::npos) << dump;
    EXPECT_NE(dump.find("bar.name1 widget"), std::string::npos) << dump;

    // The logo is drawn at its own aspect (49 x 24, centred), red left and blue right.
    std::string pam = dir.read("out.pam");
    // The PAM header ends with "ENDHDR\n", which is 7 bytes, so pixel data starts at end + 7.
    size_t end = pam.find("ENDHDR\n");
    ASSERT_NE(end, std::string::npos);
    const unsigned char* px = reinterpret_cast<const unsigned char*>(pam.data() + end + 7);
    // Each pixel has 4 channels if the header says DEPTH 4 and 3 otherwise. The row stride is
    // fixed at the scene's 500-pixel width.
    int depth = pam.find("DEPTH 4") != std::string::npos ? 4 : 3;
    // y_top counts rows from the top of the image. The first three channels are packed as 0xRRGGBB
    // and any fourth channel is ignored.
    auto rgb = [&](int x, int y_top) {
        const unsigned char* p = px + (size_t(y_top) * 500 + size_t(x)) * size_t(depth);
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    };
    // Example: 64 x 32 scaled to width 49 gives height 24.5, so about 24 rows centred in 90,
    // roughly rows 33 to 57. Row 45 falls inside the logo. Column 5 is in its left half and column
    // 44 in its right half (49/2 = 24.5). Rows 10 and 80 lie above and below the logo, so they
    // must not be red.
    EXPECT_EQ(rgb(5, 45), 0xFF0000u);
    EXPECT_EQ(rgb(44, 45), 0x0000FFu);
    EXPECT_NE(rgb(5, 10), 0xFF0000u);
    EXPECT_NE(rgb(5, 80), 0xFF0000u);
}

// Each case is spliced into one graph root. In the first case, the values 0.5, -35 and 35 are
// clamped to [-20, 20], and the labels use the format, "20.0" and "-20.0". The third case keeps
// the sign of -0.0 in its range. The empty fourth case reports the untouched extremes (int limits
// for plies, infinities for values), empty labels and marker -1.
TEST(check_engine_views, graph_scenes_report_ranges_and_labels)
{
    scene_dir dir("orvane-check-engine-views-");
    struct {
        const char* root;
        const char* fields;
    } cases[] = {
        {R"("format": "%0.1lf", "clamp": [-20, 20], "points": [[0, 1, 0.5, 0], [1, 2, -35, 0], [0, 3, 35, 0]],
            "marker": 2)",
         "min_ply=1 max_ply=3 min_value=-20 max_value=20 marker=2 points0=2 points1=1 top=\"20.0\" bottom=\"-20.0\""},
        {R"("format": "%0.0lf", "floor": 0, "points": [[0, 1, 0, 0.01]])",
         "min_ply=1 max_ply=1 min_value=0 max_value=0.01 marker=-1 points0=1 points1=0 top=\"0\" bottom=\"0\""},
        {R"("format": "%0.0lf", "points": [[1, 4, -0.0, 0]])",
         "min_ply=4 max_ply=4 min_value=-0 max_value=-0 marker=-1 points0=0 points1=1 top=\"0\" bottom=\"0\""},
        {R"("format": "%0.1lfs", "draw_when_empty": true)",
         "min_ply=2147483647 max_ply=-2147483648 min_value=inf max_value=-inf marker=-1 points0=0 points1=0 top=\"\" "
         "bottom=\"\""},
    };
    for (const auto& c : cases) {
        // The case's fields follow the name inside the root object, and the two closing braces are
        // appended after them.
        dir.put("scene.json", std::string(R"({"size": [300, 150], "root": {"type": "ui_graph", "name": "g", )") +
                                  c.root + "}}");
        check_result r = run_check("ui-snapshot scene.json out.pam --dump dump.txt --verify-repaint");
        ASSERT_EQ(r.exit_code, 0) << r.out << c.root;
        std::string dump = dir.read("dump.txt");
        EXPECT_NE(dump.find(c.fields), std::string::npos) << dump;
    }
    // A point with only two elements makes the scene fail with exit code 1.
    dir.put("scene.json", R"({"size": [300, 150], "root": {"type": "ui_graph", "points": [[0, 1]]}})");
    EXPECT_EQ(run_check("ui-snapshot scene.json out.pam 2>&1").exit_code, 1);
}
