// The JSON writer: the indented text the configuration records are saved in. One
// value per line, tab-indented, keys in insertion order, a final line feed. Numbers
// are printed with 20 significant digits, which reads back as the same double.
//
// Two numbers need care so that everything written reads back: infinities and NaN,
// which no JSON reader accepts, are written as null; and whole numbers of 2^64 and
// above, which "%.20g" prints as plain digits that overflow the lexer's 64-bit
// integers, get a ".0" so that they are read as reals.
//
// Strings are written so that any JSON reader takes them: UTF-8 text as it is, the
// quote and backslash escaped, control characters by their short escapes (\b \f \n
// \r \t) or as "\u00XX". Bytes that are not valid UTF-8 cannot be written as JSON
// text at all; they keep the reader's own "\xHH" form, so our files still read back
// byte for byte (and text that is valid UTF-8 never produces one).
#include "framework/core/json_value.h"

#include "framework/core/string_builder.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace tessel {

namespace {

// The writer's output: a cursor straight into the builder's storage, made room for a
// piece at a time, so that each byte written costs a store instead of a call. The
// builder's count is brought up to date by finish().
class json_sink {
public:
    explicit json_sink(string_builder& out) : m_out(out)
    {
        // The builder may hold its terminating zero: the text continues over it.
        if (out.terminated) {
            out.text.count--;
            out.terminated = 0;
        }
        m_at = out.text.data + out.text.count;
        m_end = out.text.data + out.text.room();
    }
    // Room for n more bytes at the cursor.
    char* room(int32_t n)
    {
        if (m_end - m_at < n)
            make_room(n);
        return m_at;
    }
    void advance(int32_t n) { m_at += n; }
    void bytes(const char* p, int32_t n)
    {
        std::memcpy(room(n), p, size_t(n));
        m_at += n;
    }
    template <size_t N>
    void put(const char (&text)[N])
    {
        bytes(text, int32_t(N - 1));
    }
    void byte(char c)
    {
        *room(1) = c;
        ++m_at;
    }
    void finish() { m_out.text.count = int32_t(m_at - m_out.text.data); }

private:
    void make_room(int32_t n)
    {
        finish();
        int64_t want = int64_t(m_out.text.count) + n;
        if (want > INT32_MAX)
            array_detail::count_overflow();
        m_out.text.grow(int32_t(want));
        m_at = m_out.text.data + m_out.text.count;
        m_end = m_out.text.data + m_out.text.room();
    }

    string_builder& m_out;
    char* m_at;
    char* m_end;
};

void append_number(json_sink& out, double v)
{
    if (!std::isfinite(v)) {
        out.put("null");
        return;
    }
    // Whole numbers well inside the exactly representable range (most numbers in our
    // files) print as their digits, the text "%.20g" gives them; -0 takes the long way.
    if (std::fabs(v) < 1e15 && v == std::trunc(v) && (v != 0 || !std::signbit(v))) {
        char digits[24];
        int32_t at = int32_t(sizeof digits);
        int64_t whole = int64_t(v);
        uint64_t left = whole < 0 ? uint64_t(-whole) : uint64_t(whole);
        do {
            digits[--at] = char('0' + left % 10);
            left /= 10;
        } while (left != 0);
        if (whole < 0)
            digits[--at] = '-';
        out.bytes(digits + at, int32_t(sizeof digits) - at);
        return;
    }
    // The text of "%.20g", made in one conversion.
    char text[64];
    char* end = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 20).ptr;
    *end = 0;
    int32_t n = int32_t(end - text);
    out.bytes(text, n);
    if (std::fabs(v) >= 18446744073709551616.0 && !std::strpbrk(text, ".e"))
        out.put(".0");
}

// The length of the valid UTF-8 sequence at p (shortest form, no surrogates, at most
// U+10FFFF), or 0 when the bytes there are not one.
int32_t utf8_sequence(const uint8_t* p, int32_t left)
{
    uint8_t c = p[0];
    int32_t n;
    uint8_t lo = 0x80, hi = 0xbf;
    if (c >= 0xc2 && c <= 0xdf) {
        n = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
        n = 3;
        if (c == 0xe0)
            lo = 0xa0;  // overlong
        else if (c == 0xed)
            hi = 0x9f;  // surrogates
    } else if (c >= 0xf0 && c <= 0xf4) {
        n = 4;
        if (c == 0xf0)
            lo = 0x90;  // overlong
        else if (c == 0xf4)
            hi = 0x8f;  // beyond U+10FFFF
    } else {
        return 0;
    }
    if (left < n || p[1] < lo || p[1] > hi)
        return 0;
    for (int32_t i = 2; i < n; ++i) {
        if (p[i] < 0x80 || p[i] > 0xbf)
            return 0;
    }
    return n;
}

