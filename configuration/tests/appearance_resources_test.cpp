// The installed-resource half of the appearance record: theme readers, scans, the
// texture load with its halving and shape test, and piece sets.
#include "config_test_support.h"

#include "configuration/appearance_config.h"
#include "configuration/board_texture.h"
#include "configuration/board_theme.h"
#include "configuration/piece_image_map.h"
#include "framework/core/crc32.h"
#include "framework/io/adler32.h"
#include "framework/ui/theme.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orvane;
using namespace tessel;

namespace {

// Appends v as four bytes, most significant first, which is how PNG and zlib store lengths and
// checksums; for example 0x0000010A gives the bytes 00 00 01 0A.
void put_be32(std::string& out, uint32_t v)
{
    // s takes the values 24, 16, 8 and 0, so each shift brings the next lower byte to the bottom,
    // and the char cast keeps only those 8 bits.
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(char(v >> s));
}

// Appends one PNG chunk: the length of the data alone, then the type and data, then a CRC taken
// over type and data but not over the length.
void chunk(std::string& out, const char* type, const std::string& data)
{
    put_be32(out, uint32_t(data.size()));
    // The type is copied by count, so it must have at least four characters; body holds exactly
    // the bytes the CRC covers.
    std::string body = std::string(type, 4) + data;
    out += body;
    // Starting the running CRC from 0 makes the checksum cover this chunk alone.
    put_be32(out, crc32_update(body.data(), body.size(), 0));
}

// An RGBA PNG of one colour, its pixel data in stored deflate blocks.
std::string solid_png(int w, int h, uint32_t argb)
{
    // Each scanline starts with a filter byte of 0 (no filter), then one R, G, B, A quadruple per
    // pixel taken from the ARGB value; 0xFF336699 gives 33 66 99 FF.
    std::string raw;
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);
        for (int x = 0; x < w; ++x) {
            raw.push_back(char(argb >> 16));
            raw.push_back(char(argb >> 8));
            raw.push_back(char(argb));
            raw.push_back(char(argb >> 24));
        }
    }
    // z starts with the two-byte zlib stream header, and the stored deflate blocks follow it.
    std::string z("\x78\x01", 2);
    size_t at = 0;
    // A do-while loop always emits at least one block, so an image with no rows still gets a final
    // empty block.
    do {
        // A stored block holds at most 65535 bytes; a 512 by 512 image has 512 × 2049 = 1,049,088
        // raw bytes, which gives 16 full blocks and a 17th block of 528 bytes.
        size_t n = std::min<size_t>(65535, raw.size() - at);
        // The block header byte is 1 only on the last block, which sets the final flag; the byte
        // is 0 on every earlier block.
        z.push_back(at + n == raw.size() ? 1 : 0);
        // LEN is written low byte first and is followed by its ones' complement NLEN; n = 528
        // gives 10 02, then EF FD.
        z.push_back(char(n));
        z.push_back(char(n >> 8));
        z.push_back(char(~n));
        z.push_back(char(~n >> 8));
        z += raw.substr(at, n);
        at += n;
    } while (at < raw.size());
    // The Adler-32 of the uncompressed bytes, seeded with 1, is written big-endian at the end of
    // the zlib stream.
    put_be32(z, adler32_update(raw.data(), raw.size(), 1));
    // The eight-byte PNG file signature.
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    // IHDR holds the width and height big-endian, followed by five fixed bytes.
    put_be32(ihdr, uint32_t(w));
    put_be32(ihdr, uint32_t(h));
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", z);
    // IEND has no data but still gets a zero length and a CRC of its type.
    chunk(png, "IEND", "");
    return png;
}

// A 10 by 10 SVG holding one rectangle; it serves as a piece image that parses.
const char* const small_svg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10"/></svg>)";

}  // namespace

