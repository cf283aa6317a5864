/*
 * Reads SVG paint values and gradient elements into an svg_document. svg_read_paint accepts hex,
 * rgb(), named colours, none, currentColor and url(#id) references to gradients already
 * registered. The gradient readers record every attribute they find in given and register each
 * gradient under "#id". svg_read_stop appends a stop to the most recently added gradient, so stops
 * must follow their gradient and come before the next one. After all elements are read,
 * svg_finish_gradients fills in inherited fields, sorts each stop range and builds the ramps the
 * painters use.
 */
#include "framework/graphics/svg_paint_read.h"

#include "framework/core/lexer.h"
#include "framework/core/logger.h"
#include "framework/graphics/svg_document.h"
#include "framework/graphics/svg_path.h"

#include <cmath>
#include <cstring>

namespace tessel {

namespace {

// The colour has no alpha byte; svg_named_colour adds an opaque one.
struct named_colour {
    const char* name;
    uint32_t rgb;
};

// svg_named_colour searches this from the start and stops at the first matching name.
const named_colour colour_table[] = {
    {"aliceblue", 0xF0F8FF}, {"antiquewhite", 0xFAEBD7}, {"aqua", 0x00FFFF}, {"aquamarine", 0x7FFFD4},
    {"azure", 0xF0FFFF}, {"beige", 0xF5F5DC}, {"bisque", 0xFFE4C4}, {"black", 0x000000},
    {"blanchedalmond", 0xFFEBCD}, {"blue", 0x0000FF}, {"blueviolet", 0x8A2BE2}, {"brown", 0xA52A2A},
    {"burlywood", 0xDEB887}, {"cadetblue", 0x5F9EA0}, {"chartreuse", 0x7FFF00}, {"chocolate", 0xD2691E},
    {"coral", 0xFF7F50}, {"cornflowerblue", 0x6495ED}, {"cornsilk", 0xFFF8DC}, {"crimson", 0xDC143C},
    {"cyan", 0x00FFFF}, {"darkblue", 0x00008B}, {"darkcyan", 0x008B8B}, {"darkgoldenrod", 0xB8860B},
    {"darkgray", 0xA9A9A9}, {"darkgreen", 0x006400}, {"darkgrey", 0xA9A9A9}, {"darkkhaki", 0xBDB76B},
    {"darkmagenta", 0x8B008B}, {"darkolivegreen", 0x556B2F}, {"darkorange", 0xFF8C00}, {"darkorchid", 0x9932CC},
    {"darkred", 0x8B0000}, {"darksalmon", 0xE9967A}, {"darkseagreen", 0x8FBC8F}, {"darkslateblue", 0x483D8B},
    {"darkslategray", 0x2F4F4F}, {"darkslategrey", 0x2F4F4F}, {"darkturquoise", 0x00CED1},
    {"darkviolet", 0x9400D3}, {"deeppink", 0xFF1493}, {"deepskyblue", 0x00BFFF}, {"dimgray", 0x696969},
    {"dimgrey", 0x696969}, {"dodgerblue", 0x1E90FF}, {"firebrick", 0xB22222}, {"floralwhite", 0xFFFAF0},
    {"forestgreen", 0x228B22}, {"fuchsia", 0xFF00FF}, {"gainsboro", 0xDCDCDC}, {"ghostwhite", 0xF8F8FF},
    {"gold", 0xFFD700}, {"goldenrod", 0xDAA520}, {"gray", 0x808080}, {"grey", 0x808080}, {"green", 0x008000},
    {"greenyellow", 0xADFF2F}, {"honeydew", 0xF0FFF0}, {"hotpink", 0xFF69B4}, {"indianred", 0xCD5C5C},
    {"indigo", 0x4B0082}, {"ivory", 0xFFFFF0}, {"khaki", 0xF0E68C}, {"lavender", 0xE6E6FA},
    {"lavenderblush", 0xFFF0F5}, {"lawngreen", 0x7CFC00}, {"lemonchiffon", 0xFFFACD}, {"lightblue", 0xADD8E6},
    {"lightcoral", 0xF08080}, {"lightcyan", 0xE0FFFF}, {"lightgoldenrodyellow", 0xFAFAD2},
    {"lightgray", 0xD3D3D3}, {"lightgreen", 0x90EE90}, {"lightgrey", 0xD3D3D3}, {"lightpink", 0xFFB6C1},
    {"lightsalmon", 0xFFA07A}, {"lightseagreen", 0x20B2AA}, {"lightskyblue", 0x87CEFA},
    {"lightslategray", 0x778899}, {"lightslategrey", 0x778899}, {"lightsteelblue", 0xB0C4DE},
    {"lightyellow", 0xFFFFE0}, {"lime", 0x00FF00}, {"limegreen", 0x32CD32}, {"linen", 0xFAF0E6},
    {"magenta", 0xFF00FF}, {"maroon", 0x800000}, {"mediumaquamarine", 0x66CDAA}, {"mediumblue", 0x0000CD},
    {"mediumorchid", 0xBA55D3}, {"mediumpurple", 0x9370DB}, {"mediumseagreen", 0x3CB371},
    {"mediumslateblue", 0x7B68EE}, {"mediumspringgreen", 0x00FA9A}, {"mediumturquoise", 0x48D1CC},
    {"mediumvioletred", 0xC71585}, {"midnightblue", 0x191970}, {"mintcream", 0xF5FFFA},
    {"mistyrose", 0xFFE4E1}, {"moccasin", 0xFFE4B5}, {"navajowhite", 0xFFDEAD}, {"navy", 0x000080},
    {"oldlace", 0xFDF5E6}, {"olive", 0x808000}, {"olivedrab", 0x6B8E23}, {"orange", 0xFFA500},
    {"orangered", 0xFF4500}, {"orchid", 0xDA70D6}, {"palegoldenrod", 0xEEE8AA}, {"palegreen", 0x98FB98},
    {"paleturquoise", 0xAFEEEE}, {"palevioletred", 0xDB7093}, {"papayawhip", 0xFFEFD5},
    {"peachpuff", 0xFFDAB9}, {"peru", 0xCD853F}, {"pink", 0xFFC0CB}, {"plum", 0xDDA0DD},
    {"powderblue", 0xB0E0E6}, {"purple", 0x800080}, {"red", 0xFF0000}, {"rosybrown", 0xBC8F8F},
    {"royalblue", 0x4169E1}, {"saddlebrown", 0x8B4513}, {"salmon", 0xFA8072}, {"sandybrown", 0xF4A460},
    {"seagreen", 0x2E8B57}, {"seashell", 0xFFF5EE}, {"sienna", 0xA0522D}, {"silver", 0xC0C0C0},
    {"skyblue", 0x87CEEB}, {"slateblue", 0x6A5ACD}, {"slategray", 0x708090}, {"slategrey", 0x708090},
    {"snow", 0xFFFAFA}, {"springgreen", 0x00FF7F}, {"steelblue", 0x4682B4}, {"tan", 0xD2B48C},
    {"teal", 0x008080}, {"thistle", 0xD8BFD8}, {"tomato", 0xFF6347}, {"turquoise", 0x40E0D0},
    {"violet", 0xEE82EE}, {"wheat", 0xF5DEB3}, {"white", 0xFFFFFF}, {"whitesmoke", 0xF5F5F5},
    {"yellow", 0xFFFF00}, {"yellowgreen", 0x9ACD32},
};

// Only a is folded to lower case, so b must already be lower case, as the table's names are. "RED"
// matches "red".
bool same_ignoring_case(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        char x = *a >= 'A' && *a <= 'Z' ? char(*a + 32) : *a;
        if (x != *b)
            return false;
    }
    // Both strings must end together, so a prefix does not match: "re" against "red" is false.
    return *a == *b;
}

// The caller has already consumed the '#'. The first non-digit is pushed back, and so is a ninth
// digit: "#123456789" reads eight digits and leaves the 9.
bool read_hex_colour(stream& s, svg_paint& out)
{
    int digits[8];
    int n = 0;
    for (;;) {
        int c = s.read_byte();
        int d = hex_digit_value(c);
        if (d < 0 || n == 8) {
            s.unread_byte(c);
            break;
        }
        digits[n++] = d;
    }
    uint32_t r, g, b, a = 255;
    if (n == 3 || n == 4) {
        // Multiplying by 17 repeats the digit in both nibbles: digit 10 gives 170.
        r = digits[0] * 17, g = digits[1] * 17, b = digits[2] * 17;
        if (n == 4)
            a = digits[3] * 17;
    } else if (n == 6 || n == 8) {
        r = digits[0] * 16 + digits[1], g = digits[2] * 16 + digits[3], b = digits[4] * 16 + digits[5];
        if (n == 8)
            a = digits[6] * 16 + digits[7];
    } else {
        // Any other count of digits (0, 1, 2, 5 or 7) is rejected.
        log_printf_level(5, "invalid hex color");
        return false;
    }
    out.kind = svg_paint_colour;
    out.value = a << 24 | r << 16 | g << 8 | b;
    return true;
}

// Reads the expected punctuation of url( and rgb(; a missing one is only logged.
void expect(lexer& lx, int32_t kind, const char* message)
{
    lexer_token t;
    // The token is skipped only when it matches; otherwise it stays for the next read, so parsing
    // goes on after a missing bracket.
    if (lx.peek(t) == kind)
        lx.skip();
    else
        svg_log_at(5, t, message);
}

bool read_rgb_component(lexer& lx, uint32_t& out)
{
    double v;
    if (!svg_read_number(lx, v))
        return false;
    if (lx.accept(lex_percent))
        v = v * 255 / 100;
    v = v < 0 ? 0 : (v > 255 ? 255 : v);
    out = uint32_t(std::round(v));
    return true;
}

}  // namespace

