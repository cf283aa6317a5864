/*
 * Encodes glyf outlines and cmap format-4 subtables as big-endian bytes, builds a complete small
 * face, and joins a test_font's tables into one sfnt file. standard builds each table with chained
 * font_bytes calls, sizing maxp, hhea, hmtx and loca from its glyph list, and stores the tables by
 * tag. Callers may replace or erase entries before file writes the offset table and table records,
 * followed by the padded table bodies. The glyph builders pad their output to four bytes, so
 * glyphs appended back to back stay aligned.
 */
#include "framework/graphics/tests/font_builder.h"

font_bytes simple_glyph(const std::vector<std::vector<test_point>>& contours)
{
    // The points of all contours go into one list, and each contour's end index is that list's
    // size less one once its points are added, so the ends are cumulative: contours of 4 and 3
    // points give ends 3 and 6.
    std::vector<test_point> points;
    font_bytes g;
    int minx = 0, miny = 0, maxx = 0, maxy = 0;
    // A contour count, then an eight-byte bounding box left zero.
    g.u16(uint32_t(contours.size())).zeros(8);
    for (const auto& c : contours) {
        points.insert(points.end(), c.begin(), c.end());
        g.u16(uint32_t(points.size() - 1));
    }
    g.u16(2).u8(0xB0).u8(0x00);  // two instruction bytes the reader must skip
    std::vector<uint8_t> flags;
    font_bytes xs, ys;
    int px = 0, py = 0;
    for (const test_point& p : points) {
        uint8_t f = p.on ? 1 : 0;
        // Coordinates are stored as deltas from the previous point, starting from (0, 0) and
        // carrying on across contour boundaries.
        int dx = p.x - px, dy = p.y - py;
        // A delta of 1 to 255 in size takes one unsigned byte, and 0x10 (0x20 for y) gives its
        // sign. Without the short bit, 0x10 means the coordinate repeats and nothing is written.
        if (dx == 0)
            f |= 0x10;
        else if (dx > -256 && dx < 256) {
            f |= 0x02 | (dx > 0 ? 0x10 : 0);
            xs.u8(uint32_t(dx < 0 ? -dx : dx));
        } else
            xs.u16(uint32_t(dx) & 0xFFFF);
        if (dy == 0)
            f |= 0x20;
        else if (dy > -256 && dy < 256) {
            f |= 0x04 | (dy > 0 ? 0x20 : 0);
            ys.u8(uint32_t(dy < 0 ? -dy : dy));
        } else
            ys.u16(uint32_t(dy) & 0xFFFF);
        px = p.x;
        py = p.y;
        flags.push_back(f);
        minx = std::min(minx, p.x), miny = std::min(miny, p.y);
        maxx = std::max(maxx, p.x), maxy = std::max(maxy, p.y);
    }
    // Runs of equal flags use the repeat form.
    for (size_t i = 0; i < flags.size();) {
        // Flag 0x08 means the next byte counts extra copies of the flag; the run stops at 256 so
        // that run - 1 fits in that byte.
        size_t run = 1;
        while (i + run < flags.size() && flags[i + run] == flags[i] && run < 256)
            ++run;
        if (run > 1)
            g.u8(flags[i] | 0x08).u8(uint32_t(run - 1));
        else
            g.u8(flags[i]);
        i += run;
    }
    g.append(xs).append(ys);
    // Padding to a multiple of four keeps the next glyph appended to glyf aligned.
    while (g.data.size() % 4)
        g.u8(0);
    return g;
}