// Each case rewrites t.json5 and reads it into fresh colours, so every expectation is the default
// colours plus whatever that text changed. Note that -1 wraps to all bits set, and that the string
// "0xFF000000" is not taken for dark.
TEST(appearance_resources, board_theme_colours_and_names)
{
    config_test_env env;
    struct {
        const char* text;
        bool valid;
        uint32_t light, dark;
    } cases[] = {
        {R"({name: "only"})", true, 0xFFF0D9B5u, 0xFFB58863u},
        {R"({name: "neg", light: -1, dark: 4278190080})", true, 0xFFFFFFFFu, 0xFF000000u},
        {R"({name: "hex", light: 0xFF112233, dark: "0xFF000000"})", true, 0xFF112233u, 0xFFB58863u},
        // Beyond the 64-bit range (the reader refuses NaN and Infinity): the default stays.
        {R"({name: "wild", light: 1e300, dark: -9.3e18, highlight_light: 9.3e18})", true, 0xFFF0D9B5u, 0xFFB58863u},
        {R"({name: "", light: 1})", false, 0xFFF0D9B5u, 0xFFB58863u},
        {R"({name: 7})", false, 0xFFF0D9B5u, 0xFFB58863u},
        {R"({name: "broken")", false, 0xFFF0D9B5u, 0xFFB58863u},
    };
    for (const auto& c : cases) {
        env.put("t.json5", c.text);
        string name;
        board_colors colours;
        // A missing, empty or non-string name, or text that does not parse, gives false. The
        // expected colours show that the file's values do not stick in that case: the "" case's
        // light: 1 leaves light at its default.
        EXPECT_EQ(read_board_theme(string("t.json5"), name, colours), c.valid) << c.text;
        EXPECT_EQ(colours.light, c.light) << c.text;
        EXPECT_EQ(colours.dark, c.dark) << c.text;
        // highlight_light has the same expected value in every case, including "wild", whose
        // 9.3e18 lies above the signed 64-bit maximum of about 9.22e18.
        EXPECT_EQ(colours.highlight_light, 0x7FFFFF00u) << c.text;
    }
    // Numbers made by code may be NaN or infinite too.
    for (double v : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300}) {
        // out is preset to 5 so the test can see that a refused number leaves the target
        // untouched.
        uint32_t out = 5;
        EXPECT_FALSE(theme_colour_from_json(json_value::from_number(v), out)) << v;
        EXPECT_EQ(out, 5u);
    }
    uint32_t out = 0;
    // -1.9 gives all bits set, the same as -1, so the value is truncated toward zero and not
    // rounded; rounding would give -2, which is 0xFFFFFFFE.
    EXPECT_TRUE(theme_colour_from_json(json_value::from_number(-1.9), out));
    EXPECT_EQ(out, 0xFFFFFFFFu);
    string name;
    board_colors colours;
    env.clear_log();
    // A missing file returns false and logs a line that names the file.
    EXPECT_FALSE(read_board_theme(string("absent.json5"), name, colours));
    EXPECT_NE(env.log().find("4 can't open absent.json5"), std::string::npos) << env.log();
}

// A UI theme starts from the light theme's colours and takes only numeric members; a member that
// is not a theme field stays readable by key through get_color.
TEST(appearance_resources, ui_theme_starts_light_and_takes_numbers)
{
    config_test_env env;
    env.put("u.json5", R"({name: "mine", background: 4278190080, board_light: 4294967295, button: "red"})");
    string name;
    strong_ref<theme> t = read_ui_theme(string("u.json5"), name);
    ASSERT_TRUE(t);
    EXPECT_TRUE(name == "mine");
    EXPECT_EQ(t->background, 0xFF000000u);
    // "red" is not a number, so button keeps the light theme's value; listbox_sel is not in the
    // file at all.
    EXPECT_EQ(t->button, 0xFFFDFDFDu);
    EXPECT_EQ(t->listbox_sel, 0xFF30609Fu);
    EXPECT_EQ(t->get_color(text_ref::literal("board_light"), 0), 0xFFFFFFFFu);
    env.put("u.json5", R"({background: 1})");
    // A file without a name gives a null reference.
    EXPECT_FALSE(read_ui_theme(string("u.json5"), name));
}