bool svg_named_colour(const char* name, uint32_t& out)
{
    for (const named_colour& c : colour_table) {
        if (same_ignoring_case(name, c.name)) {
            out = 0xFF000000u | c.rgb;
            return true;
        }
    }
    return false;
}

uint32_t svg_set_alpha(uint32_t colour, double alpha)
{
    // 0.5 gives 127.5, which rounds to 128; values above 255 are capped.
    uint32_t a = uint32_t(std::round(alpha * 255));
    return (colour & 0xFFFFFFu) | (a > 255 ? 255 : a) << 24;
}

uint32_t svg_scale_alpha(uint32_t colour, double factor)
{
    // Scales the existing alpha: alpha 128 with factor 0.5 gives 64, clamped to [0, 255].
    double a = std::round(double(colour >> 24) * factor);
    a = a < 0 ? 0 : (a > 255 ? 255 : a);
    return (colour & 0xFFFFFFu) | uint32_t(a) << 24;
}

bool svg_read_paint(const svg_document& document, lexer& lx, svg_paint& out)
{
    stream& s = *lx.stream();
    int c = s.read_byte();
    // Bytes 9 to 32 are skipped on the raw stream so that a leading '#' is seen there; any other
    // byte is pushed back for the lexer.
    while (c >= 9 && c <= 32)
        c = s.read_byte();
    if (c == '#')
        return read_hex_colour(s, out);
    s.unread_byte(c);

    lexer_token t;
    if (lx.next(t) != lex_identifier) {
        svg_log_at(5, t, "expected an identifier");
        return false;
    }
    const char* word = t.text();
    if (std::strcmp(word, "none") == 0) {
        // none gives the default paint: kind none with value 0.
        out = svg_paint{};
        return true;
    }
    if (std::strcmp(word, "url") == 0) {
        expect(lx, lex_paren_open, "expected `('");
        expect(lx, lex_hash, "expected `#'");
        lexer_token name;
        if (lx.peek(name) == lex_identifier)
            lx.skip();
        else
            svg_log_at(5, name, "identifier expected");
        string key = string::format("#%s", name.kind == lex_identifier ? name.text() : t.text());
        // A gradient can be referenced only after its element has registered "#id".
        const int32_t* index = const_cast<svg_document&>(document).gradient_index.lookup(key);
        if (index) {
            out = {uint32_t(*index), svg_paint_gradient};
        } else {
            // An unknown reference logs and becomes none, yet still counts as read.
            svg_log_at(4, name, "gradient ref not found: %s", name.text());
            out = svg_paint{};
        }
        return true;
    }
    if (std::strcmp(word, "rgb") == 0) {
        expect(lx, lex_paren_open, "expected `('");
        uint32_t r, g, b, a = 255;
        // Each component is a number or a percentage on the 0..255 scale. An optional "/ alpha" is
        // read the same way, so "/ 50%" gives alpha 128.
        if (!read_rgb_component(lx, r) || !read_rgb_component(lx, g) || !read_rgb_component(lx, b))
            return false;
        if (lx.accept(lex_slash) && !read_rgb_component(lx, a))
            return false;
        out = {a << 24 | r << 16 | g << 8 | b, svg_paint_colour};
        return true;
    }
    // This is compared with case before the named colours; it is stored as opaque black under its
    // own kind.
    if (std::strcmp(word, "currentColor") == 0) {
        out = {0xFF000000u, svg_paint_current_colour};
        return true;
    }
    uint32_t colour;
    if (svg_named_colour(word, colour)) {
        out = {colour, svg_paint_colour};
        return true;
    }
    svg_log_at(5, t, "unknown color name: %s", word);
    return false;
}

