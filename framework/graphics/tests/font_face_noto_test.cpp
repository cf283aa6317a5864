// The Noto faces the program ships, read and compared with an independent reading of
// the same files (data/make_font_reference.py). Skipped where the fonts are missing.
#include "framework/core/memory_stream.h"
#include "framework/graphics/font_face.h"
#include "framework/graphics/tests/outline_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

using namespace tessel;

namespace {

// Returns the bytes of the first of the two paths that opens, or an empty vector, which makes the
// caller pass over that face.
std::vector<uint8_t> read_file(const std::string& path)
{
    // Under Wine the Linux folder is reached through drive Z:.
    for (const std::string& p : {path, "Z:" + path}) {
        std::ifstream in(p, std::ios::binary);
        if (in)
            return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return {};
}

}  // namespace

TEST(font_face_noto, metrics_characters_and_outlines_agree_with_an_independent_reading)
{
    // Each reference line starts with a kind. A face line gives the file name and its expected
    // metrics and counts, and the char, kern and outline lines after it are checked against that
    // face.
    std::ifstream reference(ORVANE_TEST_DATA "/font_reference.txt");
    ASSERT_TRUE(reference.good());
    font_face face;
    bool loaded = false;
    int faces_read = 0;
    std::string line;
    while (std::getline(reference, line)) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "face") {
            std::string name;
            int upm, ascender, descender, gap, glyphs, pairs;
            in >> name >> upm >> ascender >> descender >> gap >> glyphs >> pairs;
            std::vector<uint8_t> bytes = read_file("/usr/share/fonts/truetype/noto/" + name);
            // loaded is cleared before the read, so lines that follow a missing face are skipped
            // instead of being checked against the face loaded before it.
            loaded = false;
            if (bytes.empty())
                continue;
            // The same font_face object is loaded again for each face line.
            memory_stream source(bytes.data(), int32_t(bytes.size()));
            ASSERT_TRUE(face.load(source)) << name;
            loaded = true;
            ++faces_read;
            EXPECT_EQ(face.units_per_em(), upm) << name;
            EXPECT_EQ(face.ascent(), ascender) << name;
            EXPECT_EQ(face.descent(), descender) << name;
            EXPECT_EQ(face.line_gap(), gap) << name;
            EXPECT_EQ(face.glyph_count(), glyphs) << name;
            EXPECT_EQ(face.kerning_pair_count(), pairs) << name;
            // A file name containing Mono expects the mono family name.
            EXPECT_STREQ(face.name(1).c_str(), name.find("Mono") != std::string::npos ? "Noto Sans Mono" : "Noto Sans");
        } else if (loaded && kind == "char") {
            int code, glyph, advance;
            in >> code >> glyph >> advance;
            EXPECT_EQ(face.glyph_index(code), glyph) << code;
            const glyph_outline* g = face.glyph(face.glyph_index(code));
            // A missing glyph is checked as an advance of 0.
            EXPECT_EQ(g ? g->advance : 0, advance) << code;
        } else if (loaded && kind == "kern") {
            int left, right, value;
            in >> left >> right >> value;
            EXPECT_EQ(face.kerning(left, right), value) << left << " " << right;
        } else if (loaded && kind == "outline") {
            int code;
            in >> code;
            std::string expected;
            // getline keeps the space between the code and the points, which is why a space is put
            // in front of the actual text below.
            std::getline(in, expected);
            const glyph_outline* g = face.glyph(face.glyph_index(code));
            ASSERT_NE(g, nullptr) << code;
            EXPECT_EQ(" " + outline_points(*g), expected) << code;
        }
    }
    // The test is skipped only when none of the listed faces could be read; otherwise any absent
    // faces are passed over.
    if (faces_read == 0)
        GTEST_SKIP() << "the Noto fonts (Debian fonts-noto-core, fonts-noto-mono) are not installed";
}