TEST(appearance_resources, scans_sort_and_fill_the_lists)
{
    config_test_env env;
    {
        // Even with nothing installed, the record lists the two built-in UI themes and English,
        // and has no piece sets.
        appearance_config* record = make_record<appearance_config>();
        ASSERT_EQ(record->ui_themes.count(), 2);
        EXPECT_TRUE(record->ui_themes[0].key == "light");
        EXPECT_TRUE(record->languages[0].key == "English");
        EXPECT_EQ(record->piece_sets.count(), 0);
        appearance_config::release(record);
    }
    env.put("theme_ui/a.json5", R"({name: "zed"})");
    env.put("theme_ui/sub/b.json5", R"({name: "Alpha", background: 1})");
    // A theme with an empty name is left out of the list.
    env.put("theme_ui/c.json5", R"({name: ""})");
    env.put("theme_board/x.json5", R"({name: "wood", light: 1})");
    env.put("theme_board/y.json5", R"({name: "Blue"})");
    env.put("theme_board/textures/oak.png", solid_png(2, 2, 0xFF808080u));
    env.put("theme_board/textures/sub/deep.png", solid_png(2, 2, 0xFF808080u));
    env.put("pieces/zz/wk.svg", small_svg);
    env.put("pieces/Aa/wk.svg", small_svg);
    env.put("pieces/Aa/bk.svg", small_svg);
    // Piece sets in nested folders are listed, keyed by their path relative to pieces/.
    env.put("pieces/nest/in/wk.svg", small_svg);
    env.put("lang/one.txt", "\"__id\" = \"Deutsch\";\n");
    env.put("lang/two.txt", "\"__id\" = \"Deutsch\";\n");
    env.put("lang/none.txt", "\"Ok\" = \"Gut\";\n");
    env.put("lang/empty.txt", "\"__id\" = \"\";\n");
    appearance_config* record = make_record<appearance_config>();
    auto keys = [](const auto& map) {
        std::string out;
        for (const auto& e : map)
            out += std::string(e.key.c_str()) + ",";
        return out;
    };
    // Scanned themes, including the one found in theme_ui/sub, come first, sorted by name, and the
    // built-in light and dark follow them.
    EXPECT_EQ(keys(record->ui_themes), "Alpha,zed,light,dark,");
    EXPECT_EQ(record->ui_themes[0].value->background, 1u);
    EXPECT_EQ(keys(record->board_themes), "Blue,wood,");
    EXPECT_EQ(record->board_themes[1].value.light, 1u);
    EXPECT_EQ(keys(record->piece_sets), "Aa,nest/in,zz,");
    EXPECT_EQ(keys(record->board_textures), "oak,");
    EXPECT_EQ(keys(record->languages), "__id,Deutsch,");
    const string* file = record->find_language(string("Deutsch"));
    ASSERT_TRUE(file);
    // Two files with the same id give one list entry, and the test accepts either file for it.
    EXPECT_TRUE(*file == "one.txt" || *file == "two.txt");
    // Lookups: a board theme name without an entry gets the defaults.
    EXPECT_EQ(record->find_or_insert_board_theme(string("new")).dark, 0xFFB58863u);
    // These names are now installed, so read_json keeps them as given.
    record->read_json(json_of(R"({"board": "wood", "ui_theme": "Alpha", "piece_set": "nest/in"})"));
    EXPECT_TRUE(record->board == "wood");
    EXPECT_TRUE(record->ui_theme == "Alpha");
    EXPECT_TRUE(record->piece_set == "nest/in");
    appearance_config::release(record);
}

TEST(appearance_resources, textures_are_halved_and_must_be_square_powers_of_two)
{
    config_test_env env;
    env.put("theme_board/textures/big.png", solid_png(512, 512, 0xFF336699u));
    env.put("theme_board/textures/odd.png", solid_png(300, 300, 0xFF336699u));
    env.put("theme_board/textures/three.png", solid_png(3, 3, 0xFF336699u));
    env.put("theme_board/textures/one.png", solid_png(1, 1, 0xFF336699u));
    env.put("theme_board/textures/bad.png", "not a png");
    struct {
        const char* name;
        bool downsample;
        bool result;
        int side;  // 0: no texture afterwards
    } cases[] = {
        {"big", true, true, 256}, {"big", false, true, 512}, {"odd", false, true, 0},
        {"three", true, true, 2}, {"one", false, true, 1},   {"", true, true, 0},
    };
    // One record is reused across all cases, so each load replaces or clears the image left by the
    // previous one.
    appearance_config* record = make_record<appearance_config>();
    for (const auto& c : cases) {
        record->board_texture = string(c.name);
        record->board_texture_downsample = c.downsample;
        env.clear_log();
        // Halving happens before the shape test. "three" is halved from 3 to 2 (rounding up),
        // which is a power of two, so it passes. "odd" still returns true, but it ends with no
        // image. 1 is a power of two, so "one" loads at its own size. An empty name returns true
        // with no texture.
        EXPECT_EQ(record->load_board_texture(), c.result) << c.name;
        if (c.side == 0) {
            EXPECT_FALSE(record->board_texture_image) << c.name;
        } else {
            ASSERT_TRUE(record->board_texture_image) << c.name;
            EXPECT_EQ(record->board_texture_image->pixels.width, c.side) << c.name;
            EXPECT_EQ(record->board_texture_image->pixels.height, c.side) << c.name;
            // A single-colour image keeps its exact colour through halving.
            EXPECT_EQ(record->board_texture_image->pixels.row(0)[0], 0xFF336699u) << c.name;
        }
        // Only "odd" logs the shape refusal.
        bool refused = env.log().find("board texture must be square with power-of-two dimensions") != std::string::npos;
        EXPECT_EQ(refused, std::string(c.name) == "odd") << c.name;
    }
    // Unreadable or missing: false, and the texture in use stays.
    record->board_texture = string("one");
    record->board_texture_downsample = false;
    // Loading "one" first gives an image for the failing loads to keep.
    ASSERT_TRUE(record->load_board_texture());
    for (const char* name : {"bad", "missing"}) {
        record->board_texture = string(name);
        // An unreadable or missing file returns false and keeps the current image, unlike "odd",
        // which clears it.
        EXPECT_FALSE(record->load_board_texture()) << name;
        ASSERT_TRUE(record->board_texture_image) << name;
        EXPECT_EQ(record->board_texture_image->pixels.width, 1) << name;
    }
    appearance_config::release(record);
}

