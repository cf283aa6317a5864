/*
 * Converts text between UTF-8, UTF-16 and four single-byte code pages, each conversion first
 * resolving encoding_default against a process-wide setting. Code pages go through lookup tables
 * in both directions. UTF-8 is decoded and encoded by hand, with a variant that reads undecodable
 * bytes as ISO-8859-1. Every conversion writes through an output cursor that either only counts
 * (no buffer) or writes until the next character does not fit, so a caller can measure first and
 * then convert into a buffer of that size.
 */
#include "framework/core/text_encoding.h"

#include "framework/core/code_page_tables.h"

#include <atomic>
#include <cstring>

namespace tessel {

namespace {

// Written once at start-up; relaxed is enough, the value never changes afterwards.
std::atomic<int32_t> g_default_encoding{encoding_utf8};

int32_t resolve(int32_t encoding)
{
    return encoding == encoding_default ? g_default_encoding.load(std::memory_order_relaxed)
                                        : encoding;
}

const code_page_table* code_page_of(int32_t encoding)
{
    // Relies on the four code-page identifiers being consecutive and in the same order as
    // code_page_tables: encoding_iso8859_1 (2) takes index 0 and encoding_windows1250 (5) takes
    // index 3.
    if (encoding >= encoding_iso8859_1 && encoding <= encoding_windows1250)
        return &code_page_tables[encoding - encoding_iso8859_1];
    return nullptr;
}

int32_t code_page_to_unicode(const code_page_table& table, char byte)
{
    int32_t cp = table.forward[uint8_t(byte)];
    // A negative table entry marks a byte the code page does not define; it comes out as '?'.
    return cp < 0 ? '?' : cp;
}

int32_t unicode_to_code_page(const code_page_table& table, int32_t cp)
{
    if (cp < 0 || cp > 0xffff)
        return '?';
    // Two-level lookup: the entry for the high byte gives the start of a 256-entry block (negative
    // when the page has no character of that block), and the low byte indexes into it.
    int32_t page = table.reverse[cp >> 8];
    if (page < 0)
        return '?';
    int32_t byte = table.reverse[page + (cp & 255)];
    return byte < 0 ? '?' : byte;
}

// Output cursor shared by the conversions: counts when there is no buffer, else writes
// until the next item does not fit.
template <typename T>
struct output {
    T* data;
    int32_t size;
    int32_t count = 0;
    bool full = false;

