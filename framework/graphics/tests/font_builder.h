// Builds small TrueType files in memory, table by table, for the font reader's tests
// and to seed its fuzzer. Values go in big-endian as in real files.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct font_bytes {
    std::vector<uint8_t> data;

    font_bytes& u8(uint32_t v)
    {
        data.push_back(uint8_t(v));
        return *this;
    }
    font_bytes& u16(uint32_t v) { return u8(v >> 8).u8(v); }
    font_bytes& u32(uint32_t v) { return u16(v >> 16).u16(v); }
    font_bytes& zeros(size_t n)
    {
        data.insert(data.end(), n, 0);
        return *this;
    }
    font_bytes& append(const font_bytes& other)
    {
        data.insert(data.end(), other.data.begin(), other.data.end());
        return *this;
    }
};

// A simple glyph outline for glyf: contours of (x, y, on-curve) points, written with
// the short, repeated and word forms the readers must all handle.
struct test_point {
    int x, y;
    bool on;
};

font_bytes simple_glyph(const std::vector<std::vector<test_point>>& contours);
// A composite of {flags, glyph, arg1, arg2} components (flags without MORE_COMPONENTS;
// the builder sets it on all but the last), optional 2x2 transforms given as F2Dot14.
struct test_component {
    uint32_t flags;
    uint32_t glyph;
    int arg1, arg2;
    std::vector<int> transform;  // 0, 1, 2 or 4 F2Dot14 values as the flags ask
};
font_bytes composite_glyph(const std::vector<test_component>& components);

// A face of a few glyphs with every table the reader knows. Tables can be replaced or
// dropped before `file` assembles them.
struct test_font {
    std::map<std::string, font_bytes> tables;

    // Glyphs: 0 empty, 1 'A' triangle (advance 1200), 2 'V' square with a hole of
    // control points only (1300), 3 'C' composite of 1 and 2 taking 1's metrics, 4 '?'
    // (advance 900, repeated from the last metric pair); units per em 2048, ascender
    // 1900, descender -500, line gap 100, kerning A V -80.
    static test_font standard();
    static font_bytes cmap_format4(const std::vector<std::vector<int>>& segments);  // {start, end, delta, range offset}
    std::vector<uint8_t> file() const;
};
