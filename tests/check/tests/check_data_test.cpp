// The data archives beside the build: data-verify over them and over fixtures with one
// fault per member, and the properties of the shipped pieces, sounds, themes, language
// file and help that a user sees.
#include "tests/check/tests/output_lines.h"
#include "tests/check/tests/run_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Build output folder, taken from a macro supplied at compile time; gui_data.zip,
// bundle_config.dat and the engine programs are looked for here.
const std::string bin_dir = ORVANE_BIN_DIR;
const std::string fixtures = std::string(ORVANE_TEST_DATA) + "/data";
// Climbs four folders up from the test data folder to the data folder whose loose files the later
// tests read directly, rather than through an archive.
const std::string data_dir = std::string(ORVANE_TEST_DATA) + "/../../../../data";

// Opens the file for reading in binary mode and closes it at once, so a file that exists but
// cannot be opened counts as missing.
bool exists(const std::string& name)
{
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (f)
        std::fclose(f);
    return f != nullptr;
}

}  // namespace

// Two checks work together: every line except the last must start with "ok ", and the last must be
// "members N", where N is the count of those lines. A single bad member therefore fails both. The
// fixed list then catches a member that was left out of the archive, which would otherwise pass
// because everything present is fine.
TEST(check_data, shipped_archive_passes_every_reader)
{
    const std::string archive = bin_dir + "/gui_data.zip";
    ASSERT_TRUE(exists(archive)) << archive << " was not built";
    check_result r = run_check("data-verify \"" + archive + "\"");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_FALSE(lines.empty());
    int ok = 0;
    // Stopping at i + 1 < size leaves out the summary line. Written this way, it also cannot wrap
    // below zero.
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        // rfind with start position 0 can only match at the front, so this is a starts-with test.
        EXPECT_EQ(lines[i].rfind("ok ", 0), 0u) << lines[i];
        ok += lines[i].rfind("ok ", 0) == 0;
    }
    EXPECT_EQ(lines.back(), "members " + std::to_string(ok));
    for (const char* expected :
         {"ok font fonts/notosans/NotoSans-Regular.ttf", "ok font fonts/notosans_mono/NotoSansMono-Bold.ttf",
          "ok sound sounds/move.wav", "ok sound sounds/capture.wav", "ok piece pieces/meridian/wk.svg",
          "ok piece pieces/meridian/bp.svg", "ok board-theme theme_board/default.json5",
          "ok ui-theme theme_ui/light.json5", "ok ui-theme theme_ui/dark.json5", "ok language lang/english.txt",
          "ok eco eco_codes/eco_codes.pgn", "ok help help/help.txt", "ok licence licenses/README.txt"})
        EXPECT_TRUE(has_line(r.out, expected)) << expected;
}

// Only the exit status and the leading "members " are checked here; the per-member content is
// covered by data-verify above.
TEST(check_data, every_member_reads_back_through_the_virtual_file_system)
{
    const std::string archive = bin_dir + "/gui_data.zip";
    ASSERT_TRUE(exists(archive));
    check_result r = run_check("data-read \"" + archive + "\"");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out.rfind("members ", 0), 0u) << r.out;
}

// The expected output is the same whether or not --programs is passed. The skip comes after the
// expectations, so a wrong output still fails, and the skip only reports that the engine commands
// were not resolved against real programs.
TEST(check_data, bundle_holds_the_engine_list_of_programs_beside_the_build)
{
    const std::string bundle = bin_dir + "/bundle_config.dat";
    ASSERT_TRUE(exists(bundle)) << bundle << " was not built";
    std::string args = "data-verify --bundle \"" + bundle + "\"";
    // The engines are beside the full build; a build of the data targets alone lacks them.
    const bool engines_built = exists(bin_dir + "/velkor-sse42") || exists(bin_dir + "/velkor-sse42.exe");
    if (engines_built)
        args += " --programs \"" + bin_dir + "\"";
    check_result r = run_check(args);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out, "ok engines config/engines.json.gz\nmembers 1\n");
    if (!engines_built)
        GTEST_SKIP() << "Velkor is not built here: the commands were not resolved";
}