bool svg_read_fill_rule(lexer& lx, int32_t& out)
{
    lexer_token t;
    if (lx.next(t) != lex_identifier) {
        svg_log_at(5, t, "identifier expected");
        return false;
    }
    // These are the svg_shape::fill_rule codes: evenodd 1, nonzero 0.
    if (std::strcmp(t.text(), "evenodd") == 0)
        out = 1;
    else if (std::strcmp(t.text(), "nonzero") == 0)
        out = 0;
    else {
        svg_log_at(5, t, "unknown fill rule: %s", t.text());
        return false;
    }
    return true;
}

bool svg_read_fraction(lexer& lx, double& out)
{
    if (!svg_read_number(lx, out))
        return false;
    if (lx.accept(lex_percent))
        out /= 100;
    // A percentage is divided by 100, and the result is clamped to [0, 1]: "150%" gives 1.
    out = out < 0 ? 0 : (out > 1 ? 1 : out);
    return true;
}

static bool read_keyword(lexer& lx, int32_t& out, const char* const* words, int32_t count, const char* unknown)
{
    lexer_token t;
    if (lx.next(t) != lex_identifier) {
        svg_log_at(5, t, "expected identifier");
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (std::strcmp(t.text(), words[i]) == 0) {
            // The code is the word's position in the list, so the order of each list fixes the
            // codes. On failure out is left untouched.
            out = i;
            return true;
        }
    }
    svg_log_at(5, t, unknown, t.text());
    return false;
}

