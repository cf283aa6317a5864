/*
 * Turns the text of SVG attribute values into numbers, path commands and matrices for an
 * svg_document. Each value gets its own svg_value_lexer. Path data is scanned byte by byte for
 * command letters, and the lexer reads the numbers between them. Each command records half-open
 * ranges into the document's shared points and scalars arrays, so commands must be appended in
 * order while those arrays only grow. Transform lists are parsed one function call at a time and
 * multiplied left to right.
 */
#include "framework/graphics/svg_path.h"

#include "framework/core/logger.h"
#include "framework/graphics/svg_document.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace tessel {

// The map holds a name's position in list, so a repeated name overwrites the value in its original
// slot instead of appending; list.count is read before the push so that it is that position.
void svg_attributes::set(const string& name, const string& value)
{
    bool inserted = false;
    int32_t entry = index.find_or_insert(name, &inserted);
    if (inserted) {
        index[entry].value = list.count;
        list.push(svg_attribute{name, value});
    } else {
        list[index[entry].value].value = value;
    }
}

// Members are built in declaration order, so text exists before source takes its c_str() and
// length, and source exists before lx attaches to it; reordering the fields would break this.
svg_value_lexer::svg_value_lexer(const string& value, int32_t dialect)
    : text(value), source(text.c_str(), text.length()), lx(dialect)
{
    lx.attach(source, string());
}

// The message is formatted into a 512-byte buffer, so a longer message is cut short before the
// line and source are appended.
static void log_line(int level, int32_t line, const char* source, const char* format, va_list args)
{
    char message[512];
    std::vsnprintf(message, sizeof message, format, args);
    log_printf_level(level, "%s (line %d in file %s)", message, int(line), source);
}

void svg_log_at(int level, const lexer_token& t, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    log_line(level, t.line, t.source.c_str(), format, args);
    va_end(args);
}

// The line comes from the lexer itself; the peeked token supplies only the source name.
void svg_log_at_line(int level, lexer& lx, const char* format, ...)
{
    lexer_token t;
    lx.peek(t);
    va_list args;
    va_start(args, format);
    log_line(level, lx.line(), t.source.c_str(), format, args);
    va_end(args);
}

// A comma and a sign are consumed even when no number follows, so on failure the lexer has moved
// past them; the number token itself is skipped only on success. For example "-2.5" gives sign -1
// and real 2.5, so out is -2.5.
bool svg_read_number(lexer& lx, double& out)
{
    lexer_token t;
    int32_t kind = lx.peek(t);
    if (kind == lex_comma) {
        lx.skip();
        kind = lx.peek(t);
    }
    double sign = 1;
    if (kind == lex_plus || kind == lex_minus) {
        sign = kind == lex_minus ? -1 : 1;
        lx.skip();
        kind = lx.peek(t);
    }
    double value;
    // Any other token becomes NaN, so the single finite check below rejects both a missing number
    // and an infinite or NaN real.
    if (kind == lex_integer)
        value = double(t.integer);
    else if (kind == lex_real)
        value = t.real;
    else
        value = NAN;
    // Infinite or undefined coordinates would poison every later computation.
    if (!std::isfinite(value)) {
        svg_log_at(5, t, "expected a number");
        return false;
    }
    lx.skip();
    out = sign * value;
    return true;
}

// Short-circuits, so x may already be written when y fails.
bool svg_read_point(lexer& lx, double& x, double& y) { return svg_read_number(lx, x) && svg_read_number(lx, y); }

// out is zeroed first, so a missing attribute gives 0; only the first number is read, and any text
// after it is not checked.
bool svg_read_number_attribute(const string* value, double& out)
{
    out = 0;
    if (!value)
        return true;
    svg_value_lexer v(*value, 6);
    return svg_read_number(v.lx, out);
}

// Operand counts of the path commands, indexed by kind.
struct path_operands {
    int8_t points;
    int8_t scalars;
};
// Each row gives how many points, then how many scalars, one command of that kind consumes;
// read_operands reads all the points before the scalars.
static const path_operands operand_table[11] = {{0, 0}, {1, 0}, {1, 0}, {0, 1}, {0, 1}, {2, 0},
                                                {1, 0}, {3, 0}, {2, 0}, {2, 3}, {0, 0}};