// stderr goes to a file in a fresh temporary folder, so only stdout is matched. The count is 15,
// not 17, because the two "missing" lines name members that are absent from the fixture. has_line
// makes order and extra lines irrelevant.
TEST(check_data, each_faulty_member_is_named_with_its_reason)
{
    check_result r = run_check("data-verify \"" + fixtures + "/data_bad.zip\" 2>" +
                               (std::filesystem::path(made_temp_folder("orvane-check-data-")) / "stderr.txt").string());
    EXPECT_EQ(r.exit_code, 1);
    for (const char* expected : {
             "bad pieces/meridian/wk.svg: the background shows through inside the piece at (20, 20)",
             "bad pieces/meridian/wq.svg: uses <text, which the piece sets do not use",
             "bad pieces/meridian/wr.svg: its view box is not square",
             "bad theme_board/nameless.json5: no non-empty \"name\"",
             "bad theme_board/extra.json5: \"border\" is not a board colour",
             "bad theme_ui/grey.json5: text on \"background\" has a contrast of 4.48, below 4.5",
             "bad lang/broken.txt: the language file reader stops before its end",
             "bad lang/noid.txt: no \"__id\" entry naming the language",
             "bad sounds/move.wav: the RIFF size does not match the file size",
             "bad sounds/capture.wav: not PCM (format 3)",
             "bad help/help.txt: line 1 holds a carriage return",
             "bad eco_codes/eco_codes.pgn: game 1 lacks an ECO or Opening tag",
             "bad fonts/notosans/NotoSans-Regular.ttf: not a TrueType face the font reader reads",
             "bad readme.txt: not a member the program reads",
             "bad help/corrupt.txt: shorter than its directory entry says, or its data is corrupt",
             "bad lang/english.txt: missing",
             "bad pieces/meridian/bk.svg: missing",
             "members 15",
         })
        EXPECT_TRUE(has_line(r.out, expected)) << expected << "\n" << r.out;
}

// Unlike the fixture test above, the whole stdout is compared exactly, so the order of the lines
// matters and no extra line may appear. Paths containing "..", absolute paths and nested folders
// are all refused as members.
TEST(check_data, bundle_refuses_members_outside_config_and_foreign_engines)
{
    check_result r = run_check("data-verify --bundle \"" + fixtures + "/bundle_bad.dat\" 2>" +
                               (std::filesystem::path(made_temp_folder("orvane-check-data-")) / "stderr.txt").string());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out,
              "bad config/../evil.json: not a plain config/NAME member\n"
              "bad /etc/evil.json: not a plain config/NAME member\n"
              "bad config/sub/deep.json: not a plain config/NAME member\n"
              "bad config/broken.json: not JSON\n"
              "bad config/engines.json.gz: engine Other does not speak \"uci\"\n"
              "members 5\n");
}

namespace {

// Format fields come from the "fmt " chunk; samples from the "data" chunk are stored as 16-bit
// values, with channels left interleaved.
struct wave {
    int channels = 0, rate = 0, bits = 0;
    std::vector<int16_t> samples;
};

// Walks the RIFF chunks that follow the 12-byte RIFF/WAVE header. It returns false when the header
// check fails or a chunk claims more bytes than remain, and true only when a data chunk gave at
// least one sample. The format code and the bits field are not used to decide how the samples are
// read.
bool read_wave(const std::string& bytes, wave& w)
{
    // Little-endian assembly: the bytes 0x34 then 0x12 give 0x1234. The uint8_t cast keeps a
    // negative char from sign-extending into the upper bits.
    auto u16 = [&](size_t p) { return uint32_t(uint8_t(bytes[p])) | uint32_t(uint8_t(bytes[p + 1])) << 8; };
    auto u32 = [&](size_t p) { return u16(p) | u16(p + 2) << 16; };
    // The length check comes first, so the comparisons at offsets 0 and 8 and the first chunk
    // header are always in range.
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return false;
    // p + 8 <= size guarantees that the 8-byte chunk id and size can be read.
    for (size_t p = 12; p + 8 <= bytes.size();) {
        const uint32_t size = u32(p + 4);
        // Because p + 8 <= size holds, this subtraction cannot wrap. A chunk that runs past the
        // end stops the whole read.
        if (size > bytes.size() - p - 8)
            return false;
        if (bytes.compare(p, 4, "fmt ") == 0) {
            // Inside "fmt " the channel count is at p+10, the sample rate at p+12 and bits per
            // sample at p+22; the format tag at p+8 is not read.
            w.channels = int(u16(p + 10));
            w.rate = int(u32(p + 12));
            w.bits = int(u16(p + 22));
        } else if (bytes.compare(p, 4, "data") == 0) {
            // i + 1 < size drops a trailing odd byte instead of reading past the chunk.
            for (size_t i = 0; i + 1 < size; i += 2)
                w.samples.push_back(int16_t(u16(p + 8 + i)));
        }
        // RIFF pads chunks to even length: a chunk of size 7 advances p by 8 + 7 + 1 = 16.
        p += 8 + size + (size & 1);
    }
    return !w.samples.empty();
}

}  // namespace

