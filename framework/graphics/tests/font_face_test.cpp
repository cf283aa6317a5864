#include "framework/graphics/font_face.h"

#include "framework/core/memory_stream.h"
#include "framework/graphics/glyph_run_options.h"
#include "framework/graphics/rect.h"
#include "framework/graphics/tests/font_builder.h"
#include "framework/graphics/tests/log_capture.h"
#include "framework/graphics/tests/outline_text.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tessel;

namespace {

bool load(font_face& face, const std::vector<uint8_t>& bytes)
{
    memory_stream source(bytes.data(), int32_t(bytes.size()));
    return face.load(source);
}

glyph_run_options sized(double size)
{
    glyph_run_options o;
    o.size_x = o.size_y = size;
    return o;
}

void put16(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}

}  // namespace

TEST(font_face, reads_metrics_outlines_composites_kerning_and_names)
{
    font_face face;
    ASSERT_TRUE(load(face, test_font::standard().file()));
    EXPECT_EQ(face.units_per_em(), 2048);
    EXPECT_EQ(face.ascent(), 1900);
    EXPECT_EQ(face.descent(), -500);
    EXPECT_EQ(face.line_gap(), 100);
    EXPECT_EQ(face.text_height(), 2400);
    EXPECT_EQ(face.line_height(), 2500);
    EXPECT_EQ(face.glyph_count(), 5);
    EXPECT_EQ(face.glyph_index('A'), 1);
    EXPECT_EQ(face.glyph_index('V'), 2);
    EXPECT_EQ(face.glyph_index('B'), -1);
    EXPECT_EQ(face.glyph_index(0xFFFF), 0);  // mapped to glyph 0 and still entered

    const glyph_outline* a = face.glyph(1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(outline_points(*a), "[0,0 600,1400 1200,0 ]");
    EXPECT_EQ(a->advance, 1200);
    EXPECT_EQ(a->part_count, 1);
    EXPECT_EQ(outline_points(*face.glyph(2)), "[0,0 0,1000~ 1000,1000 1000,0 ][300,300~ 700,300~ 500,700~ ]");
    // The glyph past the metric pairs repeats the last advance and has its own bearing.
    EXPECT_EQ(face.glyph(4)->advance, 900);
    EXPECT_EQ(face.glyph(4)->left_side_bearing, 40);
    EXPECT_EQ(face.glyph(0)->contours.count, 0);
    EXPECT_EQ(face.glyph(5), nullptr);
    EXPECT_EQ(face.glyph(-1), nullptr);

    // Composite: glyph 1 moved by (10, -20), glyph 2 at half size moved by (2000, 0);
    // each component starts a part, and glyph 1's metrics are taken.
    const glyph_outline* c = face.glyph(3);
    EXPECT_EQ(outline_points(*c), "|[10,-20 610,1380 1210,-20 ]|[2000,0 2000,500~ 2500,500 2500,0 ]"
                             "[2150,150~ 2350,150~ 2250,350~ ]");
    EXPECT_EQ(c->part_count, 2);
    EXPECT_EQ(c->advance, 1200);
    EXPECT_EQ(c->left_side_bearing, 10);

    EXPECT_EQ(face.kerning('A', 'V'), -80);
    EXPECT_EQ(face.kerning('V', 'A'), 0);  // a pair of value 0 is not entered
    EXPECT_EQ(face.kerning('B', 'V'), 0);
    EXPECT_EQ(face.kerning_pair_count(), 1);
    EXPECT_STREQ(face.name(1).c_str(), "Test Sans");
    EXPECT_STREQ(face.name(2).c_str(), "");

    // A second load starts from nothing.
    test_font f = test_font::standard();
    f.tables.erase("kern");
    ASSERT_TRUE(load(face, f.file()));
    EXPECT_EQ(face.kerning('A', 'V'), 0);
}

TEST(font_face, required_and_optional_tables)
{
    struct {
        std::vector<const char*> dropped;
        bool loads;
        const char* log;
    } cases[] = {
        {{"hhea"}, false, "hhea chunk is missing\n"},
        {{"OS/2"}, false, ""},
        {{"head", "kern", "name"}, true, ""},
        {{"maxp"}, true, ""},
        {{"cmap", "hmtx", "loca", "glyf"}, true, ""},
        {{"glyf"}, true, ""},
    };
    for (const auto& c : cases) {
        test_font f = test_font::standard();
        for (const char* tag : c.dropped)
            f.tables.erase(tag);
        log_capture log;
        font_face face;
        EXPECT_EQ(load(face, f.file()), c.loads) << c.dropped[0];
        EXPECT_EQ(log.text(), c.log) << c.dropped[0];
    }
    // Without glyf the glyphs have no outlines but keep their advances.
    {
        test_font f = test_font::standard();
        f.tables.erase("glyf");
        font_face face;
        ASSERT_TRUE(load(face, f.file()));
        ASSERT_NE(face.glyph(1), nullptr);
        EXPECT_EQ(face.glyph(1)->contours.count, 0);
        text_extent e;
        int32_t previous = 0;
        face.measure_text(e, text_ref::literal("AV"), sized(2048), previous);
        EXPECT_EQ(e.width, 1200 - 80 + 1300);
    }
    // Without maxp there are no glyphs, so nothing is measured.
    test_font f = test_font::standard();
    f.tables.erase("maxp");
    font_face face;
    ASSERT_TRUE(load(face, f.file()));
    EXPECT_EQ(face.glyph(1), nullptr);
    text_extent e;
    int32_t previous = 0;
    face.measure_text(e, text_ref::literal("AV"), sized(20), previous);
    EXPECT_EQ(e.width, 0.0);
}

TEST(font_face, kern_versions_and_coverage)
{
    font_face face;
    test_font f = test_font::standard();
    put16(f.tables["kern"].data, 0, 1);
    EXPECT_FALSE(load(face, f.file()));

    // A cross-stream subtable first is skipped; the horizontal one after it is read.
    font_bytes kern;
    kern.u16(0).u16(2);
    kern.u16(0).u16(6 + 8 + 6).u16(0x0005).u16(1).zeros(6).u16(1).u16(2).u16(uint32_t(-300) & 0xFFFF);
    kern.u16(0).u16(6 + 8 + 12).u16(0x0001).u16(2).zeros(6);
    kern.u16(1).u16(2).u16(uint32_t(-40) & 0xFFFF).u16(1).u16(2).u16(uint32_t(-60) & 0xFFFF);
    f.tables["kern"] = kern;
    ASSERT_TRUE(load(face, f.file()));
    EXPECT_EQ(face.kerning('A', 'V'), -60);  // the later pair replaces the earlier

    // A pair cut short fails.
    kern.data.resize(kern.data.size() - 2);
    f.tables["kern"] = kern;
    EXPECT_FALSE(load(face, f.file()));
}

TEST(font_face, character_map_forms)
{
    font_face face;
    test_font f = test_font::standard();

    // The segment 0x20..0x7E with delta 29 maps 'A' to 94.
    f.tables["cmap"] = test_font::cmap_format4({{0x20, 0x7E, 29, 0}, {0xFFFF, 0xFFFF, 1, 0}});
    ASSERT_TRUE(load(face, f.file()));
    EXPECT_EQ(face.glyph_index('A'), 94);
    EXPECT_EQ(face.glyph_index(' '), 61);
    EXPECT_EQ(face.glyph(94), nullptr);  // mapped past the glyph count: no outline

    // Range offsets: the segment's glyphs come from the glyph index array behind the
    // range offsets (2 segments, so the array starts 4 bytes after the first offset);
    // non-zero entries get the delta, zero ones stay 0.
    font_bytes cmap = test_font::cmap_format4({{'a', 'c', 1, 4}, {0xFFFF, 0xFFFF, 1, 0}});
    cmap.u16(2).u16(0).u16(3);
    f.tables["cmap"] = cmap;
    ASSERT_TRUE(load(face, f.file()));
    EXPECT_EQ(face.glyph_index('a'), 3);
    EXPECT_EQ(face.glyph_index('b'), 0);
    EXPECT_EQ(face.glyph_index('c'), 4);

    // ... and an array cut short, or an odd range offset, fails.
    cmap.data.resize(cmap.data.size() - 2);
    f.tables["cmap"] = cmap;
    EXPECT_FALSE(load(face, f.file()));
    f.tables["cmap"] = test_font::cmap_format4({{'a', 'c', 1, 3}, {0xFFFF, 0xFFFF, 1, 0}});
    EXPECT_FALSE(load(face, f.file()));

    // Overlapping segments entering more than sixteen times the code space are refused.
    f.tables["cmap"] = test_font::cmap_format4(std::vector<std::vector<int>>(17, {0, 0xFFFF, 0, 0}));
    EXPECT_FALSE(load(face, f.file()));
    f.tables["cmap"] = test_font::cmap_format4(std::vector<std::vector<int>>(16, {0, 0xFFFF, 0, 0}));
    EXPECT_TRUE(load(face, f.file()));

    // Format 0 and format 6.
    font_bytes f0;
    f0.u16(0).u16(1).u16(3).u16(1).u32(12).u16(0).u16(262).u16(0);
    for (int i = 0; i < 256; ++i)
        f0.u8(i == 'A' ? 2 : 0);
    f.tables["cmap"] = f0;
    ASSERT_TRUE(load(face, f.file()));
    EXPECT_EQ(face.glyph_index('A'), 2);
    EXPECT_EQ(face.glyph_index(300), -1);
    font_bytes f6;
    f6.u16(0).u16(1).u16(3).u16(1).u32(12).u16(6).u16(14).u16(0).u16(0x410).u16(2).u16(4).u16(1);
    f.tables["cmap"] = f6;
    ASSERT_TRUE(load(face, f.file()));
    EXPECT_EQ(face.glyph_index(0x411), 1);

    // No Windows Unicode record: an empty map; a format-12 subtable: the load fails.
    font_bytes mac;
    mac.u16(0).u16(1).u16(1).u16(0).u32(12).append(f0);
    f.tables["cmap"] = mac;
    ASSERT_TRUE(load(face, f.file()));
    EXPECT_EQ(face.mapped_character_count(), 0);
    font_bytes f12;
    f12.u16(0).u16(1).u16(3).u16(1).u32(12).u16(12).u16(0).u32(28).u32(0).u32(1).u32(65).u32(65).u32(1);
    f.tables["cmap"] = f12;
    EXPECT_FALSE(load(face, f.file()));
}

TEST(font_face, measures_with_kerning_and_the_question_mark)
{
    font_face face;
    ASSERT_TRUE(load(face, test_font::standard().file()));
    text_extent e;
    int32_t previous = 0;
    face.measure_text(e, text_ref::literal("AV"), sized(20), previous);
    EXPECT_DOUBLE_EQ(e.width, (1200 + (-80 + 1300)) * 20.0 / 2048);
    EXPECT_EQ(e.height, 20);
    EXPECT_EQ(previous, 'V');

    // The previous character of an earlier call kerns the first glyph.
    previous = 'A';
    face.measure_text(e, text_ref::literal("V"), sized(20), previous);
    EXPECT_DOUBLE_EQ(e.width, (-80 + 1300) * 20.0 / 2048);

    // A missing character measures as '?'; with '?' missing too it is skipped.
    previous = 0;
    face.measure_text(e, text_ref::literal("A\xC3\xA9"), sized(2048), previous);
    EXPECT_DOUBLE_EQ(e.width, 1200 + 900);
    EXPECT_EQ(previous, 0xE9);
    test_font f = test_font::standard();
    f.tables["cmap"] = test_font::cmap_format4({{'A', 'A', 1 - 'A', 0}, {0xFFFF, 0xFFFF, 1, 0}});
    ASSERT_TRUE(load(face, f.file()));
    previous = 0;
    face.measure_text(e, text_ref::literal("A\xC3\xA9" "A"), sized(2048), previous);
    EXPECT_DOUBLE_EQ(e.width, 2400);

    // One line (2500 units) of text 10 x 2 pixels tall.
    ASSERT_TRUE(load(face, test_font::standard().file()));
    EXPECT_DOUBLE_EQ(measure_text_width(10, face, text_ref::literal("AV"), 2, glyph_run_options{}),
                     (1200 + 1220) * 20.0 / 2500);
}

TEST(font_face, fits_text_in_a_rectangle)
{
    font_face face;
    ASSERT_TRUE(load(face, test_font::standard().file()));
    // "AAAAA" is 6000 units; a line of 2500 units fills the 25-pixel-high rectangle,
    // so the em is 20.48 pixels and the text 60 pixels wide: 1.5 times the 40 available.
    rect r{100, 200, 140, 225};
    struct {
        float shrink;
        float alignment;
        double size_x, x;
    } cases[] = {
        {1.0f, 0.0f, 20.48, 100},
        {1.25f, 0.5f, 20.48 / 1.25, 100 + 0.5 * (40 - 48)},
        {2.0f, 1.0f, 20.48 / 1.5, 100},
    };
    for (const auto& c : cases) {
        glyph_run_options o;
        o.baseline_from_line_bottom = 1;
        text_origin out;
        fit_text_in_rect(out, 1.0, face, text_ref::literal("AAAAA"), r, o, c.alignment, c.shrink);
        EXPECT_NEAR(o.size_x, c.size_x, 1e-9) << c.shrink;
        EXPECT_NEAR(o.size_y, 20.48, 1e-9);
        EXPECT_EQ(o.baseline_from_line_bottom, 0);
        EXPECT_NEAR(out.x, c.x, 1e-9) << c.shrink;
        // The ascender-to-descender box (24 pixels) is centred: baseline 5 above 200.5.
        EXPECT_NEAR(out.y, 200.5 + 5, 1e-9);
    }
}

TEST(font_face, damaged_glyph_data_is_refused)
{
    // Each damage points into the standard font's glyf table.
    font_bytes glyf = test_font::standard().tables["glyf"];
    size_t glyph1 = 0, glyph3 = glyf.data.size();
    {
        font_face face;
        ASSERT_TRUE(load(face, test_font::standard().file()));
    }
    const font_bytes loca = test_font::standard().tables["loca"];
    auto loca_at = [&](int i) {
        const uint8_t* p = loca.data.data() + 4 * i;
        return size_t(p[0]) << 24 | size_t(p[1]) << 16 | size_t(p[2]) << 8 | p[3];
    };
    glyph1 = loca_at(1);
    glyph3 = loca_at(3);

    struct damage {
        const char* what;
        size_t at;
        std::vector<uint8_t> bytes;
    } cases[] = {
        // End point of the only contour of 'A' raised to 9: the flags run out.
        {"contour end past the data", glyph1 + 10, {0, 9}},
        // Contour ends falling back.
        {"contour ends falling back", loca_at(2) + 12, {0, 2}},
        // The flag repeat covers more points than the glyph has (3 points, repeat 5).
        {"flag repeat past the last point", glyph1 + 10 + 2 + 2 + 2, {0x09, 5}},
        // A component naming glyph 7 of 5.
        {"component past the glyph count", glyph3 + 10 + 2, {0, 7}},
        // A component naming its own composite: a cycle.
        {"component cycle", glyph3 + 10 + 2, {0, 3}},
    };
    for (const damage& d : cases) {
        test_font f = test_font::standard();
        std::vector<uint8_t>& g = f.tables["glyf"].data;
        std::copy(d.bytes.begin(), d.bytes.end(), g.begin() + long(d.at));
        font_face face;
        EXPECT_FALSE(load(face, f.file())) << d.what;
    }
}

TEST(font_face, offsets_and_counts_outside_their_tables_are_refused)
{
    test_font base = test_font::standard();
    std::vector<uint8_t> good = base.file();

    // Every cut of the file fails cleanly (the sanitizers watch the reads) except cuts
    // inside the padding after the last table.
    size_t needed = good.size();
    while (good[needed - 1] == 0)
        --needed;
    for (size_t n = 0; n + 3 < needed; ++n) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + long(n));
        font_face face;
        EXPECT_FALSE(load(face, cut)) << n;
    }

    // A table record pointing past the end of the file.
    {
        std::vector<uint8_t> bad = good;
        bad[12 + 8] = 0x7F;  // offset of the first record
        font_face face;
        EXPECT_FALSE(load(face, bad));
    }
    // A glyph location past the glyf table.
    {
        test_font f = base;
        std::vector<uint8_t>& loca = f.tables["loca"].data;
        loca[4 + 1] = 0x40;
        font_face face;
        EXPECT_FALSE(load(face, f.file()));
    }
    // More metric pairs than glyphs: one pair per glyph is read, nothing beyond.
    {
        test_font f = base;
        put16(f.tables["hhea"].data, 34, 5000);
        f.tables["hmtx"].zeros(4);
        font_face face;
        ASSERT_TRUE(load(face, f.file()));
        EXPECT_EQ(face.metrics().count, 5);
        EXPECT_EQ(face.glyph(4)->advance, 40);
    }
    // A name string past the table.
    {
        test_font f = base;
        put16(f.tables["name"].data, 6 + 10, 200);
        font_face face;
        EXPECT_FALSE(load(face, f.file()));
    }
}