static int32_t kind_of_letter(int c)
{
    // Setting bit 0x20 lowercases an ASCII letter, so 'M' (0x4D) and 'm' (0x6D) both match; 0
    // marks an unknown letter, and the caller takes relative or absolute from the original case.
    switch (c | 0x20) {
    case 'm': return svg_move;
    case 'l': return svg_line;
    case 'h': return svg_horizontal;
    case 'v': return svg_vertical;
    case 'q': return svg_quadratic;
    case 't': return svg_smooth_quadratic;
    case 'c': return svg_cubic;
    case 's': return svg_smooth_cubic;
    case 'a': return svg_arc;
    case 'z': return svg_close;
    default: return 0;
    }
}

// An arc flag: blanks and commas skipped, then "0" or "1" (a line break is no blank).
static bool read_flag(stream& s, double& out)
{
    // Bytes come straight from the stream, not the lexer, so flags need no separators: in "A5 5 0
    // 1020 30" the flags are 1 and 0, and the end point is (20, 30).
    int c = s.read_byte();
    while (c == ' ' || c == '\t' || c == ',')
        c = s.read_byte();
    if (c != '0' && c != '1')
        return false;
    out = c - '0';
    return true;
}

static bool read_operands(svg_document& doc, lexer& lx, int32_t kind)
{
    // Arcs mix points and flags, so they bypass the table. Radii and end go to points; rotation,
    // large-arc and sweep go to scalars, in that order.
    if (kind == svg_arc) {
        svg_point radii, end;
        double rotation, large, sweep;
        if (!svg_read_point(lx, radii.x, radii.y) || !svg_read_number(lx, rotation) ||
            !read_flag(*lx.stream(), large) || !read_flag(*lx.stream(), sweep) || !svg_read_point(lx, end.x, end.y))
            return false;
        doc.points.push(radii);
        doc.points.push(end);
        doc.scalars.push(rotation);
        doc.scalars.push(large);
        doc.scalars.push(sweep);
        return true;
    }
    for (int32_t i = 0; i < operand_table[kind].points; ++i) {
        svg_point p;
        if (!svg_read_point(lx, p.x, p.y))
            return false;
        doc.points.push(p);
    }
    for (int32_t i = 0; i < operand_table[kind].scalars; ++i) {
        double v;
        if (!svg_read_number(lx, v))
            return false;
        doc.scalars.push(v);
    }
    return true;
}

// Command letters are found by reading raw bytes. Any other byte is pushed back so the lexer can
// read a number, which repeats the last command. On failure, the commands and operands already
// appended stay in the document.
bool svg_read_path_data(svg_document& doc, const string& text)
{
    svg_value_lexer v(text, 7);
    stream& s = v.source;
    int32_t kind = 0;
    int32_t relative = 0;
    for (;;) {
        int c = s.read_byte();
        if (c < 0)
            return true;
        // Commas, spaces and every control byte at or below 32 only separate tokens.
        if (c == ',' || c <= 32)
            continue;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            kind = kind_of_letter(c);
            if (kind == 0) {
                char letter[2] = {char(c), 0};
                svg_log_at_line(5, v.lx, "invalid opcode: %s", letter);
                return false;
            }
            relative = c >= 'a' ? 1 : 0;
            // A close command carries the absolute flag whatever its case.
            if (kind == svg_close)
                relative = 0;
        } else {
            s.unread_byte(c);
            // Numbers before any command, or after a close (which resets kind to 0), are refused.
            if (kind == 0) {
                svg_log_at_line(5, v.lx, "invalid last opcode");
                return false;
            }
        }
        svg_command cmd;
        cmd.kind = kind;
        cmd.flags = relative;
        // The command records half-open ranges [first, end) into the document's points and
        // scalars, taken before and after its operands are read.
        cmd.first_point = doc.points.count;
        cmd.first_scalar = doc.scalars.count;
        if (!read_operands(doc, v.lx, kind))
            return false;
        cmd.end_point = doc.points.count;
        cmd.end_scalar = doc.scalars.count;
        doc.commands.push(cmd);
        // Coordinate pairs after a move are lines with the same relative flag: "m 0 0 10 10" gives
        // a move, then a relative line to (10, 10).
        if (kind == svg_move)
            kind = svg_line;
        else if (kind == svg_close)
            kind = 0;
    }
}