TEST(appearance_resources, halving_averages_in_linear_light)
{
    image img;
    // The image is two pixels: black on the left and, after the next line, white on the right.
    ASSERT_TRUE(img.resize(2, 1, 0xFF000000u));
    img.row(0)[1] = 0xFFFFFFFFu;
    halve_texture(img);
    ASSERT_EQ(img.width, 1);
    // An even mix of black and white in linear light is about 188, not 128.
    uint32_t g = img.row(0)[0] & 255;
    // The linear mean of 0 and 1 is 0.5, which encodes in sRGB to about 0.735, and 0.735 × 255 ≈
    // 187.5; the tolerance of ±1 absorbs the rounding.
    EXPECT_NEAR(int(g), 188, 1);
}

TEST(appearance_resources, piece_sets_load_by_lower_case_key_and_keep_what_a_later_set_lacks)
{
    config_test_env env;
    // WK.svg is found under "wk", so keys are lower-cased; wq.SVG is not loaded at all.
    env.put("pieces/a/WK.svg", small_svg);
    env.put("pieces/a/bq.svg", small_svg);
    env.put("pieces/a/wq.SVG", small_svg);
    env.put("pieces/b/wk.svg", small_svg);
    env.put("pieces/b/bad.svg", "<svg");
    strong_ref<piece_image_map> map = make_ref<piece_image_map>();
    EXPECT_TRUE(map->load_folder(string("pieces/a")));
    EXPECT_TRUE(map->find(text_ref::literal("wk")));
    EXPECT_TRUE(map->find(text_ref::literal("bq")));
    EXPECT_FALSE(map->find(text_ref::literal("wq")));
    const svg_document* first_bq = map->find(text_ref::literal("bq"));
    // Set b has an unparseable file, so the load returns false. bq from set a stays as the same
    // object, and wk is overlaid by b's copy.
    EXPECT_FALSE(map->load_folder(string("pieces/b")));
    EXPECT_EQ(map->find(text_ref::literal("bq")), first_bq);
    // A file that fails to parse still leaves its key in images, but find gives null for it.
    EXPECT_TRUE(map->images.contains(text_ref::literal("bad")));
    EXPECT_FALSE(map->find(text_ref::literal("bad")));
    // A missing folder is no set: false, and the map stays as it was.
    EXPECT_FALSE(map->load_folder(string("pieces/none")));
    // The three keys are wk, bq and bad.
    EXPECT_EQ(map->images.count(), 3);
    // piece_image_name maps an index to a file key and gives null for an index that has no key.
    EXPECT_STREQ(piece_image_name(14), "bk");
    EXPECT_EQ(piece_image_name(7), nullptr);

    appearance_config* record = make_record<appearance_config>();
    record->piece_set = string("a");
    EXPECT_TRUE(record->load_piece_set());
    piece_image_map* held = record->piece_images.get();
    record->piece_set = string("b");
    // A failing load leaves the record holding its previous map object.
    EXPECT_FALSE(record->load_piece_set());
    EXPECT_EQ(record->piece_images.get(), held);
    appearance_config::release(record);
}

TEST(appearance_resources, a_missing_piece_set_falls_back_to_the_default_set_with_a_message)
{
    config_test_env env;
    // meridian is the set used when the chosen set is missing.
    env.put("pieces/meridian/wk.svg", small_svg);
    env.put("pieces/meridian/bk.svg", small_svg);
    env.put("pieces/a/wk.svg", small_svg);
    appearance_config* record = make_record<appearance_config>();
    record->piece_set = string("a");
    ASSERT_TRUE(record->load_piece_set());
    const svg_document* a_king = record->piece_images->find(text_ref::literal("wk"));
    ASSERT_TRUE(a_king);

    record->piece_set = string("gone");
    env.clear_log();
    // The load returns false even though the fallback set was loaded and logged.
    EXPECT_FALSE(record->load_piece_set());
    EXPECT_NE(env.log().find("4 piece set gone not found - using meridian"), std::string::npos) << env.log();
    EXPECT_TRUE(record->piece_images->find(text_ref::literal("bk")));
    // wk now comes from meridian, not from set a.
    EXPECT_NE(record->piece_images->find(text_ref::literal("wk")), a_king);
    // The choice stays for when the folder comes back.
    EXPECT_STREQ(record->piece_set.c_str(), "gone");
    appearance_config::release(record);
}