bool svg_read_spread_method(lexer& lx, int32_t& out)
{
    static const char* const words[] = {"pad", "reflect", "repeat"};
    return read_keyword(lx, out, words, 3, "unknown spread method: %s");
}

bool svg_read_gradient_units(lexer& lx, int32_t& out)
{
    static const char* const words[] = {"userSpaceOnUse", "objectBoundingBox"};
    return read_keyword(lx, out, words, 2, "unknown gradient units: %s");
}

// The attributes both gradient kinds share, read before their coordinates.
static bool read_gradient_common(svg_gradient& g, const svg_attributes& attributes)
{
    if (const string* v = attributes.find("xlink:href"))
        g.href = *v;
    // href is read after xlink:href, so it wins when both are present.
    if (const string* v = attributes.find("href"))
        g.href = *v;
    if (const string* v = attributes.find("spreadMethod")) {
        svg_value_lexer value(*v, 7);
        if (!svg_read_spread_method(value.lx, g.spread))
            return false;
        // A given bit is set only after its value has parsed.
        g.given |= svg_given_spread;
    }
    if (const string* v = attributes.find("gradientUnits")) {
        svg_value_lexer value(*v, 7);
        if (!svg_read_gradient_units(value.lx, g.units))
            return false;
        g.given |= svg_given_units;
    }
    return true;
}

