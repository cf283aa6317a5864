// The JSON writer: the indented text the configuration records are saved in. One
// value per line, tab-indented, keys in insertion order, a final line feed. Numbers
// are printed with 20 significant digits, which reads back as the same double.
//
// Two numbers need care so that everything written reads back: infinities and NaN,
// which no JSON reader accepts, are written as null; and whole numbers of 2^64 and
// above, which "%.20g" prints as plain digits that overflow the lexer's 64-bit
// integers, get a ".0" so that they are read as reals.
#include "framework/core/json_value.h"

#include "framework/core/string_builder.h"
#include "framework/core/text_format.h"

#include <cmath>
#include <cstring>

namespace tessel {

namespace {

void append_number(string_builder& out, double v)
{
    if (!std::isfinite(v)) {
        out.append_cstr("null");
        return;
    }
    char text[64];
    int32_t n = format_text(text, int32_t(sizeof text), "%.20g", v);
    out.append_bytes(text, n);
    if (std::fabs(v) >= 18446744073709551616.0 && !std::strpbrk(text, ".e"))
        out.append_cstr(".0");
}

void append_quoted(string_builder& out, const string& s)
{
    out.append_cstr("\"");
    out.append(s.escape());
    out.append_cstr("\"");
}

void append_tabs(string_builder& out, int32_t depth)
{
    static const char tabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
    while (depth > 0) {
        int32_t n = depth < 16 ? depth : 16;
        out.append_bytes(tabs, n);
        depth -= n;
    }
}

bool write_value(const json_value& v, string_builder& out, int32_t depth)
{
    switch (v.type) {
    case json_null: out.append_cstr("null"); return true;
    case json_bool: out.append_cstr(v.boolean ? "true" : "false"); return true;
    case json_number: append_number(out, v.number); return true;
    case json_string: append_quoted(out, v.text); return true;
    case json_array:
        if (v.items.count == 0) {
            out.append_cstr("[]");
            return true;
        }
        out.append_cstr("[\n");
        for (int32_t i = 0; i < v.items.count; ++i) {
            append_tabs(out, depth + 1);
            if (!write_value(v.items[i], out, depth + 1))
                return false;
            out.append_cstr(i + 1 < v.items.count ? ",\n" : "\n");
        }
        append_tabs(out, depth);
        out.append_cstr("]");
        return true;
    case json_object:
        if (v.members.count() == 0) {
            out.append_cstr("{}");
            return true;
        }
        out.append_cstr("{\n");
        for (int32_t i = 0; i < v.members.count(); ++i) {
            const json_member& m = v.members[i];
            append_tabs(out, depth + 1);
            append_quoted(out, m.key);
            out.append_cstr(" : ");
            if (!write_value(m.value, out, depth + 1))
                return false;
            out.append_cstr(i + 1 < v.members.count() ? ",\n" : "\n");
        }
        append_tabs(out, depth);
        out.append_cstr("}");
        return true;
    default: return false;
    }
}

}  // namespace

bool json_value::write_text(const json_value& value, string_builder& out)
{
    if (!write_value(value, out, 0))
        return false;
    out.append_cstr("\n");
    return true;
}

}  // namespace tessel
