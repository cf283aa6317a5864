// The SVG reader: two passes over the text of a file with the SVG dialect of the
// lexer. Pass 0 reads the definitions (clip-path entries, gradients, stops) and checks
// the tag structure, so that references may come before what they name; pass 1 reads
// the drawing (style sheets, svg and g elements, shapes, clip-path contents).
//
// Understood: svg, g, defs, clipPath, path, line, rect, circle, ellipse, polyline,
// polygon, linearGradient, radialGradient, stop, style; presentation attributes, the
// style attribute, class and id style sheets, transforms. Everything else (text, use,
// symbol, image, markers, patterns, filters, masks, entities, CSS beyond bare class
// and id rules) is passed over; the children of unknown elements are still read.
#include "framework/core/logger.h"
#include "framework/core/memory_stream.h"
#include "framework/graphics/svg_document.h"
#include "framework/graphics/svg_paint_read.h"
#include "framework/graphics/svg_path.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace tessel {

namespace {

// Attribute values may be in double or single quotes.
bool is_string(int32_t kind) { return kind == lex_string || kind == lex_string_single; }

bool same(const string& s, const char* text) { return std::strcmp(s.c_str(), text) == 0; }

// The merge of a group style or a style rule into a group style or a shape's values.
// "display: none", once set, stays.
void merge_style(svg_style& target, const svg_style& source)
{
    // Display none is recorded as has_display with display 0; once the target has that, no source
    // display replaces it.
    if (source.has_display && !(target.has_display && target.display == 0)) {
        target.display = source.display;
        target.has_display = 1;
    }
    if (source.has_fill)
        target.fill = source.fill, target.has_fill = 1;
    if (source.has_stroke)
        target.stroke = source.stroke, target.has_stroke = 1;
    if (source.has_stroke_width)
        target.stroke_width = source.stroke_width, target.has_stroke_width = 1;
    if (source.has_opacity)
        target.opacity = source.opacity, target.has_opacity = 1;
    if (source.has_fill_rule)
        target.fill_rule = source.fill_rule, target.has_fill_rule = 1;
    // A source clip of -1, as from clip-path="none", leaves the target's clip in place.
    if (source.clip >= 0)
        target.clip = source.clip;
}

// The values of a shape under construction, in the form styles merge into: the shape
// defaults with nothing marked present.
svg_style shape_defaults()
{
    // Only fill differs from a plain svg_style: an opaque black colour paint, with has_fill left
    // unset.
    svg_style s;
    s.fill = {0xFF000000u, svg_paint_colour};
    return s;
}

// Holds the state of one parse across both passes. tags is the stack of open element names,
// defs_depth and clip_depth count the open defs and clipPath elements, and attributes holds the
// current tag's attributes until the next tag is read. name is held by reference and must outlive
// the reader.
struct svg_reader {
    svg_document& doc;
    const string& name;
    lexer lx{7};
    int32_t pass = 0;
    array<string> tags;
    int32_t defs_depth = 0;
    int32_t clip_depth = 0;
    svg_attributes attributes;

    svg_reader(svg_document& d, const string& n) : doc(d), name(n) {}

    bool run_pass(int32_t number);
    bool read_tag();
    bool read_attributes();
    bool close_element(const string& tag, const lexer_token& at);
    bool handle(const string& tag);