static bool read_coordinate(const string* value, double& out, uint32_t bit, uint32_t& given)
{
    // An absent attribute keeps the default and leaves its bit clear, so an href can still supply
    // it.
    if (!value)
        return true;
    // A present attribute sets its bit before parsing; a bad number still fails the whole element.
    given |= bit;
    svg_value_lexer v(*value, 6);
    return svg_read_number(v.lx, out);
}

static bool read_gradient_transform(svg_gradient& g, const svg_attributes& attributes)
{
    const string* v = attributes.find("gradientTransform");
    if (!v)
        return true;
    g.given |= svg_given_matrix;
    svg_value_lexer value(*v, 7);
    return svg_read_transform_list(value.lx, g.matrix);
}

static void add_gradient(svg_document& doc, svg_gradient&& g, const string& id)
{
    // The map gets the index the push is about to use. A repeated id makes the map point at the
    // later gradient, while the earlier one stays in gradients.
    doc.gradient_index.value_of(string::format("#%s", id.c_str())) = doc.gradients.count;
    doc.gradients.push(static_cast<svg_gradient&&>(g));
}

bool svg_read_linear_gradient(svg_document& doc, const svg_attributes& attributes)
{
    const string* id = attributes.find("id");
    // A gradient without a non-empty id is not added, and the element fails.
    if (!id || id->is_empty()) {
        log_printf_level(5, "linear gradient without id");
        return false;
    }
    svg_gradient g;
    // x1, y1, x2 and y2 go to c0, c1, c2 and c3.
    g.kind = 1;
    if (!read_gradient_common(g, attributes) ||
        !read_coordinate(attributes.find("x1"), g.c0, svg_given_c0, g.given) ||
        !read_coordinate(attributes.find("y1"), g.c1, svg_given_c1, g.given) ||
        !read_coordinate(attributes.find("x2"), g.c2, svg_given_c2, g.given) ||
        !read_coordinate(attributes.find("y2"), g.c3, svg_given_c3, g.given) || !read_gradient_transform(g, attributes))
        return false;
    add_gradient(doc, static_cast<svg_gradient&&>(g), *id);
    return true;
}

