// font_face: a TrueType face (quadratic glyf outlines) read from a file: character map,
// horizontal metrics, kerning pairs, glyph outlines and naming strings, plus measuring
// and fitting of text. There is no hinting: outlines are scaled as they are.
//
// Font files are outside input. The whole file is read into memory and every table is
// read through a cursor bounded by that table, so no offset, count or glyph index taken
// from the file can reach past a table or an array; faces whose outlines would exceed
// max_face_points are refused, which bounds the memory a small file can claim.
#pragma once

#include "framework/core/hash_map.h"
#include "framework/core/ref_counted.h"
#include "framework/core/string.h"
#include "framework/core/text_ref.h"

namespace tessel {

class stream;
struct glyph_run_options;
struct rect;

struct glyph_contour {
    int32_t first_point = 0;
    int32_t point_count = 0;
    uint8_t starts_part = 0;  // 1: the contour begins a new part of a composite glyph
};

struct glyph_point {
    int32_t x;  // font units, y up
    int32_t y;
};

struct glyph_outline {
    array<glyph_contour> contours;
    array<glyph_point> points;
    array<uint8_t> on_curve;  // per point: 1 on the curve, 0 a quadratic control point
    int32_t advance = 0;      // font units
    int32_t left_side_bearing = 0;
    // 1 for a simple or empty outline; for a composite the contours that start a part.
    int32_t part_count = 1;
};

struct font_head {
    uint32_t version, font_revision, checksum_adjustment, magic_number;
    uint16_t flags, units_per_em;
    uint8_t created[8], modified[8];  // as stored
    int16_t x_min, y_min, x_max, y_max;
    uint16_t mac_style, lowest_recommended_size;
    int16_t font_direction_hint, index_to_location_format, glyph_data_format;
};

struct font_hhea {
    uint32_t version;
    int16_t ascender, descender, line_gap;
    uint16_t advance_width_max;
    int16_t min_left_side_bearing, min_right_side_bearing, x_max_extent;
    int16_t caret_slope_rise, caret_slope_run;
    uint8_t caret_offset_and_reserved[10];  // as stored
    int16_t metric_data_format;
    uint16_t horizontal_metric_count;
};

struct horizontal_metric {
    uint16_t advance;
    int16_t left_side_bearing;
};

struct text_extent {
    double width = 0;
    double height = 0;
};

struct text_origin {
    double x = 0;
    double y = 0;
};

class font_face : public ref_counted {
public:
    // Outline points (and contours) of all glyphs together; a face needing more is
    // refused. Large real faces hold well under a tenth of it.
    static constexpr int32_t max_face_points = 1 << 23;
    // Font files larger than this are refused.
    static constexpr int32_t max_file_size = 100 << 20;
    // Name ids kept, in the order of the names.
    static constexpr int32_t name_count = 10;
    static const int32_t kept_name_ids[name_count];

    font_face();
    ~font_face() override;

    void reset();
    // Reads the face from a seekable stream; false (the face partly filled) on any
    // failure. A missing hhea table is logged.
    bool load(stream& source);

    // Read one table held in memory; false when it is malformed.
    bool read_cmap(const uint8_t* table, int32_t length);
    bool read_kern(const uint8_t* table, int32_t length);
    bool read_glyf(const uint8_t* table, int32_t length);
    bool read_name(const uint8_t* table, int32_t length);

    // The glyph of a character, -1 when the character map lacks it (a mapped index may
    // still be past the glyph count; glyph() then gives null).
    int32_t glyph_index(int32_t code_point) const;
    // Null unless 0 <= index < glyph count.
    const glyph_outline* glyph(int32_t index) const;
    // Kerning of the pair of characters in font units; 0 when either has no glyph in
    // range or the pair has no entry.
    int32_t kerning(int32_t left_code_point, int32_t right_code_point) const;

    // Changes whenever the outlines are rebuilt, and differs between faces: what is kept
    // of a glyph under this number stays valid for as long as the number does.
    uint64_t serial() const { return serial_; }

    int32_t units_per_em() const { return head_.units_per_em; }
    // 1 / units per em; 0 for a face without a usable head.
    double em_scale() const { return head_.units_per_em ? 1.0 / head_.units_per_em : 0.0; }
    int32_t ascent() const { return hhea_.ascender; }
    int32_t descent() const { return hhea_.descender; }
    int32_t line_gap() const { return hhea_.line_gap; }
    int32_t text_height() const;
    int32_t line_height() const;
    int32_t glyph_count() const { return glyph_count_; }
    const font_head& head() const { return head_; }
    const font_hhea& hhea() const { return hhea_; }
    const array<horizontal_metric>& metrics() const { return metrics_; }
    int32_t kerning_pair_count() const { return kerning_.count(); }
    int32_t mapped_character_count() const { return character_map_.count(); }
    // One of the kept names (0 rights, 1 family, 2 subfamily, 4 full name, 5 version,
    // 7 trademark, 8 manufacturer, 9 designer, 10 description, 13 licence); empty for
    // any other id.
    const string& name(int32_t name_id) const;

    // Width of the text at the options' size x (pixels per em) and the options' size y
    // as height. `previous` is the character before the text, for kerning, and receives
    // the text's last measured character. Characters the face lacks measure as '?', and
    // are skipped when '?' is missing too.
    void measure_text(text_extent& out, text_ref text, const glyph_run_options& options,
                      int32_t& previous) const;

private:
    bool read_outlines(const uint8_t* glyf, int32_t glyf_length);

    void new_serial();

    uint64_t serial_ = 0;
    hash_map<int32_t, int32_t> character_map_;
    hash_map<int32_t, int32_t> kerning_;  // left glyph | right glyph << 16 -> font units
    font_head head_;
    font_hhea hhea_;
    int32_t glyph_count_ = 0;
    array<horizontal_metric> metrics_;
    array<uint32_t> locations_;  // glyph count + 1 offsets into glyf
    array<glyph_outline> outlines_;
    string names_[name_count];
};

// Width of the text when one line of it (the face's line height) is size x scale pixels
// tall.
double measure_text_width(double size, const font_face& face, text_ref text, double scale,
                          const glyph_run_options& options);

// Sizes the text so that a line is height_factor times the rectangle's height, narrows
// it (by at most max_shrink) when it is too wide, and gives the baseline origin that
// places it at `alignment` (0 left, 0.5 centred, 1 right) and centres its ascender to
// descender box vertically (y up). The options receive the sizes and lose the
// baseline-from-line-bottom flag, ready for drawing.
void fit_text_in_rect(text_origin& out, double height_factor, const font_face& face, text_ref text,
                      const rect& box, glyph_run_options& options, float alignment,
                      float max_shrink);

}  // namespace tessel