// The SVG matrix(a b c d e f) is stored as the nine values a c e, b d f, 0 0 1, so e and f form
// the translation column.
static matrix3 svg_matrix(double a, double b, double c, double d, double e, double f)
{
    return {{a, c, e, b, d, f, 0, 0, 1}};
}

// π/180, which turns degrees into radians.
static constexpr double degrees = 0.017453292519943295;

// One transform of a list; `t` holds the name token already consumed.
static bool read_transform(lexer& lx, const lexer_token& name, matrix3& out)
{
    static const char* const names[] = {"matrix", "translate", "scale", "rotate", "skewX", "skewY"};
    int32_t which = -1;
    if (name.kind == lex_identifier) {
        // Names are matched case-sensitively, so "Rotate" is unknown.
        for (int32_t i = 0; i < 6; ++i) {
            if (std::strcmp(name.text(), names[i]) == 0)
                which = i;
        }
    }
    if (which < 0) {
        svg_log_at(5, name, "unknown transform");
        return false;
    }
    lexer_token t;
    if (lx.peek(t) != lex_paren_open) {
        svg_log_at(5, t, "expected '('");
        return false;
    }
    lx.skip();
    double n[6] = {0, 0, 0, 0, 0, 0};
    int32_t count = 0;
    // Reads up to six numbers, stopping at ')' or the end of the value; numbers not given stay 0.
    while (count < 6 && lx.peek(t) != lex_paren_close && t.kind != lex_end) {
        if (!svg_read_number(lx, n[count]))
            return false;
        ++count;
    }
    // A seventh number also ends the loop and fails here, since ')' is not next.
    if (lx.peek(t) != lex_paren_close) {
        svg_log_at(5, t, "expected ')'");
        return false;
    }
    // matrix needs all six numbers and the others at least one. rotate takes one or three, so two
    // is refused. Extra numbers are read but unused, as in translate(1 2 3).
    static const int8_t least[6] = {6, 1, 1, 1, 1, 1};
    if (count < least[which] || (which == 3 && count == 2)) {
        svg_log_at(5, t, "expected a number");
        return false;
    }
    lx.skip();
    switch (which) {
    case 0: out = svg_matrix(n[0], n[1], n[2], n[3], n[4], n[5]); break;
    // translate(5) gives ty 0, and scale(2) gives sy = sx = 2.
    case 1: out = svg_matrix(1, 0, 0, 1, n[0], count > 1 ? n[1] : 0); break;
    case 2: out = svg_matrix(n[0], 0, 0, count > 1 ? n[1] : n[0], 0, 0); break;
    case 3: {
        double a = n[0] * degrees, cs = std::cos(a), sn = std::sin(a);
        out = svg_matrix(cs, sn, -sn, cs, 0, 0);
        if (count >= 3)
            out = svg_matrix(1, 0, 0, 1, n[1], n[2]) * out * svg_matrix(1, 0, 0, 1, -n[1], -n[2]);
        break;
    }
    case 4: out = svg_matrix(1, 0, std::tan(n[0] * degrees), 1, 0, 0); break;
    default: out = svg_matrix(1, std::tan(n[0] * degrees), 0, 1, 0, 0); break;
    }
    return true;
}

bool svg_read_transform_list(lexer& lx, matrix3& out)
{
    // The list starts as the identity, so an empty value yields it.
    out = matrix3::identity();
    lexer_token name;
    while (lx.next(name) != lex_end) {
        matrix3 t;
        if (!read_transform(lx, name, t))
            return false;
        // Transforms may be separated by one optional comma.
        lx.accept(lex_comma);
        // Multiplying on the right keeps the text order: "translate(10) scale(2)" gives T·S, so a
        // point is scaled before it is translated.
        out = out * t;
    }
    return true;
}

}  // namespace tessel