    bool read_svg_element();
    bool read_group();
    bool read_shape(int32_t basic_kind);
    bool read_basic_geometry(int32_t kind, array<svg_point>& points, array<double>& scalars);
    bool read_presentation(const string& attribute, const string& value, svg_style& target);
    bool read_style_attribute(const string& value, svg_style& target, bool shape_kind);
    bool read_paint_value(lexer& l, svg_paint& paint);
    bool read_stroke_width(lexer& l, double& out);
    bool read_clip_reference(const string& value, int32_t& out);
    bool read_style_sheet();
    void store_rule(const array<string>& selectors, const svg_style& rule);
    // The whole attribute value is the key, so class="a b" looks up the single selector "a b" and
    // matches neither rule a nor rule b.
    void apply_rule(const string& key, svg_style& target)
    {
        if (const svg_style* rule = doc.style_rules.lookup(key))
            merge_style(target, *rule);
    }
    // group_stack holds indices into group_styles; the result is null when no g or svg element is
    // open, as in pass 0.
    const svg_style* innermost_group() const
    {
        return doc.group_stack.is_empty() ? nullptr : &doc.group_styles[doc.group_stack[doc.group_stack.count - 1]];
    }
};

bool svg_reader::run_pass(int32_t number)
{
    // Each pass rewinds the lexer and forgets the open tags, but the document keeps what pass 0
    // stored. This lets pass 1 resolve clip paths and gradients named later in the text.
    pass = number;
    tags.clear();
    defs_depth = clip_depth = 0;
    if (!lx.rewind())
        return false;
    lexer_token t;
    for (;;) {
        int32_t kind = lx.peek(t);
        if (kind == lex_end) {
            // Only pass 0 warns, so the same unclosed tags are not reported twice.
            if (pass == 0 && !tags.is_empty())
                log_printf_level(4, "unclosed svg tags at the end of svg file");
            return true;
        }
        if (kind == lex_error) {
            // The error token is skipped and one raw byte is dropped as well, so the loop moves
            // past the byte the lexer could not read.
            lx.skip();
            lx.stream()->read_byte();
            continue;
        }
        if (kind == lex_less) {
            lx.skip();
            if (!read_tag())
                return false;
            continue;
        }
        // Text inside an open style element is read as a style sheet in pass 1 only; pass 0 skips
        // it token by token.
        if (pass == 1 && !tags.is_empty() && same(tags[tags.count - 1], "style")) {
            if (!read_style_sheet())
                return false;
            continue;
        }
        // Any other text content is passed over.
        lx.skip();
    }
}

// A name: an identifier with any ":"-joined parts.
static bool read_name(lexer& lx, lexer_token& t, string& out)
{
    // For example "xlink:href" is read as three tokens and rebuilt as one name.
    if (lx.next(t) != lex_identifier) {
        svg_log_at(5, t, "expected identifier");
        return false;
    }
    out = string::from_chars(t.text(), t.length);
    while (lx.accept(lex_colon)) {
        if (lx.next(t) != lex_identifier) {
            svg_log_at(5, t, "expected identifier");
            return false;
        }
        out = string::format("%s:%s", out.c_str(), t.text());
    }
    return true;
}

bool svg_reader::read_tag()
{
    lexer_token t;
    // "</" closes an element, "<!" opens and closes one at once, and "<?" opens an element that
    // the "?" before ">" closes.
    bool closing = lx.accept(lex_slash);
    bool bang = false;
    if (!closing) {
        int32_t kind = lx.peek(t);
        if (kind == lex_not || kind == lex_question) {
            bang = kind == lex_not;
            lx.skip();
        }
    }
    lexer_token at;
    // The name token is kept to place close-tag errors.
    lx.peek(at);
    string tag;
    if (!read_name(lx, t, tag))
        return false;

    if (closing) {
        if (!close_element(tag, at))
            return false;
    } else {
        // Depths are counted on opening in both passes, so handle can tell when it is inside defs
        // or clipPath.
        if (same(tag, "defs"))
            ++defs_depth;
        else if (same(tag, "clipPath"))
            ++clip_depth;
        tags.push(tag);
        // A "<!" declaration never stays open, so it cannot unbalance the tag stack; handle is not
        // called for it.
        if (bang && !close_element(tag, at))
            return false;
    }
    if (!read_attributes())
        return false;

    if (!closing && !bang) {
        int32_t shapes_before = doc.shapes.count;
        if (!handle(tag))
            return false;
        // In pass 1, a shape read inside a clipPath replaces the entry pass 0 stored under the
        // current clip id and leaves the drawing, so the last shape in a clipPath wins. Without a
        // matching id, the shape stays in the drawing.
        if (pass == 1 && clip_depth > 0 && doc.shapes.count > shapes_before) {
            if (const int32_t* clip = doc.clip_index.lookup(doc.current_clip_id)) {
                doc.clip_paths[*clip] = doc.shapes[doc.shapes.count - 1];
                doc.shapes.pop();
            }
        }
        // "/>" or "?>" closes the element right after handle, so a self-closing g pushes and pops
        // its group at once.
        if (lx.peek(t) == lex_slash || t.kind == lex_question) {
            lx.skip();
            if (!close_element(tag, at))
                return false;
        }
    }
    if (lx.next(t) != lex_greater) {
        svg_log_at(5, t, "expected '>' to close tag");
        return false;
    }
    return true;
}

bool svg_reader::read_attributes()
{
    // Stops before '/', '?' or '>' without consuming them; read_tag checks those next.
    attributes.clear();
    lexer_token t;
    for (;;) {
        int32_t kind = lx.peek(t);
        if (kind == lex_slash || kind == lex_question || kind == lex_greater)
            return true;
        // Strings, colons, brackets, '+' and skipped tokens, as found in declarations, are passed
        // over.
        if (is_string(kind) || kind == lex_colon || kind == lex_bracket_open || kind == lex_bracket_close ||
            kind == lex_plus || kind == lex_skipped) {
            lx.skip();
            continue;
        }
        if (kind != lex_identifier) {
            svg_log_at(5, t, "unexpected token");
            return false;
        }
        string attribute;
        if (!read_name(lx, t, attribute))
            return false;
        // A bare name without "=" is dropped.
        if (!lx.accept(lex_assign))
            continue;
        if (!is_string(lx.next(t))) {
            svg_log_at(5, t, "expected attribute value (string)");
            return false;
        }
        attributes.set(attribute, string::from_chars(t.text(), t.length));
    }
}

bool svg_reader::close_element(const string& tag, const lexer_token& at)
{
    // In both passes, a close tag must match the innermost open tag; a mismatch fails the parse.
    if (tags.is_empty() || !tags[tags.count - 1].equals(tag)) {
        svg_log_at(5, at, "invalid close tag: %s", tag.c_str());
        return false;
    }
    if (same(tag, "defs"))
        --defs_depth;
    else if (same(tag, "clipPath"))
        --clip_depth;
    else if (pass == 1 && (same(tag, "g") || same(tag, "svg")) && !doc.group_stack.is_empty()) {
        doc.current_matrix = innermost_group()->saved_matrix;
        doc.group_stack.pop();
    }
    tags.pop();
    return true;
}

bool svg_reader::handle(const string& tag)
{
    // Pass 0 registers clip paths and gradients so that pass 1 may refer to them wherever they
    // appear.
    if (pass == 0) {
        if (same(tag, "clipPath")) {
            // The clipPath element's own attributes become a shape, moved out of the drawing into
            // clip_paths; pass 1 replaces it with the shape found inside. The index is stored even
            // without an id, but only an id makes it reachable.
            if (!read_shape(0))
                return false;
            svg_shape shape = doc.shapes[doc.shapes.count - 1];
            doc.shapes.pop();
            int32_t index = doc.clip_paths.push(shape);
            if (const string* id = attributes.find("id"))
                doc.clip_index.value_of(*id) = index;
            return true;
        }
        if (same(tag, "linearGradient"))
            return svg_read_linear_gradient(doc, attributes);
        if (same(tag, "radialGradient"))
            return svg_read_radial_gradient(doc, attributes);
        if (same(tag, "stop"))
            return svg_read_stop(doc, attributes);
        return true;
    }
    if (same(tag, "svg"))
        return read_svg_element() && read_group();
    if (same(tag, "g"))
        return read_group();
    if (same(tag, "clipPath")) {
        const string* id = attributes.find("id");
        // Remembered so read_tag can file the shapes inside under this clip path; no id gives an
        // empty string.
        doc.current_clip_id = id ? *id : string();
        return true;
    }
    // Shapes directly in defs are not drawn; shapes inside a clipPath within defs are still read,
    // to be moved into the clip path.
    if (defs_depth > 0 && clip_depth == 0)
        return true;
    // path reads its commands from "d" (kind 0); read_basic_geometry turns line into path data.
    static const struct {
        const char* tag;
        int32_t kind;
    } shapes[] = {{"path", 0},         {"line", svg_line},         {"rect", svg_rect},
                  {"circle", svg_circle}, {"ellipse", svg_ellipse}, {"polyline", svg_polyline},
                  {"polygon", svg_polygon}};
    for (const auto& s : shapes) {
        if (same(tag, s.tag))
            return read_shape(s.kind);
    }
    return true;
}

// The width or height of an svg element: a number with an optional "%" or unit.
static bool read_size(const string& value, double extent, bool have_extent, double& out)
{
    svg_value_lexer v(value, 7);
    double number;
    if (!svg_read_number(v.lx, number))
        return false;
    lexer_token t;
    int32_t kind = v.lx.peek(t);
    if (kind == lex_percent) {
        if (have_extent)
            out = extent * number / 100;
    } else if (kind == lex_identifier) {
        out = same(string::from_chars(t.text(), t.length), "px")   ? number
              : same(string::from_chars(t.text(), t.length), "pt") ? number * 96 / 72
                                                                    : 0;
    } else {
        out = number;
    }
    return true;
}

bool svg_reader::read_svg_element()
{
    // Sizes are read before this element's viewBox, so a percentage refers to any box known before
    // it.
    bool have_box = !doc.view_box_empty();
    if (const string* v = attributes.find("width")) {
        if (!read_size(*v, doc.view_box[2] - doc.view_box[0], have_box, doc.width))
            return false;
    }
    if (const string* v = attributes.find("height")) {
        if (!read_size(*v, doc.view_box[3] - doc.view_box[1], have_box, doc.height))
            return false;
    }
    if (const string* v = attributes.find("viewBox")) {
        svg_value_lexer value(*v, 7);
        double x, y, w, h;
        if (!svg_read_number(value.lx, x) || !svg_read_number(value.lx, y) || !svg_read_number(value.lx, w) ||
            !svg_read_number(value.lx, h))
            return false;
        // A box whose far corner overflows is treated as empty, like a negative size.
        if (w < 0 || h < 0 || !std::isfinite(x + w) || !std::isfinite(y + h)) {
            doc.view_box[0] = doc.view_box[1] = INFINITY;
            doc.view_box[2] = doc.view_box[3] = -INFINITY;
        } else {
            // The viewBox size replaces any width and height read above: width="200" with
            // viewBox="0 0 100 50" leaves width 100.
            doc.view_box[0] = x, doc.view_box[1] = y, doc.view_box[2] = x + w, doc.view_box[3] = y + h;
            doc.width = w;
            doc.height = h;
        }
    }
    // With no usable box, the box spans the origin to width and height: width 100 and height 50
    // give (0, 0, 100, 50).
    if (doc.view_box_empty()) {
        doc.view_box[0] = doc.view_box[1] = 0;
        doc.view_box[2] = doc.width;
        doc.view_box[3] = doc.height;
    }
    return true;
}

bool svg_reader::read_group()
{
    // The group starts from its parent's merged style, then takes its class rule, clip, transform,
    // presentation attributes and style attribute in that order, each later one overriding the
    // earlier. Only the class rule is looked up; an id rule does not apply to groups.
    svg_style style;
    // The matrix in force before this group, restored when it closes.
    style.saved_matrix = doc.current_matrix;
    if (const svg_style* parent = innermost_group())
        merge_style(style, *parent);
    if (const string* id = attributes.find("id"))
        doc.intern_id(*id);
    if (const string* v = attributes.find("class"))
        apply_rule(*v, style);
    if (const string* v = attributes.find("clip-path")) {
        if (!read_clip_reference(*v, style.clip))
            return false;
    }
    if (const string* v = attributes.find("transform")) {
        svg_value_lexer value(*v, 7);
        matrix3 t;
        if (!svg_read_transform_list(value.lx, t))
            return false;
        // The group's transform stays in current_matrix until close_element restores saved_matrix.
        doc.current_matrix = doc.current_matrix * t;
    }
    // A fixed order rather than text order, so fill-opacity and stroke-opacity always find the
    // same element's paint already read, and opacity comes last.
    static const char* const order[] = {"stroke-width", "stroke", "stroke-opacity", "fill",
                                        "fill-rule",    "fill-opacity", "opacity"};
    for (const char* attribute : order) {
        int32_t i = attributes.index.find(text_ref::from_chars(attribute, int32_t(std::strlen(attribute))));
        if (i < 0)
            continue;
        const svg_attribute& a = attributes.list[attributes.index[i].value];
        if (!read_presentation(a.name, a.value, style))
            return false;
    }
    if (const string* v = attributes.find("style")) {
        // Passing false keeps the opacity properties of a group's style attribute from being read.
        if (!read_style_attribute(*v, style, false))
            return false;
    }
    // group_styles keeps every group's style; group_stack holds only the indices of the open ones.
    doc.group_stack.push(doc.group_styles.push(style));
    return true;
}

bool svg_reader::read_paint_value(lexer& l, svg_paint& paint) { return svg_read_paint(doc, l, paint); }

bool svg_reader::read_stroke_width(lexer& l, double& out)
{
    double value;
    if (!svg_read_number(l, value))
        return false;
    stream& s = *l.stream();
    int c = s.read_byte();
    if (c == '%')
        value = std::sqrt(doc.width * doc.width + doc.height * doc.height) / 1.4142135623730951 * value / 100;
    else
        s.unread_byte(c);
    out = value;
    return true;
}

// A presentation attribute of a group or a shape; other names are not ours.
bool svg_reader::read_presentation(const string& attribute, const string& value, svg_style& target)
{
    const char* a = attribute.c_str();
    svg_value_lexer v(value, 7);
    if (std::strcmp(a, "fill") == 0) {
        if (!read_paint_value(v.lx, target.fill))
            return false;
        target.has_fill = 1;
    } else if (std::strcmp(a, "stroke") == 0) {
        if (!read_paint_value(v.lx, target.stroke))
            return false;
        target.has_stroke = 1;
    } else if (std::strcmp(a, "stroke-width") == 0) {
        if (!read_stroke_width(v.lx, target.stroke_width))
            return false;
        target.has_stroke_width = 1;
    } else if (std::strcmp(a, "opacity") == 0) {
        if (!svg_read_fraction(v.lx, target.opacity))
            return false;
        target.has_opacity = 1;
    } else if (std::strcmp(a, "fill-rule") == 0) {
        if (!svg_read_fill_rule(v.lx, target.fill_rule))
            return false;
        target.has_fill_rule = 1;
    } else if (std::strcmp(a, "fill-opacity") == 0 || std::strcmp(a, "stroke-opacity") == 0) {
        double alpha;
        if (!svg_read_fraction(v.lx, alpha))
            return false;
        // fill-opacity and stroke-opacity differ in their first letter. The alpha replaces that of
        // the paint already in target, and only of a colour. On a shape, attributes are taken in
        // text order, so a fill-opacity written before fill is lost when fill is read.
        svg_paint& paint = a[0] == 'f' ? target.fill : target.stroke;
        if (paint.kind == svg_paint_colour)
            paint.value = svg_set_alpha(paint.value, alpha);
    }
    return true;
}

// A style attribute: properties of the element's kind, each "name: value"; everything
// else passed over token by token.
bool svg_reader::read_style_attribute(const string& value, svg_style& target, bool shape_kind)
{
    svg_value_lexer v(value, 7);
    lexer& l = v.lx;
    // Opacities are gathered and applied after the loop, so their place among the properties does
    // not matter.
    double fill_alpha = 1, stroke_alpha = 1;
    lexer_token t;
    // Tokens that are not identifiers, and unknown property names, are skipped one by one, so
    // their values are skipped too.
    while (l.next(t) != lex_end) {
        if (t.kind != lex_identifier)
            continue;
        const char* p = t.text();
        bool paint_order = std::strcmp(p, "paint-order") == 0;
        bool fill = std::strcmp(p, "fill") == 0, stroke = std::strcmp(p, "stroke") == 0;
        bool width = std::strcmp(p, "stroke-width") == 0;
        // Opacity properties count only for shapes; for groups they are skipped like unknown
        // names.
        bool fill_opacity = shape_kind && std::strcmp(p, "fill-opacity") == 0;
        bool stroke_opacity = shape_kind && std::strcmp(p, "stroke-opacity") == 0;
        bool opacity = shape_kind && std::strcmp(p, "opacity") == 0;
        if (!(paint_order || fill || stroke || width || fill_opacity || stroke_opacity || opacity))
            continue;
        lexer_token colon;
        if (l.next(colon) != lex_colon) {
            svg_log_at(5, colon, "expected `:'");
            return false;
        }
        bool ok = true;
        if (paint_order) {
            // paint-order's value is read and ignored.
            while (l.peek(t) == lex_identifier)
                l.skip();
        } else if (fill) {
            ok = read_paint_value(l, target.fill);
            target.has_fill = 1;
        } else if (stroke) {
            ok = read_paint_value(l, target.stroke);
            target.has_stroke = 1;
        } else if (width) {
            ok = read_stroke_width(l, target.stroke_width);
            target.has_stroke_width = 1;
        } else if (fill_opacity) {
            ok = svg_read_fraction(l, fill_alpha);
        } else if (stroke_opacity) {
            ok = svg_read_fraction(l, stroke_alpha);
        } else {
            ok = svg_read_fraction(l, target.opacity);
            target.has_opacity = 1;
        }
        if (!ok)
            return false;
    }
    // Scaling multiplies the existing alpha with rounding: "fill: red; fill-opacity: 0.5" turns
    // alpha 255 into round(127.5) = 128. This also applies to a colour inherited from the group.
    if (target.fill.kind == svg_paint_colour)
        target.fill.value = svg_scale_alpha(target.fill.value, fill_alpha);
    if (target.stroke.kind == svg_paint_colour)
        target.stroke.value = svg_scale_alpha(target.stroke.value, stroke_alpha);
    return true;
}

bool svg_reader::read_clip_reference(const string& value, int32_t& out)
{
    svg_value_lexer v(value, 7);
    lexer_token t;
    if (v.lx.next(t) != lex_identifier) {
        svg_log_at(5, t, "expected identifier");
        return false;
    }
    // "none" gives -1, which merge_style treats as no clip, so it does not clear an inherited one.
    if (std::strcmp(t.text(), "none") == 0) {
        out = -1;
        return true;
    }
    if (std::strcmp(t.text(), "url") != 0) {
        svg_log_at(5, t, "unknown identifier: %s", t.text());
        return false;
    }
    static const struct {
        int32_t kind;
        const char* message;
    } steps[] = {{lex_paren_open, "expected `('"}, {lex_hash, "expected `#'"}, {lex_identifier, "identifier expected"}};
    // Expects "(", "#" and the id in turn.
    for (const auto& step : steps) {
        if (v.lx.next(t) != step.kind)
            svg_log_at(5, t, step.message);
    }
    // The id is the text of the last token read, looked up among the clip paths that pass 0
    // registered.
    const int32_t* clip = doc.clip_index.lookup(text_ref::from_chars(t.text(), t.length));
    if (!clip) {
        svg_log_at(5, t, "clip path not found: %s", t.text());
        return false;
    }
    out = *clip;
    return true;
}

bool svg_reader::read_basic_geometry(int32_t kind, array<svg_point>& points, array<double>& scalars)
{
    // Attributes not given read as 0.
    double n[6] = {0, 0, 0, 0, 0, 0};
    auto number = [&](const char* attribute, double& out) {
        int32_t i = attributes.index.find(text_ref::from_chars(attribute, int32_t(std::strlen(attribute))));
        return svg_read_number_attribute(i >= 0 ? &attributes.list[attributes.index[i].value].value : nullptr, out);
    };
    switch (kind) {
    case svg_line: {
        if (!number("x1", n[0]) || !number("y1", n[1]) || !number("x2", n[2]) || !number("y2", n[3]))
            return false;
        char d[160];
        // The line becomes path text in the attribute table, parsed later by read_shape's "d"
        // branch; any "d" already on the element is overwritten. %g keeps six significant digits,
        // so x1="1234567" is written as 1.23457e+06.
        std::snprintf(d, sizeof d, "M %g %g L %g %g", n[0], n[1], n[2], n[3]);
        attributes.set("d", d);
        return true;
    }
    case svg_rect:
        if (!number("x", n[0]) || !number("y", n[1]) || !number("width", n[2]) || !number("height", n[3]) ||
            !number("rx", n[4]) || !number("ry", n[5]))
            return false;
        // One missing corner radius copies the other: rx="5" alone gives radii (5, 5).
        if (n[4] == 0 && n[5] != 0)
            n[4] = n[5];
        else if (n[5] == 0 && n[4] != 0)
            n[5] = n[4];
        // Stored as origin, size and radii points, in that order.
        points.push({n[0], n[1]});
        points.push({n[2], n[3]});
        points.push({n[4], n[5]});
        return true;
    case svg_circle:
        if (!number("cx", n[0]) || !number("cy", n[1]) || !number("r", n[2]))
            return false;
        // The centre point and the radius as a scalar.
        points.push({n[0], n[1]});
        scalars.push(n[2]);
        return true;
    case svg_ellipse:
        if (!number("cx", n[0]) || !number("cy", n[1]) || !number("rx", n[2]) || !number("ry", n[3]))
            return false;
        // The centre and the radii as two points.
        points.push({n[0], n[1]});
        points.push({n[2], n[3]});
        return true;
    default: {
        const string* value = attributes.find("points");
        // No points attribute gives a shape with no points.
        if (!value)
            return true;
        svg_value_lexer v(*value, 7);
        lexer_token t;
        while (v.lx.peek(t) != lex_end) {
            svg_point p;
            // Coordinates are taken in pairs, so an odd count fails: "0 0 10" fails on the missing
            // y.
            if (!svg_read_point(v.lx, p.x, p.y))
                return false;
            points.push(p);
        }
        return true;
    }
    }
}

// A shape: path (basic_kind 0), a basic shape, or in pass 0 the clipPath element.
bool svg_reader::read_shape(int32_t basic_kind)
{
    // Geometry is read first, so a line's generated "d" is in the table when the attribute loop
    // runs.
    array<svg_point> points;
    array<double> scalars;
    if (basic_kind != 0 && !read_basic_geometry(basic_kind, points, scalars))
        return false;
    // From here on, a line is an ordinary path.
    if (basic_kind == svg_line)
        basic_kind = 0;

    svg_shape shape;
    // Commands appended by a "d" attribute during the loop fall between first_command and
    // end_command.
    shape.first_command = doc.commands.count;
    shape.matrix = doc.current_matrix;
    // Values build up from the shape defaults, then the innermost group, then each attribute in
    // text order, so a later attribute overrides an earlier one.
    svg_style s = shape_defaults();
    if (const svg_style* group = innermost_group())
        merge_style(s, *group);
    for (const svg_attribute& a : attributes.list) {
        const char* attribute = a.name.c_str();
        if (std::strcmp(attribute, "id") == 0) {
            // The id both names the shape and selects the id rule; the class rule applies at its
            // own place in the text.
            shape.id = doc.intern_id(a.value);
            apply_rule(a.value, s);
        } else if (std::strcmp(attribute, "clip-path") == 0) {
            if (!read_clip_reference(a.value, s.clip))
                return false;
        } else if (std::strcmp(attribute, "class") == 0) {
            apply_rule(a.value, s);
        } else if (std::strcmp(attribute, "transform") == 0) {
            svg_value_lexer value(a.value, 7);
            matrix3 t;
            if (!svg_read_transform_list(value.lx, t))
                return false;
            // The element's transform is applied inside the enclosing groups' matrix.
            shape.matrix = doc.current_matrix * t;
        } else if (std::strcmp(attribute, "style") == 0) {
            if (!read_style_attribute(a.value, s, true))
                return false;
        } else if (std::strcmp(attribute, "d") == 0) {
            if (!svg_read_path_data(doc, a.value))
                return false;
        } else if (!read_presentation(a.name, a.value, s)) {
            return false;
        }
    }
    shape.end_command = doc.commands.count;
    shape.clip = s.clip;
    shape.fill_rule = s.fill_rule;
    shape.display = s.display;
    shape.fill = s.fill;
    shape.stroke = s.stroke;
    shape.stroke_width = s.stroke_width;
    shape.opacity = s.opacity;
    // The shape is stored before its basic command is added, so add_shape_command works on the
    // stored copy. Opacity stays in the shape until parse folds it into colours.
    svg_shape& added = doc.shapes[doc.shapes.push(shape)];
    if (basic_kind != 0)
        doc.add_shape_command(added, basic_kind, points.data, points.count, scalars.data, scalars.count);
    return true;
}

void svg_reader::store_rule(const array<string>& selectors, const svg_style& rule)
{
    // Each selector of a rule gets its own copy.
    for (const string& selector : selectors) {
        bool inserted = false;
        int32_t i = doc.style_rules.find_or_insert(selector, &inserted);
        svg_style& stored = doc.style_rules[i].value;
        if (inserted) {
            stored = rule;
            continue;
        }
        // A selector seen again merges the new rule over the stored one, property by property.
        // Display and clip are not carried in this merge, so only the first rule for a selector
        // sets them.
        if (rule.has_fill)
            stored.fill = rule.fill, stored.has_fill = 1;
        if (rule.has_stroke)
            stored.stroke = rule.stroke, stored.has_stroke = 1;
        if (rule.has_stroke_width)
            stored.stroke_width = rule.stroke_width, stored.has_stroke_width = 1;
        if (rule.has_opacity)
            stored.opacity = rule.opacity, stored.has_opacity = 1;
        if (rule.has_fill_rule)
            stored.fill_rule = rule.fill_rule, stored.has_fill_rule = 1;
    }
}

// A style sheet: ".name" and "#name" selectors and their rules, up to "<", the end or
// an error token. CSS comments are not recognised.
bool svg_reader::read_style_sheet()
{
    array<string> selectors;
    svg_style rule;
    // Brace depth: selectors are collected at depth 0, properties are read at depth 1, and
    // anything nested deeper is passed over.
    int32_t depth = 0;
    lexer_token t;
    for (;;) {
        int32_t kind = lx.peek(t);
        // '<' is left unread so run_pass reads the closing tag.
        if (kind == lex_less || kind == lex_end || kind == lex_error)
            return true;
        lx.skip();
        if (kind == lex_brace_open) {
            // Each rule starts from an empty style.
            if (++depth == 1)
                rule = svg_style();
            continue;
        }
        if (kind == lex_brace_close) {
            if (depth > 0)
                --depth;
            // Stored for every selector collected since the last rule; element selectors such as
            // "rect" add none, so their rules are dropped.
            store_rule(selectors, rule);
            selectors.clear();
            continue;
        }
        if (depth == 0) {
            // '.' and '#' selectors share one key space: ".a" and "#a" both store under "a".
            if (kind == lex_dot || kind == lex_hash) {
                if (lx.next(t) != lex_identifier) {
                    svg_log_at(5, t, "identifier expected");
                    return false;
                }
                selectors.push(string::from_chars(t.text(), t.length));
            }
            continue;
        }
        if (depth > 1 || kind != lex_identifier)
            continue;
        static const char* const properties[] = {"stroke-width", "display",        "stroke",        "fill",
                                                 "fill-rule",    "fill-opacity", "stroke-opacity", "opacity"};
        int32_t which = -1;
        for (int32_t i = 0; i < 8; ++i) {
            if (std::strcmp(t.text(), properties[i]) == 0)
                which = i;
        }
        if (which < 0)
            continue;
        lexer_token colon;
        if (lx.next(colon) != lex_colon) {
            svg_log_at(5, colon, "expected `:'");
            return false;
        }
        bool ok = true;
        double alpha;
        switch (which) {
        case 0:
            ok = read_stroke_width(lx, rule.stroke_width);
            rule.has_stroke_width = 1;
            break;
        case 1:
            if (lx.next(t) != lex_identifier) {
                svg_log_at(5, t, "identifier expected");
                return false;
            }
            // none gives 0, inherit gives 1, and any other word gives 2.
            rule.display = std::strcmp(t.text(), "none") == 0 ? 0 : std::strcmp(t.text(), "inherit") == 0 ? 1 : 2;
            rule.has_display = 1;
            break;
        case 2:
            ok = read_paint_value(lx, rule.stroke);
            rule.has_stroke = 1;
            break;
        case 3:
            ok = read_paint_value(lx, rule.fill);
            rule.has_fill = 1;
            break;
        case 4:
            ok = svg_read_fill_rule(lx, rule.fill_rule);
            rule.has_fill_rule = 1;
            break;
        case 5:
        case 6: {
            ok = svg_read_fraction(lx, alpha);
            svg_paint& paint = which == 5 ? rule.fill : rule.stroke;
            bool given = which == 5 ? rule.has_fill : rule.has_stroke;
            // The alpha lands only on a colour paint given earlier in the same rule:
            // "fill-opacity: .5; fill: red" keeps red opaque.
            if (ok && given && paint.kind == svg_paint_colour)
                paint.value = svg_set_alpha(paint.value, alpha);
            break;
        }
        default:
            ok = svg_read_fraction(lx, rule.opacity);
            rule.has_opacity = 1;
            break;
        }
        if (!ok)
            return false;
    }
}

}  // namespace