// Bytes that go out as they are inside quotes: printable ASCII but the quote and the
// backslash. UTF-8 sequences are checked one by one.
struct plain_bytes {
    bool table[256];
    constexpr plain_bytes() : table()
    {
        for (int c = 0x20; c < 0x7f; ++c)
            table[c] = c != '"' && c != '\\';
    }
};
constexpr plain_bytes plain{};

void append_quoted(json_sink& out, const string& s)
{
    static const char hex[] = "0123456789abcdef";
    const uint8_t* p = reinterpret_cast<const uint8_t*>(s.c_str());
    int32_t n = s.length();
    // The common case, text without a byte to escape, goes out in one copy.
    int32_t i = 0;
    while (i < n && plain.table[p[i]])
        ++i;
    if (i == n) {
        char* to = out.room(n + 2);
        to[0] = '"';
        std::memcpy(to + 1, p, size_t(n));
        to[n + 1] = '"';
        out.advance(n + 2);
        return;
    }
    out.byte('"');
    int32_t run = 0;  // start of the bytes that go out as they are
    while (i < n) {
        uint8_t c = p[i];
        if (plain.table[c]) {
            ++i;
            continue;
        }
        int32_t length = c >= 0x80 ? utf8_sequence(p + i, n - i) : 0;
        if (length > 0) {
            i += length;
            continue;
        }
        out.bytes(reinterpret_cast<const char*>(p + run), i - run);
        char e = 0;
        switch (c) {
        case '"': e = '"'; break;
        case '\\': e = '\\'; break;
        case 8: e = 'b'; break;
        case 9: e = 't'; break;
        case 10: e = 'n'; break;
        case 12: e = 'f'; break;
        case 13: e = 'r'; break;
        default: break;
        }
        if (e) {
            char pair[2] = {'\\', e};
            out.bytes(pair, 2);
        } else if (c < 0x80) {
            char code[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            out.bytes(code, 6);
        } else {
            char code[4] = {'\\', 'x', hex[c >> 4], hex[c & 15]};
            out.bytes(code, 4);
        }
        run = ++i;
    }
    out.bytes(reinterpret_cast<const char*>(p + run), n - run);
    out.byte('"');
}

void append_tabs(json_sink& out, int32_t depth)
{
    char* to = out.room(depth);
    std::memset(to, '\t', size_t(depth));
    out.advance(depth);
}

bool write_value(const json_value& v, json_sink& out, int32_t depth)
{
    switch (v.type) {
    case json_null: out.put("null"); return true;
    case json_bool:
        if (v.boolean)
            out.put("true");
        else
            out.put("false");
        return true;
    case json_number: append_number(out, v.number); return true;
    case json_string: append_quoted(out, v.text); return true;
    case json_array:
        if (v.items.count == 0) {
            out.put("[]");
            return true;
        }
        out.put("[\n");
        for (int32_t i = 0; i < v.items.count; ++i) {
            append_tabs(out, depth + 1);
            if (!write_value(v.items[i], out, depth + 1))
                return false;
            if (i + 1 < v.items.count)
                out.put(",\n");
            else
                out.byte('\n');
        }
        append_tabs(out, depth);
        out.byte(']');
        return true;
    case json_object:
        if (v.members.count() == 0) {
            out.put("{}");
            return true;
        }
        out.put("{\n");
        for (int32_t i = 0; i < v.members.count(); ++i) {
            const json_member& m = v.members[i];
            append_tabs(out, depth + 1);
            append_quoted(out, m.key);
            out.put(" : ");
            if (!write_value(m.value, out, depth + 1))
                return false;
            if (i + 1 < v.members.count())
                out.put(",\n");
            else
                out.byte('\n');
        }
        append_tabs(out, depth);
        out.byte('}');
        return true;
    default: return false;
    }
}

}  // namespace

bool json_value::write_text(const json_value& value, string_builder& out)
{
    json_sink sink(out);
    bool ok = write_value(value, sink, 0);
    if (ok)
        sink.byte('\n');
    sink.finish();
    return ok;
}

}  // namespace tessel