font_bytes composite_glyph(const std::vector<test_component>& components)
{
    font_bytes g;
    // A contour count of 0xFFFF (-1) marks a composite; its eight-byte bounding box stays zero.
    g.u16(0xFFFF).zeros(8);
    for (size_t i = 0; i < components.size(); ++i) {
        const test_component& c = components[i];
        // 0x20 tells the reader that another component follows, so it is set on every component
        // but the last.
        uint32_t flags = c.flags | (i + 1 < components.size() ? 0x20 : 0);
        g.u16(flags).u16(c.glyph);
        // Flag 0x0001 selects word arguments, masked so that negative offsets wrap to two's
        // complement; otherwise each argument keeps only its low byte.
        if (flags & 1)
            g.u16(uint32_t(c.arg1) & 0xFFFF).u16(uint32_t(c.arg2) & 0xFFFF);
        else
            g.u8(uint32_t(c.arg1) & 0xFF).u8(uint32_t(c.arg2) & 0xFF);
        // Transform values are written as given, so their count must match the scale flags in
        // c.flags.
        for (int t : c.transform)
            g.u16(uint32_t(t) & 0xFFFF);
    }
    while (g.data.size() % 4)
        g.u8(0);
    return g;
}

font_bytes test_font::cmap_format4(const std::vector<std::vector<int>>& segments)
{
    font_bytes sub;
    uint32_t n = uint32_t(segments.size());
    // Format 4, a length and language left zero, the segment count doubled, then three search
    // fields left zero.
    sub.u16(4).u16(0).u16(0).u16(2 * n).u16(0).u16(0).u16(0);
    for (const auto& s : segments)
        sub.u16(uint32_t(s[1]));
    sub.u16(0);
    for (const auto& s : segments)
        sub.u16(uint32_t(s[0]));
    for (const auto& s : segments)
        sub.u16(uint32_t(s[2]) & 0xFFFF);
    for (const auto& s : segments)
        sub.u16(uint32_t(s[3]));
    font_bytes t;
    t.u16(0).u16(2);
    // Both records use offset 20, which is the four-byte header plus two eight-byte records, so
    // they share the subtable that follows.
    t.u16(1).u16(0).u32(20);  // a Macintosh record first: not the one used
    t.u16(3).u16(1).u32(20);
    t.zeros(0);
    t.append(sub);
    return t;
}

