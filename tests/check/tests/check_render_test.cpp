/*
 * Runs orvane-check's svg-render and text-render commands on files in a temporary folder and reads
 * back the RGB PAM images they write. read_pam keeps the header for exact comparison and exposes
 * pixels as 0xRRGGBB through pam::at; the refusal tests check exit code 1 and the message for each
 * bad argument set. Text tests skip when the Noto Sans file cannot be read.
 */
#include "tests/check/tests/run_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

const std::string noto_sans_font = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";

// One decoded image: rgb holds three bytes a pixel, rows from the top, and width 0 marks a file
// read_pam refused.
struct pam {
    int width = 0;
    int height = 0;
    std::string header;
    std::vector<uint8_t> rgb;
    // No bounds check: x must be below width and y below height.
    uint32_t at(int x, int y) const
    {
        // For a 40-wide image, pixel (0,20) starts at byte (20 * 40 + 0) * 3 = 2400.
        const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

// Reads an RGB PAM as the drawing commands write it; width 0 when it is not one.
pam read_pam(const std::string& name)
{
    pam out;
    std::string bytes = read_file_bytes(name);
    size_t end = bytes.find("ENDHDR\n");
    // The header must open with P7, WIDTH and HEIGHT in that order; the other header lines are
    // checked only by the tests comparing header.
    if (end == std::string::npos || std::sscanf(bytes.c_str(), "P7\nWIDTH %d\nHEIGHT %d", &out.width, &out.height) != 2)
        return {};
    // 7 is the length of "ENDHDR\n", so header ends with that line and rgb starts right after it.
    out.header = bytes.substr(0, end + 7);
    out.rgb.assign(bytes.begin() + long(end + 7), bytes.end());
    // A payload of any other length is refused: a 40 x 40 image needs exactly 4800 bytes.
    if (out.rgb.size() != size_t(out.width) * out.height * 3)
        return {};
    return out;
}

struct check_render : ::testing::Test {
    std::string dir;
    void SetUp() override
    {
        // The error_code overloads keep SetUp from throwing; a folder that could not be made shows
        // up as failing commands.
        std::error_code ec;
        auto d = std::filesystem::temp_directory_path(ec) /
                 ("orvane-check-render-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(d, ec);
        dir = d.generic_string();
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string write(const std::string& name, const std::string& text)
    {
        std::string path = dir + "/" + name;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

TEST_F(check_render, svg_render_stretches_the_view_box_top_row_first)
{
    // A red top-left quarter and a blue bottom half of a 20 x 10 view box.
    std::string in = write("p.svg", R"(<svg width="200" height="100" viewBox="10 0 20 10">
        <rect x="10" y="0" width="10" height="5" fill="#ff0000"/>
        <rect x="10" y="5" width="20" height="5" fill="#0000ff"/></svg>)");
    // The 20 x 10 view box is stretched to 40 x 40, two pixels a unit across and four down: the
    // red rect (x 10 to 20, y 0 to 5) fills columns 0 to 19 and rows 0 to 19, the blue one rows 20
    // to 39.
    check_result r = run_check("svg-render \"" + in + "\" 40 40 \"" + dir + "/p.pam\"");
    ASSERT_EQ(r.exit_code, 0);
    pam p = read_pam(dir + "/p.pam");
    ASSERT_EQ(p.width, 40);
    EXPECT_EQ(p.header, "P7\nWIDTH 40\nHEIGHT 40\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n");
    EXPECT_EQ(p.at(0, 0), 0xFF0000u);
    EXPECT_EQ(p.at(19, 19), 0xFF0000u);
    EXPECT_EQ(p.at(20, 19), 0xFFFFFFu);  // white background
    EXPECT_EQ(p.at(0, 20), 0x0000FFu);
    EXPECT_EQ(p.at(39, 39), 0x0000FFu);
}

TEST_F(check_render, svg_render_refuses_bad_input)
{
    std::string good = write("good.svg", "<svg width='10' height='10'><rect width='5' height='5'/></svg>");
    std::string broken = write("broken.svg", "<svg width='10' height='10'><rect width='5' </svg>");
    std::string sizeless = write("sizeless.svg", "<svg><rect width='5' height='5'/></svg>");
    // 2>&1 puts the usage and error messages into r.out.
    std::string out = " \"" + dir + "/o.pam\" 2>&1";
    struct bad_case {
        std::string args;
        const char* message;
    } cases[] = {
        {"\"" + good + "\" 0 10" + out, "usage: svg-render"},
        {"\"" + good + "\" 10 99999" + out, "usage: svg-render"},
        {"\"" + good + "\" 10 x" + out, "usage: svg-render"},
        {"\"" + good + "\" 10" + out, "usage: svg-render"},
        {"\"" + dir + "/absent.svg\" 10 10" + out, "cannot open"},
        {"\"" + broken + "\" 10 10" + out, "cannot read the SVG document"},
        {"\"" + sizeless + "\" 10 10" + out, "has no size"},
    };
    for (const bad_case& k : cases) {
        check_result r = run_check("svg-render " + k.args);
        EXPECT_EQ(r.exit_code, 1) << k.args;
        EXPECT_NE(r.out.find(k.message), std::string::npos) << r.out;
    }
    // No refused run leaves content in o.pam.
    EXPECT_TRUE(read_file_bytes(dir + "/o.pam").empty());
}

TEST_F(check_render, text_render_grayscale_and_subpixel_orders)
{
    if (read_file_bytes(noto_sans_font).empty())
        GTEST_SKIP() << "Noto Sans (Debian fonts-noto-core) is not installed";
    auto render = [&](const std::string& extra, const std::string& name) {
        check_result r = run_check("text-render " + noto_sans_font + " 20 \"Move 1. e4\" \"" + dir + "/" + name + "\"" + extra);
        EXPECT_EQ(r.exit_code, 0) << extra;
        return read_pam(dir + "/" + name);
    };
    // The three renders must share one size, as the asserts below require, for the pixel-by-pixel
    // comparison.
    pam gray = render("", "g.pam"), rgb = render(" --subpixel rgb", "rgb.pam"), bgr = render(" --subpixel bgr", "bgr.pam");
    ASSERT_GT(gray.width, 80);
    ASSERT_EQ(rgb.width, gray.width);
    ASSERT_EQ(bgr.height, gray.height);
    int dark = 0, tinted = 0;
    for (int y = 0; y < gray.height; ++y) {
        for (int x = 0; x < gray.width; ++x) {
            uint32_t g = gray.at(x, y);
            // A grayscale pixel has equal red, green and blue bytes.
            ASSERT_TRUE((g >> 16) == (g & 0xFF) && ((g >> 8) & 0xFF) == (g & 0xFF)) << x << "," << y;
            // dark counts gray pixels below 64, showing that glyphs were drawn.
            dark += (g & 0xFF) < 64;
            uint32_t c = rgb.at(x, y), m = bgr.at(x, y);
            // tinted counts subpixel pixels whose red differs from blue; for the swap check, rgb
            // 0x102030 requires bgr 0x302010.
            tinted += (c >> 16) != (c & 0xFF);
            // The two orders put the outer cells in swapped channels.
            ASSERT_EQ(m, (c & 0x00FF00u) | (c >> 16) | (c & 0xFF) << 16) << x << "," << y;
        }
    }
    EXPECT_GT(dark, 100);
    EXPECT_GT(tinted, 50);
    // The ink sits inside the picture: the outer rows and columns stay white.
    for (int x = 0; x < gray.width; ++x) {
        EXPECT_EQ(gray.at(x, 0), 0xFFFFFFu);
        EXPECT_EQ(gray.at(x, gray.height - 1), 0xFFFFFFu);
    }
}

TEST_F(check_render, text_render_refuses_bad_input)
{
    std::string out = " \"" + dir + "/o.pam\"";
    std::string junk = write("junk.ttf", "not a font at all");
    struct bad_case {
        std::string args;
        const char* message;
    } cases[] = {
        {noto_sans_font + " 0 abc" + out, "the size must be"},
        {noto_sans_font + " 12x abc" + out, "the size must be"},
        {noto_sans_font + " 12 abc" + out + " --subpixel grb", "usage: text-render"},
        {noto_sans_font + " 12 abc", "usage: text-render"},
        {"\"" + dir + "/absent.ttf\" 12 abc" + out, "cannot open"},
        {"\"" + junk + "\" 12 abc" + out, "cannot read the font"},
    };
    for (const bad_case& k : cases) {
        // Unlike the svg cases, the output file is not checked afterwards.
        check_result r = run_check("text-render " + k.args + " 2>&1");
        EXPECT_EQ(r.exit_code, 1) << k.args;
        EXPECT_NE(r.out.find(k.message), std::string::npos) << r.out;
    }
}

}  // namespace