// Each sound must be mono, 44.1 kHz and 16-bit, within its duration band, peak near -3 dBFS, faded
// in and out, and the capture sound must be clearly longer than the move sound.
TEST(check_data, sounds_are_short_audible_distinct_and_start_and_end_silent)
{
    wave move, capture;
    ASSERT_TRUE(read_wave(read_file_bytes(data_dir + "/sounds/move.wav"), move));
    ASSERT_TRUE(read_wave(read_file_bytes(data_dir + "/sounds/capture.wav"), capture));
    struct {
        const wave& w;
        double least_ms, most_ms;
    } const cases[] = {{move, 40, 80}, {capture, 90, 160}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.w.channels, 1);
        EXPECT_EQ(c.w.rate, 44100);
        EXPECT_EQ(c.w.bits, 16);
        // Duration from the sample count: 1764 samples at 44100 Hz is 40 ms, the shortest move
        // sound allowed.
        const double ms = 1000.0 * double(c.w.samples.size()) / 44100.0;
        EXPECT_GE(ms, c.least_ms);
        EXPECT_LE(ms, c.most_ms);
        int peak = 0;
        for (int16_t s : c.w.samples)
            peak = std::max(peak, std::abs(int(s)));
        // A peak of about 23198 gives 20·log10(23198/32768) ≈ -3.0 dBFS. A silent file would give
        // minus infinity and fail the check below.
        const double dbfs = 20 * std::log10(peak / 32768.0);
        EXPECT_NEAR(dbfs, -3.0, 0.5);
        // Silence at both ends, faded over a few milliseconds: the first and last quarter
        // millisecond stay below a tenth of the peak.
        EXPECT_EQ(c.w.samples.front(), 0);
        EXPECT_EQ(c.w.samples.back(), 0);
        // 11 samples at 44100 Hz last about 0.25 ms, the quarter millisecond named above.
        for (size_t i = 0; i < 11; ++i) {
            EXPECT_LE(std::abs(int(c.w.samples[i])), peak / 10) << "sample " << i;
            EXPECT_LE(std::abs(int(c.w.samples[c.w.samples.size() - 1 - i])), peak / 10);
        }
    }
    // Integer arithmetic: a move sound of 2000 samples requires a capture sound of more than 3000.
    EXPECT_GT(capture.samples.size(), move.samples.size() * 3 / 2);
}

// Every line between the braces must match the member pattern, and a comma must appear on exactly
// those lines that have another member after them.
TEST(check_data, themes_are_plain_json5_with_hexadecimal_colours)
{
    // One member per line, quoted keys, no comments or trailing commas, no byte-order mark.
    const std::regex member(R"re(\s{4}"[a-z_]+": (0x[0-9A-F]{8}|"[^"]+"),?)re");
    int files = 0;
    for (const char* folder : {"/theme_board", "/theme_ui"})
        for (const auto& e : std::filesystem::directory_iterator(data_dir + folder)) {
            ++files;
            const std::vector<std::string> lines = lines_of(read_file_bytes(e.path().string()));
            ASSERT_GE(lines.size(), 3u) << e.path();
            EXPECT_EQ(lines.front(), "{") << e.path();
            EXPECT_EQ(lines.back(), "}") << e.path();
            for (size_t i = 1; i + 1 < lines.size(); ++i) {
                EXPECT_TRUE(std::regex_match(lines[i], member)) << e.path() << ": " << lines[i];
                // i + 2 < size says that line i + 1 is not the closing brace. In a 3-line file, i
                // = 1 gives 3 < 3, which is false, so that single member must have no comma.
                EXPECT_EQ(lines[i].back() == ',', i + 2 < lines.size()) << e.path() << ": " << lines[i];
            }
        }
    // directory_iterator counts every entry in both folders, so any non-theme file there would
    // also be tested as a theme.
    EXPECT_GE(files, 4);
    // The default board theme holds the board's default colours.
    EXPECT_EQ(read_file_bytes(data_dir + "/theme_board/default.json5"),
              "{\n"
              "    \"name\": \"default\",\n"
              "    \"light\": 0xFFF0D9B5,\n"
              "    \"dark\": 0xFFB58863,\n"
              "    \"highlight_light\": 0x7FFFFF00,\n"
              "    \"highlight_dark\": 0x7FFFFF00\n"
              "}\n");
}

