/*
 * Parses a TrueType-style sfnt file held in memory into glyph outlines, metrics, a character map,
 * kerning pairs and a few names, then measures and places text with them. load reads the table
 * directory and parses head, maxp, hhea, OS/2, hmtx and loca itself before handing cmap, kern,
 * glyf and name to their readers; the order matters because maxp's glyph count sizes the later
 * arrays and head picks the loca form. Outlines are decoded glyph by glyph under one point budget,
 * with composites collected as components and assembled in rounds once their parts exist. Every
 * table is read through table_cursor, whose reads past the end yield 0 and clear a flag that is
 * tested once per record. reset and each outline rebuild take a new serial from a counter shared
 * by all faces.
 */
#include "framework/graphics/font_face.h"

#include "framework/core/logger.h"
#include "framework/core/stream.h"
#include "framework/core/string_builder.h"
#include "framework/core/utf8_iterator.h"
#include "framework/graphics/glyph_run_options.h"
#include "framework/graphics/rect.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tessel {

namespace {

// Big-endian reads inside one table. A read past the end yields 0 and clears `ok`, so
// a parser can read a whole record and test once.
struct table_cursor {
    const uint8_t* data = nullptr;
    int32_t length = 0;
    // Invariant: 0 <= position <= length; every read checks has() first, and seek refuses any
    // target outside that range.
    int32_t position = 0;
    bool ok = true;

    table_cursor(const uint8_t* table, int32_t table_length) : data(table), length(table_length) {}