TEST(font_face, outlines_beyond_the_point_budget_are_refused)
{
    // A composite that doubles a 2000-point glyph at each of 12 levels would need 8
    // million points from a file of a few hundred bytes.
    test_font f = test_font::standard();
    font_bytes big;
    big.u16(1).zeros(8).u16(1999).u16(0);
    for (int i = 0; i < 2000 / 250; ++i)
        big.u8(0x31 | 0x08).u8(249);
    std::vector<font_bytes> glyphs = {big};
    for (uint32_t level = 1; level <= 12; ++level)
        glyphs.push_back(composite_glyph({{0x0002, level - 1, 0, 0, {}}, {0x0002, level - 1, 1, 0, {}}}));
    font_bytes loca, glyf, hmtx;
    for (const font_bytes& g : glyphs) {
        loca.u32(uint32_t(glyf.data.size()));
        glyf.append(g);
        while (glyf.data.size() % 4)
            glyf.u8(0);
        hmtx.u16(500).u16(0);
    }
    loca.u32(uint32_t(glyf.data.size()));
    f.tables["loca"] = loca;
    f.tables["glyf"] = glyf;
    f.tables["hmtx"] = hmtx;
    put16(f.tables["maxp"].data, 4, uint32_t(glyphs.size()));
    put16(f.tables["hhea"].data, 34, uint32_t(glyphs.size()));
    f.tables.erase("kern");
    font_face face;
    EXPECT_FALSE(load(face, f.file()));

    // Ten levels (2 million points) are still read.
    put16(f.tables["maxp"].data, 4, 11);
    ASSERT_TRUE(load(face, f.file()));
    EXPECT_EQ(face.glyph(10)->points.count, 2000 << 10);
}