test_font test_font::standard()
{
    test_font f;
    std::vector<font_bytes> glyphs = {
        font_bytes{},
        simple_glyph({{{0, 0, true}, {600, 1400, true}, {1200, 0, true}}}),
        simple_glyph({{{0, 0, true}, {0, 1000, false}, {1000, 1000, true}, {1000, 0, true}},
                      {{300, 300, false}, {700, 300, false}, {500, 700, false}}}),
        composite_glyph({{0x0002 | 0x0200, 1, 10, -20, {}},
                         {0x0001 | 0x0002 | 0x0008, 2, 2000, 0, {8192}}}),
        simple_glyph({{{100, 0, true}, {400, 0, true}, {400, 1500, true}}}),
    };
    int advances[] = {0, 1200, 1300, 900, 500};

    font_bytes head;
    // unitsPerEm 2048 follows the magic number. On the next line, index-to-location format 1
    // selects the long offsets that are written to loca below.
    head.u32(0x00010000).u32(0x00010000).u32(0).u32(0x5F0F3CF5).u16(0).u16(2048);
    head.zeros(16).u16(0).u16(0).u16(1300).u16(1500).u16(0).u16(8).u16(2).u16(1).u16(0);
    f.tables["head"] = head;

    font_bytes maxp;
    // The glyph count comes from the list, and the 26 zeros fill the rest of a 32-byte maxp.
    maxp.u32(0x00010000).u16(uint32_t(glyphs.size())).zeros(26);
    f.tables["maxp"] = maxp;

    font_bytes hhea;
    hhea.u32(0x00010000).u16(1900).u16(uint32_t(-500) & 0xFFFF).u16(100);
    // numberOfHMetrics is one less than the glyph count, so hmtx holds pairs for glyphs 0 to 3 and
    // only a bearing for glyph 4, which takes glyph 3's advance of 900.
    hhea.u16(1300).zeros(10).zeros(10).u16(0).u16(uint32_t(glyphs.size()) - 1);  // last glyph repeats
    f.tables["hhea"] = hhea;

    font_bytes os2;
    os2.u16(0).zeros(76);
    f.tables["OS/2"] = os2;

    font_bytes hmtx, loca, glyf;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        if (i + 1 < glyphs.size())
            hmtx.u16(uint32_t(advances[i]));
        // Each bearing is 10 times the glyph index, so glyph 4's bearing is 40.
        hmtx.u16(uint32_t(10 * i));
        // Each loca entry is the glyph's start in glyf, and one extra entry after the loop closes
        // the last glyph; the empty glyph 0 gives two equal offsets.
        loca.u32(uint32_t(glyf.data.size()));
        glyf.append(glyphs[i]);
    }
    loca.u32(uint32_t(glyf.data.size()));
    f.tables["hmtx"] = hmtx;
    f.tables["loca"] = loca;
    f.tables["glyf"] = glyf;
    // 'A' 1, 'V' 2, 'C' 3, '?' 4 through a delta segment and a range-offset segment.
    f.tables["cmap"] = cmap_format4({{'A', 'A', 1 - 'A', 0}, {'?', '?', 4 - '?', 0}, {'V', 'V', 2 - 'V', 0},
                                     {'C', 'C', 3 - 'C', 0}, {0xFFFF, 0xFFFF, 1, 0}});

    font_bytes kern;
    kern.u16(0).u16(1);
    // Subtable length 26 is the 6-byte header, the 8-byte format-0 header and two 6-byte pairs.
    // Coverage 0x0001 marks horizontal kerning in format 0.
    kern.u16(0).u16(6 + 8 + 6 * 2).u16(0x0001);
    // Two pairs, with search fields 12, 1 and 0. The pairs name glyphs, so 1 and 2 are 'A' and
    // 'V'.
    kern.u16(2).u16(12).u16(1).u16(0);
    kern.u16(1).u16(2).u16(uint32_t(-80) & 0xFFFF);
    kern.u16(2).u16(1).u16(0);  // value 0: not entered
    f.tables["kern"] = kern;

    font_bytes name;
    const char16_t family[] = u"Test Sans";
    // String storage starts after the 6-byte header and two 12-byte records.
    name.u16(0).u16(2).u16(6 + 24);
    // Both records point at storage offset 0. The Windows record spans 18 bytes, the nine UTF-16
    // units of the family name, each written big-endian by u16.
    name.u16(3).u16(1).u16(0x409).u16(1).u16(18).u16(0);
    name.u16(1).u16(0).u16(0).u16(2).u16(18).u16(0);  // Macintosh: ignored
    for (int i = 0; i < 9; ++i)
        name.u16(family[i]);
    f.tables["name"] = name;
    return f;
}

std::vector<uint8_t> test_font::file() const
{
    font_bytes out;
    uint32_t n = uint32_t(tables.size());
    out.u32(0x00010000).u16(n).u16(0).u16(0).u16(0);
    // Table data begins after the 12-byte offset table and one 16-byte record per table. Each
    // later offset grows by the previous table's length rounded up to four, matching the padding
    // the second loop writes.
    uint32_t offset = 12 + 16 * n;
    // Both loops walk the map in the same sorted tag order, so records and bodies line up, and
    // each tag is read as four characters. Checksums are left zero and recorded lengths are
    // unpadded.
    for (const auto& [tag, t] : tables) {
        out.u8(uint8_t(tag[0])).u8(uint8_t(tag[1])).u8(uint8_t(tag[2])).u8(uint8_t(tag[3]));
        out.u32(0).u32(offset).u32(uint32_t(t.data.size()));
        offset += uint32_t((t.data.size() + 3) & ~size_t(3));
    }
    for (const auto& [tag, t] : tables) {
        out.append(t);
        while (out.data.size() % 4)
            out.u8(0);
    }
    return out.data;
}