    // A null buffer or a non-positive size switches to counting only, so count then holds the size
    // needed.
    bool measuring() const { return data == nullptr || size <= 0; }
};

bool put_utf8(output<char>& out, int32_t cp)
{
    if (out.measuring()) {
        out.count += utf8_sequence_length(cp);
        return true;
    }
    int32_t n = utf8_encode(cp, out.data + out.count, out.data + out.size);
    // utf8_encode writes nothing on a short buffer, so a character is never cut; full records why
    // the loop stopped.
    if (n == 0) {
        out.full = true;
        return false;
    }
    out.count += n;
    return true;
}

template <typename T>
bool put_unit(output<T>& out, int32_t value)
{
    if (!out.measuring()) {
        if (out.count >= out.size) {
            out.full = true;
            return false;
        }
        out.data[out.count] = T(value);
    }
    out.count++;
    return true;
}

// The next character of UTF-8 text for a conversion: a broken sequence yields '?' and
// resumes at the byte that broke it (at least one byte on), so a valid character right
// after a broken lead is kept.
int32_t next_utf8_char(const char*& p, const char* end, bool latin1_fallback)
{
    if (latin1_fallback)
        return utf8_decode_or_latin1(p, end);
    const char* start = p;
    int32_t cp = utf8_decode(p, end);
    if (cp < 0) {
        // An invalid lead byte leaves the cursor where it was; stepping one byte keeps the
        // caller's loop from spinning on it.
        if (p == start)
            ++p;
        return '?';
    }
    return cp;
}

}  // namespace

bool set_default_encoding(int32_t encoding)
{
    g_default_encoding.store(encoding == encoding_default ? encoding_utf8 : encoding,
                             std::memory_order_relaxed);
    return true;
}

int32_t default_encoding()
{
    return g_default_encoding.load(std::memory_order_relaxed);
}

int32_t utf8_decode(const char*& cursor, const char* end)
{
    if (cursor >= end)
        return -1;
    uint8_t lead = uint8_t(*cursor);
    if (lead < 0x80) {
        ++cursor;
        return lead;
    }
    int32_t follow;
    int32_t value;
    // The lead byte gives the number of continuation bytes and its payload bits; for example 0xC3
    // 0xA9 starts with value 3 and becomes (3 << 6) | 0x29 = 0xE9.
    if ((lead & 0xe0) == 0xc0) {
        follow = 1;
        value = lead & 0x1f;
    } else if ((lead & 0xf0) == 0xe0) {
        follow = 2;
        value = lead & 0x0f;
    } else if ((lead & 0xf8) == 0xf0) {
        follow = 3;
        value = lead & 0x07;
    } else if ((lead & 0xfc) == 0xf8) {
        follow = 4;
        value = lead & 0x03;
    } else if ((lead & 0xfe) == 0xfc) {
        follow = 5;
        value = lead & 0x01;
    } else {
        return -1;  // a continuation byte, 0xFE or 0xFF
    }
    ++cursor;
    for (; follow > 0; --follow) {
        if (cursor >= end)
            return -1;
        uint8_t b = uint8_t(*cursor);
        if ((b & 0xc0) != 0x80)
            return -1;
        ++cursor;
        value = int32_t(uint32_t(value) << 6 | (b & 0x3fu));
    }
    return value;
}

int32_t utf8_decode_or_latin1(const char*& cursor, const char* end)
{
    if (cursor >= end)
        return -1;
    const char* p = cursor;
    int32_t cp = utf8_decode(p, end);
    // Only a positive result is taken from the decoder; a NUL byte falls to the one-byte path,
    // which yields the same 0.
    if (cp > 0) {
        cursor = p;
        return cp;
    }
    return uint8_t(*cursor++);
}

int32_t utf8_sequence_length(int32_t cp)
{
    if (cp < 0)
        return 0;
    if (cp < 0x80)
        return 1;
    if (cp < 0x800)
        return 2;
    if (cp <= 0xffff)
        return 3;
    if (cp <= 0x1fffff)
        return 4;
    if (cp <= 0x3ffffff)
        return 5;
    return 6;
}

int32_t utf8_encode(int32_t cp, char* out, char* out_end)
{
    if (cp < 0)
        cp = '?';
    int32_t n = utf8_sequence_length(cp);
    // The whole sequence must fit before any byte is written, which is what lets put_utf8 stop on
    // a character boundary.
    if (out == nullptr || out_end - out < n)
        return 0;
    if (n == 1) {
        out[0] = char(cp);
        return 1;
    }
    static const uint8_t lead_marks[7] = {0, 0, 0xc0, 0xe0, 0xf0, 0xf8, 0xfc};
    uint32_t v = uint32_t(cp);
    // Continuation bytes are filled from the end, six bits each, and the remaining high bits join
    // the lead mark: 0xE9 gives 0xA9 and then 0xC3 in front of it.
    for (int32_t i = n - 1; i > 0; --i) {
        out[i] = char(0x80 | (v & 0x3f));
        v >>= 6;
    }
    out[0] = char(lead_marks[n] | v);
    return n;
}

int32_t encoding_to_utf8(const char* text, int32_t count, char* out, int32_t out_size,
                         int32_t encoding)
{
    if (text == nullptr || count <= 0)
        return 0;
    encoding = resolve(encoding);
    output<char> o{out, out_size};
    if (encoding == encoding_utf8_or_latin1) {
        const char* p = text;
        const char* end = text + count;
        // A false return from put_utf8 ends the loop once the buffer is full; the count then
        // covers only the whole characters written.
        while (p < end && put_utf8(o, utf8_decode_or_latin1(p, end))) {
        }
        return o.count;
    }
    if (const code_page_table* table = code_page_of(encoding)) {
        for (int32_t i = 0; i < count && put_utf8(o, code_page_to_unicode(*table, text[i])); ++i) {
        }
        return o.count;
    }
    // UTF-8 (and any unknown identifier): the bytes as they are.
    if (o.measuring())
        return count;
    int32_t n = count < out_size ? count : out_size;
    std::memcpy(out, text, size_t(n));
    return n;
}

int32_t encoding_to_utf16(const char* text, int32_t count, char16_t* out, int32_t out_capacity,
                          int32_t encoding)
{
    if (text == nullptr || count <= 0)
        return 0;
    encoding = resolve(encoding);
    output<char16_t> o{out, out_capacity};
    if (const code_page_table* table = code_page_of(encoding)) {
        for (int32_t i = 0; i < count && put_unit(o, code_page_to_unicode(*table, text[i])); ++i) {
        }
        return o.count;
    }
    bool latin1_fallback = encoding == encoding_utf8_or_latin1;
    const char* p = text;
    const char* end = text + count;
    while (p < end) {
        int32_t cp = next_utf8_char(p, end, latin1_fallback);
        // Each code point yields exactly one unit, so the returned count equals the number of
        // characters decoded before the buffer filled.
        if (!put_unit(o, cp > 0xffff ? '?' : cp))
            break;
    }
    return o.count;
}

int32_t utf16_to_encoding(const char16_t* units, int32_t count, char* out, int32_t out_size,
                          int32_t encoding)
{
    if (units == nullptr || count <= 0)
        return 0;
    encoding = resolve(encoding);
    output<char> o{out, out_size};
    if (const code_page_table* table = code_page_of(encoding)) {
        for (int32_t i = 0; i < count && put_unit(o, unicode_to_code_page(*table, units[i])); ++i) {
        }
        return o.count;
    }
    // A UTF-16 unit is at most 0xFFFF, so each one takes one to three bytes in UTF-8.
    for (int32_t i = 0; i < count && put_utf8(o, units[i]); ++i) {
    }
    return o.count;
}

}  // namespace tessel