    // Written as n <= length - position rather than position + n <= length, so a large n cannot
    // overflow.
    bool has(int32_t n) const { return n >= 0 && n <= length - position; }
    bool seek(int64_t at)
    {
        if (at < 0 || at > length)
            return ok = false;
        position = int32_t(at);
        return true;
    }
    // The sum is taken in 64 bits, so a huge or negative n fails the range test instead of
    // wrapping.
    bool skip(int64_t n) { return seek(int64_t(position) + n); }
    uint32_t u8()
    {
        // Returns ok = false, which converts to 0, the value every failed read yields.
        if (!has(1))
            return ok = false;
        return data[position++];
    }
    uint32_t u16()
    {
        if (!has(2))
            return ok = false;
        uint32_t v = uint32_t(data[position]) << 8 | data[position + 1];
        position += 2;
        return v;
    }
    int32_t s16() { return int16_t(uint16_t(u16())); }
    uint32_t u32()
    {
        if (!has(4))
            return ok = false;
        const uint8_t* p = data + position;
        position += 4;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
    void bytes(uint8_t* out, int32_t n)
    {
        // On a short read the destination is zeroed, so the record being filled holds no stale
        // bytes.
        if (!has(n)) {
            ok = false;
            std::memset(out, 0, size_t(n));
            return;
        }
        std::memcpy(out, data + position, size_t(n));
        position += n;
    }
};

struct table_record {
    uint32_t tag;
    uint32_t offset;
    uint32_t length;
};

// Packs the four characters big-endian, the same order in which u32 reads a tag from a table
// record; the array size of 5 takes the string literal's terminator.
constexpr uint32_t make_tag(const char (&t)[5])
{
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
           uint8_t(t[3]);
}

// Composite flags.
enum : uint32_t {
    arg_1_and_2_are_words = 0x0001,
    args_are_xy_values = 0x0002,
    we_have_a_scale = 0x0008,
    more_components = 0x0020,
    we_have_an_x_and_y_scale = 0x0040,
    we_have_a_two_by_two = 0x0080,
    we_have_instructions = 0x0100,
    use_my_metrics = 0x0200,
    scaled_component_offset = 0x0800,
};

struct glyph_component {
    uint32_t flags;
    int32_t glyph;
    int32_t arg1, arg2;
    double a, b, c, d;
};

// Rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3, and mirrored coordinates round
// to mirrored results.
int32_t round_half_away(double v)
{
    return int32_t(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

// Reads a simple glyph (number of contours > 0) from the cursor, placed after the header.
// `budget` is the number of points and contours the face may still take.
bool read_simple_glyph(table_cursor& in, int32_t contour_count, glyph_outline& out, int64_t& budget)
{
    // Checked before the resize, so a huge contour count cannot allocate beyond what the face may
    // still take.
    if (contour_count > budget)
        return false;
    out.contours.resize(contour_count);
    int32_t next_first = 0;
    for (int32_t k = 0; k < contour_count; ++k) {
        // Each entry is the index of the contour's last point: ends 3 and 7 give a contour of 4
        // points at 0 and another of 4 at 4, and repeating an end gives an empty contour.
        int32_t end = int32_t(in.u16());
        // Ends must not fall back: a contour of negative length is corrupt.
        if (end + 1 < next_first)
            return false;
        out.contours[k] = glyph_contour{next_first, end + 1 - next_first, 0};
        next_first = end + 1;
    }
    int32_t point_count = next_first;
    // The u16 is the instruction length, read before skip uses it; the instructions themselves are
    // skipped.
    if (!in.ok || !in.skip(in.u16()))
        return false;
    budget -= contour_count;
    if (point_count > budget)
        return false;
    budget -= point_count;

    out.points.resize(point_count);
    out.on_curve.resize(point_count);
    array<uint8_t> flags;
    flags.resize(point_count);
    for (int32_t i = 0; i < point_count;) {
        // Flag bit 8 means the next byte repeats this flag that many more times: with 10 points,
        // at i = 8 a repeat of 1 fills 8 and 9, while a repeat of 2 is refused.
        uint32_t flag = in.u8();
        int32_t repeat = (flag & 8) ? int32_t(in.u8()) : 0;
        // A repeat running past the last point is refused rather than written past it.
        if (!in.ok || repeat >= point_count - i)
            return false;
        for (int32_t r = 0; r <= repeat; ++r)
            flags[i++] = uint8_t(flag);
    }
    for (int32_t axis = 0; axis < 2; ++axis) {
        // Per axis, the short bit means a one-byte magnitude whose sign comes from the same bit;
        // without the short bit, the same bit means the coordinate is unchanged, and otherwise a
        // signed 16-bit delta follows. The deltas are summed into absolute coordinates.
        uint32_t short_bit = axis ? 4 : 2;
        uint32_t same_bit = axis ? 32 : 16;
        int32_t v = 0;
        for (int32_t i = 0; i < point_count; ++i) {
            uint32_t flag = flags[i];
            if (flag & short_bit) {
                int32_t d = int32_t(in.u8());
                v += (flag & same_bit) ? d : -d;
            } else if (!(flag & same_bit)) {
                v += in.s16();
            }
            if (axis)
                out.points[i].y = v;
            else
                out.points[i].x = v;
        }
    }
    for (int32_t i = 0; i < point_count; ++i)
        out.on_curve[i] = flags[i] & 1;
    // Reads past the table yield 0 along the way; this single test of ok rejects the glyph.
    return in.ok;
}

bool read_components(table_cursor& in, int32_t glyph_count, array<glyph_component>& out)
{
    uint32_t flags;
    do {
        glyph_component c{};
        flags = in.u16();
        c.flags = flags;
        c.glyph = int32_t(in.u16());
        // Word arguments are signed; byte arguments are signed only as x/y offsets and unsigned
        // otherwise, where they name points to match.
        if (flags & arg_1_and_2_are_words) {
            c.arg1 = in.s16();
            c.arg2 = in.s16();
        } else if (flags & args_are_xy_values) {
            c.arg1 = int8_t(uint8_t(in.u8()));
            c.arg2 = int8_t(uint8_t(in.u8()));
        } else {
            c.arg1 = int32_t(in.u8());
            c.arg2 = int32_t(in.u8());
        }
        // Scales are 2.14 fixed point, so 16384 is 1.0. b and c stay 0 from the zeroed component
        // unless a two-by-two is given.
        c.a = c.d = 1;
        if (flags & we_have_a_scale) {
            c.a = c.d = in.s16() / 16384.0;
        } else if (flags & we_have_an_x_and_y_scale) {
            c.a = in.s16() / 16384.0;
            c.d = in.s16() / 16384.0;
        } else if (flags & we_have_a_two_by_two) {
            c.a = in.s16() / 16384.0;
            c.b = in.s16() / 16384.0;
            c.c = in.s16() / 16384.0;
            c.d = in.s16() / 16384.0;
        }
        // A component past the glyph count would be read outside the outlines.
        if (!in.ok || c.glyph >= glyph_count)
            return false;
        out.push(c);
    } while (flags & more_components);
    return true;  // trailing instructions are not needed
}

bool build_composite(glyph_outline& out, const glyph_component* components, int32_t component_count,
                     const array<glyph_outline>& outlines, int64_t& budget)
{
    out.contours.clear();
    out.points.clear();
    out.on_curve.clear();
    out.part_count = 0;
    for (int32_t n = 0; n < component_count; ++n) {
        const glyph_component& c = components[n];
        // Component glyphs are below the glyph count (read_components checked this), and
        // read_outlines calls this only once each composite component is built.
        const glyph_outline& part = outlines[c.glyph];
        // use_my_metrics is taken even from a component that is left out below.
        if (c.flags & use_my_metrics) {
            out.advance = part.advance;
            out.left_side_bearing = part.left_side_bearing;
        }
        // Components placed by matching points are left out.
        if (!(c.flags & args_are_xy_values))
            continue;
        double dx = c.arg1, dy = c.arg2;
        // With scaled_component_offset the offset goes through the same matrix as the points;
        // otherwise it is added unscaled.
        if (c.flags & scaled_component_offset) {
            double x = dx;
            dx = c.a * x + c.c * dy;
            dy = c.b * x + c.d * dy;
        }
        int32_t added = part.points.count + part.contours.count;
        if (added > budget)
            return false;
        budget -= added;
        int32_t base = out.points.count;
        for (int32_t i = 0; i < part.points.count; ++i) {
            double x = part.points[i].x, y = part.points[i].y;
            // Each point maps to (a x + c y + dx, b x + d y + dy), rounded half away from zero.
            out.points.push(glyph_point{round_half_away(c.a * x + c.c * y + dx),
                                        round_half_away(c.b * x + c.d * y + dy)});
            out.on_curve.push(part.on_curve[i]);
        }
        for (int32_t k = 0; k < part.contours.count; ++k) {
            glyph_contour contour = part.contours[k];
            contour.first_point += base;
            // The first contour of each part is marked as a part start, and a nested composite's
            // own marks are kept. part_count therefore counts every simple part inside: a
            // composite of one simple glyph and one two-part composite gets 3.
            if (k == 0)
                contour.starts_part = 1;
            out.part_count += contour.starts_part;
            out.contours.push(contour);
        }
    }
    return true;
}

}  // namespace

// The name IDs whose text is kept; slot n of names_ holds ID kept_name_ids[n]. read_name drops any
// other ID, and name() returns empty text for it.
const int32_t font_face::kept_name_ids[font_face::name_count] = {0, 1, 2, 4, 5, 7, 8, 9, 10, 13};

font_face::font_face()
{
    reset();
}

font_face::~font_face() = default;

void font_face::new_serial()
{
    // Shared by all faces; a relaxed fetch_add still gives each call a distinct value, and adding
    // 1 makes the first serial 1.
    static std::atomic<uint64_t> last{0};
    serial_ = last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// load calls this first, so every load begins from an empty face; a load that fails later keeps
// whatever it had parsed by then.
void font_face::reset()
{
    new_serial();
    character_map_.clear();
    kerning_.clear();
    metrics_.clear();
    locations_.clear();
    outlines_.clear();
    glyph_count_ = 0;
    std::memset(&head_, 0, sizeof head_);
    std::memset(&hhea_, 0, sizeof hhea_);
    for (string& s : names_)
        s.clear();
}

bool font_face::load(stream& source)
{
    reset();
    array<uint8_t> file;
    // The whole file, up to max_file_size, is read into memory, and every table is then parsed
    // from this buffer.
    if (!stream::read_all(source, file, 0, max_file_size))
        return false;
    table_cursor in(file.data, file.count);
    in.skip(4);  // the sfnt version is not examined
    int32_t table_count = int32_t(in.u16());
    // Skips the three binary-search hints of the directory header; the records follow, 16 bytes
    // each.
    in.skip(6);
    array<table_record> records;
    for (int32_t i = 0; i < table_count && in.ok; ++i) {
        table_record r;
        r.tag = in.u32();
        in.u32();  // checksums are not verified
        r.offset = in.u32();
        r.length = in.u32();
        records.push(r);
    }
    if (!in.ok)
        return false;

    // The last record of a tag wins. A table used must lie inside the file.
    auto find = [&](uint32_t tag, table_cursor& table) {
        for (int32_t i = records.count - 1; i >= 0; --i) {
            if (records[i].tag != tag)
                continue;
            // Summed in 64 bits, so offset plus length cannot wrap. The lambda returns -1 for such
            // a table, 1 with `table` set, and 0 when the tag is absent.
            if (uint64_t(records[i].offset) + records[i].length > uint64_t(file.count))
                return -1;
            table = table_cursor(file.data + records[i].offset, int32_t(records[i].length));
            return 1;
        }
        return 0;
    };
    table_cursor t(nullptr, 0);

    // head comes first because its index_to_location_format selects the loca form; without head
    // the format stays 0 from reset, which is the short form.
    int found = find(make_tag("head"), t);
    if (found < 0)
        return false;
    if (found) {
        font_head& h = head_;
        h.version = t.u32();
        h.font_revision = t.u32();
        h.checksum_adjustment = t.u32();
        h.magic_number = t.u32();
        h.flags = uint16_t(t.u16());
        h.units_per_em = uint16_t(t.u16());
        t.bytes(h.created, 8);
        t.bytes(h.modified, 8);
        h.x_min = int16_t(t.s16());
        h.y_min = int16_t(t.s16());
        h.x_max = int16_t(t.s16());
        h.y_max = int16_t(t.s16());
        h.mac_style = uint16_t(t.u16());
        h.lowest_recommended_size = uint16_t(t.u16());
        h.font_direction_hint = int16_t(t.s16());
        h.index_to_location_format = int16_t(t.s16());
        h.glyph_data_format = int16_t(t.s16());
        if (!t.ok || h.magic_number != 0x5F0F3CF5)
            return false;
    }

    // maxp's glyph count sizes the hmtx, loca and outline arrays read later; without maxp it stays
    // 0.
    found = find(make_tag("maxp"), t);
    if (found < 0)
        return false;
    if (found) {
        t.skip(4);
        glyph_count_ = int32_t(t.u16());
        if (!t.ok)
            return false;
    }

    // hhea is required: a missing one is logged and fails, while one lying outside the file fails
    // without a log.
    found = find(make_tag("hhea"), t);
    if (found == 0)
        log_printf_level(0, "hhea chunk is missing");
    if (found <= 0)
        return false;
    font_hhea& hh = hhea_;
    hh.version = t.u32();
    hh.ascender = int16_t(t.s16());
    hh.descender = int16_t(t.s16());
    hh.line_gap = int16_t(t.s16());
    hh.advance_width_max = uint16_t(t.u16());
    hh.min_left_side_bearing = int16_t(t.s16());
    hh.min_right_side_bearing = int16_t(t.s16());
    hh.x_max_extent = int16_t(t.s16());
    hh.caret_slope_rise = int16_t(t.s16());
    hh.caret_slope_run = int16_t(t.s16());
    t.bytes(hh.caret_offset_and_reserved, 10);
    hh.metric_data_format = int16_t(t.s16());
    hh.horizontal_metric_count = uint16_t(t.u16());
    if (!t.ok)
        return false;

    // OS/2 is required but nothing of it is kept.
    if (find(make_tag("OS/2"), t) <= 0)
        return false;
    // After the version word, a table of non-zero version must hold 74 more bytes and a version 0
    // table 68; only the length is tested.
    if (!t.skip(t.u16() != 0 ? 74 : 68))
        return false;

    found = find(make_tag("hmtx"), t);
    if (found < 0)
        return false;
    if (found) {
        metrics_.resize_fill(glyph_count_, horizontal_metric{0, 0});
        // Pairs beyond the glyph count have no glyph to describe and are ignored.
        int32_t pairs = hhea_.horizontal_metric_count < glyph_count_ ? hhea_.horizontal_metric_count
                                                                     : glyph_count_;
        uint16_t advance = 0;
        // Glyphs past the last pair keep the last advance and read only a bearing: with 5 glyphs
        // and 3 pairs, glyphs 3 and 4 take glyph 2's advance. With no pairs, every advance is 0.
        for (int32_t i = 0; i < glyph_count_; ++i) {
            if (i < pairs)
                advance = uint16_t(t.u16());
            metrics_[i] = horizontal_metric{advance, int16_t(t.s16())};
        }
        if (!t.ok)
            return false;
    }

    found = find(make_tag("loca"), t);
    if (found < 0)
        return false;
    if (found) {
        locations_.resize(glyph_count_ + 1);
        bool short_form = head_.index_to_location_format == 0;
        for (int32_t i = 0; i <= glyph_count_; ++i)
            locations_[i] = short_form ? t.u16() * 2 : t.u32();
        if (!t.ok)
            return false;
    }

    // glyf has to follow hmtx and loca, whose metrics and locations it uses.
    if ((found = find(make_tag("cmap"), t)) < 0 || (found && !read_cmap(t.data, t.length)))
        return false;
    if ((found = find(make_tag("kern"), t)) < 0 || (found && !read_kern(t.data, t.length)))
        return false;
    if ((found = find(make_tag("glyf"), t)) < 0 || (found && !read_glyf(t.data, t.length)))
        return false;
    if (!found)
        read_outlines(nullptr, 0);  // glyphs without outlines, still measured by their advances
    if ((found = find(make_tag("name"), t)) < 0 || (found && !read_name(t.data, t.length)))
        return false;
    return true;
}

bool font_face::read_cmap(const uint8_t* table, int32_t length)
{
    character_map_.clear();
    table_cursor in(table, length);
    // Only version 0 of the table is accepted.
    if (in.u16() != 0)
        return false;
    int32_t record_count = int32_t(in.u16());
    int64_t offset = -1;
    for (int32_t i = 0; i < record_count; ++i) {
        uint32_t platform = in.u16();
        uint32_t encoding = in.u16();
        uint32_t at = in.u32();
        if (!in.ok)
            return false;
        // The first record for platform 3, encoding 1 is used; a table without one leaves the map
        // empty and still succeeds.
        if (platform == 3 && encoding == 1) {
            offset = at;
            break;
        }
    }
    if (offset < 0)
        return true;
    // The subtable offset counts from the start of the cmap table.
    if (!in.seek(offset))
        return false;
    uint32_t format = in.u16();
    in.u16();  // length
    in.u16();  // language
    if (!in.ok)
        return false;

    if (format == 0) {
        for (int32_t code = 0; code < 256; ++code)
            character_map_.value_of(code) = int32_t(in.u8());
        return in.ok;
    }
    if (format == 6) {
        int32_t first = int32_t(in.u16());
        int32_t entries = int32_t(in.u16());
        // Format 6 maps the codes first through first + entries - 1.
        for (int32_t k = 0; k < entries && in.ok; ++k)
            character_map_.value_of(first + k) = int32_t(in.u16());
        return in.ok;
    }
    if (format != 4)
        return false;

    // The stored segment count is doubled, hence the halving; the 6 bytes skipped are the search
    // hints.
    int32_t segments = int32_t(in.u16()) / 2;
    in.skip(6);
    if (!in.ok)
        return false;
    if (segments == 0)
        return true;
    int64_t ends = in.position;
    // The end codes are followed by a 2-byte pad, then the start codes, deltas and range offsets,
    // each an array of one u16 per segment.
    int64_t starts = ends + 2 * segments + 2;
    int64_t deltas = starts + 2 * segments;
    int64_t range_offsets = deltas + 2 * segments;
    // Segments are meant to be disjoint; overlapping ones could make a small table
    // enter billions of codes, so the codes entered are bounded.
    int64_t codes_left = int64_t(16) << 16;
    for (int32_t k = 0; k < segments; ++k) {
        in.seek(ends + 2 * k);
        int32_t end = int32_t(in.u16());
        in.seek(starts + 2 * k);
        int32_t start = int32_t(in.u16());
        in.seek(deltas + 2 * k);
        int32_t delta = int32_t(in.u16());
        int64_t range_at = range_offsets + 2 * k;
        in.seek(range_at);
        int32_t range_offset = int32_t(in.u16());
        if (!in.ok || (range_offset & 1))
            return false;
        // A segment whose end is below its start enters no codes and is not charged; 16 << 16
        // allows 1,048,576 codes in all.
        if (end >= start && (codes_left -= end - start + 1) < 0)
            return false;
        for (int32_t c = start; c <= end; ++c) {
            int32_t glyph;
            if (range_offset == 0) {
                // The delta adds modulo 65536: code 0x41 with delta 0xFFE3 gives (65 + 65507) &
                // 0xFFFF = 36.
                glyph = (c + delta) & 0xFFFF;
            } else {
                // The glyph index array follows the range offsets, so the entry lies
                // range offset bytes past this segment's own range offset; it must be
                // inside the table.
                if (!in.seek(range_at + range_offset + 2 * int64_t(c - start)))
                    return false;
                glyph = int32_t(in.u16());
                if (!in.ok)
                    return false;
                // Glyph 0 from the index array stays 0; only non-zero entries get the delta.
                if (glyph != 0)
                    glyph = (glyph + delta) & 0xFFFF;
            }
            character_map_.value_of(c) = glyph;
        }
    }
    return true;
}

bool font_face::read_kern(const uint8_t* table, int32_t length)
{
    kerning_.clear();
    table_cursor in(table, length);
    // Only a version 0 table header is accepted.
    if (in.u16() != 0 || !in.ok)
        return false;
    int32_t subtables = int32_t(in.u16());
    if (!in.ok)
        return false;
    int64_t start = in.position;
    for (int32_t s = 0; s < subtables; ++s) {
        if (!in.seek(start))
            return false;
        uint32_t version = in.u16();
        uint32_t sub_length = in.u16();
        uint32_t coverage = in.u16();
        if (!in.ok)
            return false;
        // Only format 0 subtables (the high byte of coverage) that are horizontal (bit value 1)
        // and not cross-stream (bit value 4) are read; the others are stepped over by their
        // length.
        if (version == 0 && (coverage >> 8) == 0 && (coverage & 1) && !(coverage & 4)) {
            int32_t pairs = int32_t(in.u16());
            in.skip(6);
            for (int32_t p = 0; p < pairs; ++p) {
                uint32_t left = in.u16();
                uint32_t right = in.u16();
                int32_t value = in.s16();
                if (!in.ok)
                    return false;
                if (value != 0)
                    kerning_.value_of(int32_t(left | right << 16)) = value;
            }
            if (!in.ok)
                return false;
        }
        // Subtables are found by their declared lengths, not by how much was read.
        start += sub_length;
    }
    return true;
}

bool font_face::read_glyf(const uint8_t* table, int32_t length)
{
    if (glyph_count_ == 0)
        return true;
    // glyf without a full loca cannot be located, and the load fails.
    if (locations_.count != glyph_count_ + 1)
        return false;
    return read_outlines(table, length);
}

bool font_face::read_outlines(const uint8_t* glyf, int32_t glyf_length)
{
    new_serial();
    outlines_.clear();
    outlines_.resize(glyph_count_);
    array<glyph_component> components;
    // Per glyph: first component and component count; count 0 for all but composites.
    array<int32_t> first_component, component_count;
    first_component.resize_fill(glyph_count_, 0);
    component_count.resize_fill(glyph_count_, 0);
    // One budget of points plus contours covers every simple glyph and every point copied into
    // composites.
    int64_t budget = max_face_points;

    for (int32_t g = 0; g < glyph_count_; ++g) {
        glyph_outline& out = outlines_[g];
        // Advance and bearing are set for every glyph that has metrics, so glyphs without outline
        // data are still measured.
        if (g < metrics_.count) {
            out.advance = metrics_[g].advance;
            out.left_side_bearing = metrics_[g].left_side_bearing;
        }
        // Equal locations mean an empty glyph; with no glyf data, every glyph is empty.
        if (!glyf || locations_[g] == locations_[g + 1])
            continue;
        table_cursor in(glyf, glyf_length);
        if (!in.seek(locations_[g]))
            return false;
        // A positive count is a simple glyph and a negative count a composite; a count of 0 reads
        // nothing more.
        int32_t contour_count = in.s16();
        in.skip(8);  // the bounding box is not kept
        if (!in.ok)
            return false;
        if (contour_count > 0) {
            if (!read_simple_glyph(in, contour_count, out, budget))
                return false;
        } else if (contour_count < 0) {
            // The components of all composites go into one array; each composite records where its
            // run starts and how long it is.
            first_component[g] = components.count;
            if (!read_components(in, glyph_count_, components))
                return false;
            component_count[g] = components.count - first_component[g];
        }
    }

    // Composites are built once all their components are; nesting deeper than 256
    // levels, or a cycle, fails.
    array<uint8_t> built;
    built.resize_fill(glyph_count_, 0);
    for (int32_t round = 0; round < 256; ++round) {
        bool waiting = false;
        bool built_any = false;
        for (int32_t g = 0; g < glyph_count_; ++g) {
            if (component_count[g] == 0 || built[g])
                continue;
            const glyph_component* parts = components.data + first_component[g];
            bool ready = true;
            // A composite is ready once each component is simple, empty or already built. If A
            // uses B and B uses a simple glyph, A is built in the same round as B when A comes
            // after B in glyph order, and otherwise in the next round.
            for (int32_t n = 0; n < component_count[g] && ready; ++n) {
                int32_t c = parts[n].glyph;
                ready = component_count[c] == 0 || built[c];
            }
            if (!ready) {
                waiting = true;
                continue;
            }
            // parts points into components, which no longer grows at this stage, so the pointer
            // stays valid.
            if (!build_composite(outlines_[g], parts, component_count[g], outlines_, budget))
                return false;
            built[g] = 1;
            built_any = true;
        }
        if (!waiting)
            return true;
        if (!built_any)
            return false;  // a cycle: no later round can do better
    }
    return false;
}

bool font_face::read_name(const uint8_t* table, int32_t length)
{
    table_cursor in(table, length);
    in.u16();  // format
    int32_t count = int32_t(in.u16());
    // The offset of the string storage from the start of the table; each record's own offset is
    // added to it.
    int64_t strings = in.u16();
    for (int32_t i = 0; i < count; ++i) {
        uint32_t platform = in.u16();
        uint32_t encoding = in.u16();
        in.u16();  // language
        uint32_t name_id = in.u16();
        int32_t text_length = int32_t(in.u16());
        int64_t offset = in.u16();
        if (!in.ok)
            return false;
        // Only platform 3, encoding 1 records with non-empty, even-length text are kept, read as
        // big-endian 16-bit units.
        if (platform != 3 || encoding != 1 || text_length == 0 || (text_length & 1))
            continue;
        int32_t slot = -1;
        for (int32_t n = 0; n < name_count; ++n) {
            if (kept_name_ids[n] == int32_t(name_id))
                slot = n;
        }
        if (slot < 0)
            continue;
        table_cursor text(table, length);
        // Text outside the table fails the whole read, not just this record.
        if (!text.seek(strings + offset) || !text.has(text_length))
            return false;
        string_builder b;
        for (int32_t u = 0; u < text_length / 2; ++u)
            b.append_char(int32_t(text.u16()));
        // A later record with the same ID replaces an earlier one.
        names_[slot] = string::from_text_ref(b.view());
    }
    return true;
}

int32_t font_face::glyph_index(int32_t code_point) const
{
    // Returns -1 for a code point the map lacks.
    int32_t i = character_map_.find(code_point);
    return i >= 0 ? character_map_[i].value : -1;
}

const glyph_outline* font_face::glyph(int32_t index) const
{
    // Both bounds are tested because a load that failed before the outlines were read can leave
    // glyph_count_ above outlines_.count.
    if (index < 0 || index >= glyph_count_ || index >= outlines_.count)
        return nullptr;
    return &outlines_.data[index];
}

int32_t font_face::kerning(int32_t left_code_point, int32_t right_code_point) const
{
    int32_t left = glyph_index(left_code_point);
    int32_t right = glyph_index(right_code_point);
    // Map entries are not checked against the glyph count, so glyphs out of range get no kerning.
    if (left < 0 || right < 0 || left >= glyph_count_ || right >= glyph_count_)
        return 0;
    int32_t i = kerning_.find(int32_t(uint32_t(left) | uint32_t(right) << 16));
    return i >= 0 ? kerning_[i].value : 0;
}

int32_t font_face::text_height() const
{
    // abs counts the descender's depth whichever sign the font stores.
    return hhea_.ascender + std::abs(int32_t(hhea_.descender));
}

int32_t font_face::line_height() const
{
    return text_height() + hhea_.line_gap;
}

const string& font_face::name(int32_t name_id) const
{
    static const string empty;
    for (int32_t n = 0; n < name_count; ++n) {
        if (kept_name_ids[n] == name_id)
            return names_[n];
    }
    return empty;
}

void font_face::measure_text(text_extent& out, text_ref text, const glyph_run_options& options,
                             int32_t& previous) const
{
    double width = 0;
    // Font units times scale give output units; the width sums kerning plus advance for each
    // character.
    double scale = options.size_x * em_scale();
    for (utf8_iterator it = utf8_iterator::begin(text.text, text.length); !it.at_end(); it.advance()) {
        int32_t c = it.code_point;
        int32_t g = glyph_index(c);
        // An unmapped character is measured as '?'; if '?' is unmapped too, the character adds
        // nothing and does not become `previous`.
        if (g < 0)
            g = glyph_index('?');
        const glyph_outline* outline = glyph(g);
        if (!outline)
            continue;
        // Kerning is looked up with the code points as written, not with '?', and `previous`
        // carries the last one to the next call.
        int32_t k = kerning(previous, c);
        previous = c;
        width += (k + outline->advance) * scale;
    }
    out.width = width;
    // The height is the requested size, not measured from the glyphs.
    out.height = options.size_y;
}

double measure_text_width(double size, const font_face& face, text_ref text, double scale,
                          const glyph_run_options& options)
{
    glyph_run_options o = options;
    int32_t line = face.line_height();
    // Scaled so that `size` is the line height: units_per_em 2048, line height 2400, size 12 and
    // scale 1 give 10.24. A line height of 0 gives size 0.
    o.size_x = o.size_y = line ? face.units_per_em() * size / line * scale : 0.0;
    text_extent e;
    // Starting from previous_character lets kerning against the text before this one count.
    int32_t previous = o.previous_character;
    face.measure_text(e, text, o, previous);
    return e.width;
}

void fit_text_in_rect(text_origin& out, double height_factor, const font_face& face, text_ref text,
                      const rect& box, glyph_run_options& options, float alignment, float max_shrink)
{
    double box_width = double(box.x1) - box.x0;
    double box_height = double(box.y1) - box.y0;
    int32_t line = face.line_height();
    // The same scaling as measure_text_width, with the box height times height_factor as the line
    // height.
    double em = line ? face.units_per_em() * height_factor / line * box_height : 0.0;
    options.size_x = options.size_y = em;
    text_extent e;
    int32_t previous = options.previous_character;
    face.measure_text(e, text, options, previous);
    // Text that is too wide is narrowed only horizontally, by at most max_shrink: a width of 150
    // in a 100-wide box with max_shrink 2 divides size_x by 1.5. A box of zero or negative width
    // takes the full max_shrink.
    if (max_shrink > 1 && e.width > box_width) {
        double narrow = box_width > 0 ? e.width / box_width : double(max_shrink);
        options.size_x /= narrow < max_shrink ? narrow : double(max_shrink);
        previous = options.previous_character;
        face.measure_text(e, text, options, previous);
    }
    options.baseline_from_line_bottom = 0;
    // alignment 0 places the text at x0, 1 flush with x1, and 0.5 centred.
    out.x = box.x0 + alignment * (box_width - e.width);
    double units = options.size_y * face.em_scale();
    double descent = std::abs(face.descent());
    // The ascent-plus-descent band is centred in the box, and out.y lies one descent past its edge
    // nearer y0: with box y0 0, height 40, and ascent 24 and descent 8 after scaling, 20 - 16 + 8
    // gives 12.
    out.y = box.y0 + box_height / 2 - (face.ascent() + descent) * units / 2 + descent * units;
}

}  // namespace tessel