bool svg_read_radial_gradient(svg_document& doc, const svg_attributes& attributes)
{
    const string* id = attributes.find("id");
    if (!id || id->is_empty()) {
        log_printf_level(5, "radial gradient without id");
        return false;
    }
    svg_gradient g;
    g.kind = 2;
    if (!read_gradient_common(g, attributes) ||
        !read_coordinate(attributes.find("cx"), g.c0, svg_given_c0, g.given) ||
        !read_coordinate(attributes.find("cy"), g.c1, svg_given_c1, g.given) ||
        !read_coordinate(attributes.find("fx"), g.c2, svg_given_c2, g.given) ||
        !read_coordinate(attributes.find("fy"), g.c3, svg_given_c3, g.given))
        return false;
    // An unstated focus takes the stated centre, coordinate by coordinate. When neither is stated,
    // both bits stay clear so an href can supply them.
    if ((g.given & svg_given_c0) && !(g.given & svg_given_c2)) {
        g.c2 = g.c0;
        g.given |= svg_given_c2;
    }
    if ((g.given & svg_given_c1) && !(g.given & svg_given_c3)) {
        g.c3 = g.c1;
        g.given |= svg_given_c3;
    }
    if (!read_coordinate(attributes.find("r"), g.r, svg_given_r, g.given))
        return false;
    // A focus outside the circle is pulled onto it along the line from the centre. Centre (0, 0),
    // r 10 and focus (20, 0) give focus (10, 0). r <= 0 skips this.
    if (g.r > 0) {
        double dx = g.c2 - g.c0, dy = g.c3 - g.c1;
        double distance = std::sqrt(dx * dx + dy * dy);
        if (distance > g.r) {
            g.c2 = g.c0 + g.r * dx / distance;
            g.c3 = g.c1 + g.r * dy / distance;
        }
        // Coordinates near the limits of a double overflow the distance: such a
        // focus goes to the centre rather than to an undefined point.
        if (!std::isfinite(g.c2) || !std::isfinite(g.c3)) {
            g.c2 = g.c0;
            g.c3 = g.c1;
        }
    }
    if (!read_gradient_transform(g, attributes))
        return false;
    add_gradient(doc, static_cast<svg_gradient&&>(g), *id);
    return true;
}

// A stop colour: none is transparent black; references leave the colour as it was.
static bool read_stop_colour(const svg_document& doc, lexer& lx, uint32_t& colour)
{
    svg_paint paint;
    if (!svg_read_paint(doc, lx, paint))
        return false;
    if (paint.kind == svg_paint_none)
        colour = 0;
    else if (paint.kind == svg_paint_colour)
        colour = paint.value;
    else
        log_printf_level(5, "stop color cannot use refs");
    return true;
}

bool svg_read_stop(svg_document& doc, const svg_attributes& attributes)
{
    // A stop joins the last gradient in doc.gradients, whatever element it sits in.
    if (doc.gradients.is_empty()) {
        log_printf_level(5, "no recent gradient for stop");
        return false;
    }
    // The defaults are offset 0, opaque black and full opacity.
    double offset = 0, opacity = 1;
    uint32_t colour = 0xFF000000u;
    if (const string* v = attributes.find("offset")) {
        svg_value_lexer value(*v, 7);
        if (!svg_read_fraction(value.lx, offset))
            return false;
    }
    if (const string* v = attributes.find("stop-color")) {
        svg_value_lexer value(*v, 7);
        if (!read_stop_colour(doc, value.lx, colour))
            return false;
    }
    if (const string* v = attributes.find("stop-opacity")) {
        svg_value_lexer value(*v, 7);
        if (!svg_read_fraction(value.lx, opacity))
            return false;
    }
    // Declarations in style are read after the attributes, so they override them. Tokens other
    // than the three names are skipped one by one.
    if (const string* v = attributes.find("style")) {
        svg_value_lexer value(*v, 7);
        lexer& lx = value.lx;
        lexer_token t;
        while (lx.next(t) != lex_end) {
            if (t.kind != lex_identifier)
                continue;
            int32_t which = std::strcmp(t.text(), "offset") == 0       ? 0
                            : std::strcmp(t.text(), "stop-color") == 0 ? 1
                            : std::strcmp(t.text(), "stop-opacity") == 0 ? 2
                                                                         : -1;
            if (which < 0)
                continue;
            lexer_token colon;
            if (lx.next(colon) != lex_colon) {
                svg_log_at(5, colon, "expected `:'");
                return false;
            }
            bool ok = which == 0   ? svg_read_fraction(lx, offset)
                      : which == 1 ? read_stop_colour(doc, lx, colour)
                                   : svg_read_fraction(lx, opacity);
            if (!ok)
                return false;
        }
    }
    svg_gradient& g = doc.gradients[doc.gradients.count - 1];
    g.given |= svg_given_stops;
    // A gradient's first stop starts its range at the end of the pool; each later stop moves
    // end_stop on by one.
    if (g.first_stop == g.end_stop)
        g.first_stop = doc.stops.count;
    // stop-opacity scales the colour's own alpha: red at 0.5 gets alpha 128.
    doc.stops.push(svg_stop{offset, svg_scale_alpha(colour, opacity)});
    g.end_stop = doc.stops.count;
    return true;
}