TEST(check_data, language_file_names_itself_and_maps_every_text_to_itself)
{
    // The first line must name the language. Each later line maps a text to itself: the
    // backreference \1 requires the same text on both sides, and that text may contain no quote or
    // backslash.
    const std::vector<std::string> lines = lines_of(read_file_bytes(data_dir + "/lang/english.txt"));
    ASSERT_GT(lines.size(), 10u);
    EXPECT_EQ(lines[0], "\"__id\" = \"English\";");
    const std::regex identity(R"re("([^"\\]+)" = "\1";)re");
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_TRUE(std::regex_match(lines[i], identity)) << lines[i];
    for (const char* text : {"Ok", "Cancel", "Yes", "No", "Select folder:", "Overwrite '%s'?"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("\"") + text + "\" = \"" + text + "\";"),
                  lines.end())
            << text;
}

TEST(check_data, help_has_a_section_for_every_menu_of_the_main_window)
{
    // Headings are whole lines made of "@" followed by the title, so "@File menu" must appear as a
    // line of its own.
    const std::vector<std::string> lines = lines_of(read_file_bytes(data_dir + "/help/help.txt"));
    EXPECT_GE(lines.size(), 200u);
    for (const char* menu : {"File", "Edit", "Analysis", "Game", "Tournament", "Tools", "Layout", "View", "Help"}) {
        const std::string heading = std::string("@") + menu + " menu";
        EXPECT_NE(std::find(lines.begin(), lines.end(), heading), lines.end()) << heading;
    }
    for (const char* topic : {"@Getting started", "@Engines", "@Tournaments", "@Analysis", "@EPD suites",
                              "@Opening books", "@Settings", "@Folders"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), topic), lines.end()) << topic;
}

// Tournaments write their files side by side in one folder, and the HTML crosstable
// only while its setting is on: the help must not promise more.
TEST(check_data, help_tells_where_tournament_files_go)
{
    // The search covers the whole file text, so a phrase broken across two lines would not be
    // found by either list.
    const std::string help = read_file_bytes(data_dir + "/help/help.txt");
    for (const char* promise : {"folder of its own", "one folder per tournament", "crosstables as text and HTML"})
        EXPECT_EQ(help.find(promise), std::string::npos) << promise;
    for (const char* told : {"\"x.tour\"", "\"x.pgn\"", "\"x.cross.txt\"", "\"x.cross.html\"",
                             "only while \"Save tournament crosstable (html)\" is checked"})
        EXPECT_NE(help.find(told), std::string::npos) << told;
}

namespace {

// An RGB or RGB_ALPHA PAM as orvane-check writes it, as 0xRRGGBB per pixel; empty when
// it is not one.
struct rgb_picture {
    // Row-major layout: the pixel (x, y) is at y·width + x. The casts widen before the
    // multiplication, and there is no bounds check.
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;
    uint32_t at(int x, int y) const { return rgb[size_t(y) * size_t(width) + size_t(x)]; }
};

// The header fields must appear in the order P7, WIDTH, HEIGHT, DEPTH. The pixel bytes after
// "ENDHDR\n" (7 characters) must number exactly width·height·depth, for example 128·128·3 = 49152.
// For depth 4 the alpha byte is skipped. Any mismatch returns an empty picture with width 0, which
// the callers' width assertion turns into a failure.
rgb_picture read_picture(const std::string& name)
{
    rgb_picture out;
    const std::string bytes = read_file_bytes(name);
    const size_t end = bytes.find("ENDHDR\n");
    int depth = 0;
    if (end == std::string::npos ||
        std::sscanf(bytes.c_str(), "P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d", &out.width, &out.height, &depth) != 3 ||
        (depth != 3 && depth != 4) || bytes.size() - (end + 7) != size_t(out.width) * out.height * depth)
        return {};
    for (size_t p = end + 7; p < bytes.size(); p += size_t(depth))
        out.rgb.push_back(uint32_t(uint8_t(bytes[p])) << 16 | uint32_t(uint8_t(bytes[p + 1])) << 8 |
                          uint8_t(bytes[p + 2]));
    return out;
}

// Pixels a piece covers when drawn over white: any channel clearly below white.
std::vector<bool> silhouette(const rgb_picture& p)
{
    std::vector<bool> mask;
    for (uint32_t c : p.rgb)
        mask.push_back(((c >> 16) & 0xFF) < 250 || ((c >> 8) & 0xFF) < 250 || (c & 0xFF) < 250);
    return mask;
}

// The lowest row the mask covers, counted from the top.
int lowest_row(const std::vector<bool>& mask, int side)
{
    // Scans from the bottom row upward and returns the first row that has any covered pixel, or -1
    // for an empty mask. The mask must hold side·side entries.
    for (int y = side - 1; y >= 0; --y)
        for (int x = 0; x < side; ++x)
            if (mask[size_t(y * side + x)])
                return y;
    return -1;
}

}  // namespace

// Each of the 12 pieces is rendered at 128×128. For each white/black pair the test checks how much
// the two silhouettes overlap (intersection over union at least 0.97) and how light the bodies
// are, and all 12 lowest rows must agree within one row.
TEST(check_data, pieces_pair_up_in_silhouette_and_stand_on_one_baseline)
{
    const std::string dir = made_temp_folder("orvane-check-data-");
    constexpr int side = 128;
    std::vector<int> baselines;
    for (const char* piece : {"p", "n", "b", "r", "q", "k"}) {
        std::vector<bool> masks[2];
        double light_share[2] = {};
        for (int colour = 0; colour < 2; ++colour) {
            const std::string name = std::string(colour ? "b" : "w") + piece;
            const std::string out = dir + "/" + name + ".pam";
            check_result r = run_check("svg-render \"" + data_dir + "/pieces/meridian/" + name + ".svg\" " +
                                       std::to_string(side) + " " + std::to_string(side) + " \"" + out + "\"");
            ASSERT_EQ(r.exit_code, 0) << name;
            const rgb_picture p = read_picture(out);
            ASSERT_EQ(p.width, side) << name;
            masks[colour] = silhouette(p);
            int light = 0, count = 0;
            for (size_t i = 0; i < p.rgb.size(); ++i)
                if (masks[colour][i]) {
                    // Among covered pixels, a green channel above 128 counts as light.
                    light += ((p.rgb[i] >> 8) & 0xFF) > 128;
                    ++count;
                }
            // More than a tenth of the picture, that is more than 1638 of 16384 pixels, must be
            // covered, which rules out an empty or near-empty drawing.
            ASSERT_GT(count, side * side / 10) << name;
            light_share[colour] = double(light) / count;
            baselines.push_back(lowest_row(masks[colour], side));
        }
        // The same silhouette: the two masks overlap almost wholly.
        int both = 0, either = 0;
        for (size_t i = 0; i < masks[0].size(); ++i) {
            both += masks[0][i] && masks[1][i];
            either += masks[0][i] || masks[1][i];
        }
        EXPECT_GE(double(both) / either, 0.97) << piece;
        // Light bodies for White, dark ones for Black.
        EXPECT_GT(light_share[0], 0.4) << piece;
        EXPECT_LT(light_share[1], 0.25) << piece;
    }
    const auto [low, high] = std::minmax_element(baselines.begin(), baselines.end());
    EXPECT_LE(*high - *low, 1) << "the pieces stand on different baselines";
    // side / 20 is 6 in integer arithmetic, so every lowest row must be above row 122, leaving at
    // least six blank rows at the bottom.
    EXPECT_LT(*high, side - side / 20) << "no margin below the pieces";
    std::error_code ec;
    // The error_code overload means a folder that cannot be removed does not throw.
    std::filesystem::remove_all(dir, ec);
}