bool svg_document::parse(stream& input, const string& name)
{
    // The input is copied whole into memory so the lexer can rewind it for the second pass.
    reset();
    memory_stream copy;
    if (!stream::copy_from(copy, input, -1)) {
        log_printf_level(5, "failed to read input stream");
        return false;
    }
    copy.rewind();
    svg_reader reader(*this, name);
    if (!reader.lx.attach(copy, name))
        return false;
    if (!reader.run_pass(0) || !reader.run_pass(1))
        return false;

    // A width or height still 0 after both passes takes the box size.
    if (width == 0 && !view_box_empty())
        width = view_box[2] - view_box[0];
    if (height == 0 && !view_box_empty())
        height = view_box[3] - view_box[1];
    // Gradients are finished only after both passes, when every stop and reference has been read.
    svg_finish_gradients(*this);
    // Shape opacity is folded into the alpha of colour paints: opacity 0.5 on an opaque fill gives
    // alpha 128. Gradient paints keep their colours, and shapes with opacity 1 are skipped.
    for (svg_shape& shape : shapes) {
        if (shape.opacity == 1)
            continue;
        if (shape.fill.kind == svg_paint_colour)
            shape.fill.value = svg_scale_alpha(shape.fill.value, shape.opacity);
        if (shape.stroke.kind == svg_paint_colour)
            shape.stroke.value = svg_scale_alpha(shape.stroke.value, shape.opacity);
    }
    return true;
}

}  // namespace tessel