// Shifts each stop left past larger offsets; sort_stops uses it for ranges of at most 8.
static void insertion_sort(svg_stop* s, int32_t n)
{
    for (int32_t i = 1; i < n; ++i) {
        svg_stop x = s[i];
        int32_t j = i;
        for (; j > 0 && s[j - 1].offset > x.offset; --j)
            s[j] = s[j - 1];
        s[j] = x;
    }
}

// A quicksort by offset that partitions around the middle stop's offset and then loops on the
// larger part instead of recursing into it.
static void sort_stops(svg_stop* s, int32_t n)
{
    while (n > 8) {
        double pivot = s[n / 2].offset;
        int32_t i = 0, j = n - 1;
        while (i <= j) {
            // A stop equal to the pivot halts both scans, so i and j stay inside the range.
            while (s[i].offset < pivot)
                ++i;
            while (s[j].offset > pivot)
                --j;
            if (i <= j) {
                svg_stop t = s[i];
                s[i] = s[j];
                s[j] = t;
                ++i, --j;
            }
        }
        // Recurse into the smaller part so the stack stays logarithmic.
        if (j + 1 < n - i) {
            sort_stops(s, j + 1);
            s += i, n -= i;
        } else {
            sort_stops(s + i, n - i);
            n = j + 1;
        }
    }
    insertion_sort(s, n);
}

// Runs after every gradient and stop is read. It resolves href inheritance, then sorts stops, then
// builds ramps, in that order because build_ramp needs sorted stops.
void svg_finish_gradients(svg_document& doc)
{
    for (int32_t i = 0; i < doc.gradients.count; ++i) {
        svg_gradient& g = doc.gradients[i];
        if (g.href.is_empty())
            continue;
        const int32_t* found = doc.gradient_index.lookup(g.href);
        if (!found) {
            log_printf_level(4, "unknown gradient xlink: %s", g.href.c_str());
            continue;
        }
        // Gradients are resolved in index order, so the gradient referred to has already taken its
        // own inherited values only when its index is lower.
        const svg_gradient& from = doc.gradients[*found];
        // A gradient that refers to itself is left as it is.
        if (&from == &g)
            continue;
        uint32_t own = g.given;
        if (!(own & svg_given_spread)) g.spread = from.spread;
        if (!(own & svg_given_units)) g.units = from.units;
        if (!(own & svg_given_c0)) g.c0 = from.c0;
        if (!(own & svg_given_c1)) g.c1 = from.c1;
        if (!(own & svg_given_c2)) g.c2 = from.c2;
        if (!(own & svg_given_c3)) g.c3 = from.c3;
        if (!(own & svg_given_r)) g.r = from.r;
        if (!(own & svg_given_matrix)) g.matrix = from.matrix;
        // Stops are inherited only when the gradient has none of its own, and then it shares the
        // same range of the pool.
        if (!(own & svg_given_stops)) {
            g.first_stop = from.first_stop;
            g.end_stop = from.end_stop;
        }
    }
    // A gradient sharing another's stops sorts the same range again: harmless.
    for (svg_gradient& g : doc.gradients)
        sort_stops(doc.stops.data + g.first_stop, g.end_stop - g.first_stop);
    // One ramp per gradient at the same index, which svg_paint_span relies on.
    doc.ramps.resize(doc.gradients.count);
    for (int32_t i = 0; i < doc.gradients.count; ++i)
        doc.build_ramp(doc.gradients[i], doc.ramps[i].colours);
}

}  // namespace tessel
