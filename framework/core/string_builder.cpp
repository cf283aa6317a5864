#include "framework/core/string_builder.h"

#include "framework/core/string.h"
#include "framework/core/text_encoding.h"
#include "framework/core/text_format.h"

#include <cstring>

namespace tessel {

char* string_builder::reserve(int32_t n)
{
    unterminate();
    if (int64_t(text.count) + n > INT32_MAX)
        array_detail::count_overflow();
    text.grow(text.count + n);
    return text.data + text.count;
}

void string_builder::terminate()
{
    if (!terminated) {
        *reserve(1) = 0;
        text.count++;
        terminated = 1;
    }
}

string_builder& string_builder::append_bytes(const char* bytes, int32_t count)
{
    if (bytes == nullptr || count <= 0)
        return *this;
    char* out = reserve(count);
    std::memcpy(out, bytes, size_t(count));
    text.count += count;
    return *this;
}

string_builder& string_builder::append(const string& s)
{
    return append_bytes(s.c_str(), s.length());
}

string_builder& string_builder::append_cstr(const char* s)
{
    return s ? append_bytes(s, int32_t(std::strlen(s))) : *this;
}

string_builder& string_builder::append_char(int32_t code_point)
{
    char bytes[8];
    return append_bytes(bytes, utf8_encode(code_point, bytes, bytes + sizeof bytes));
}

string_builder& string_builder::appendf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    appendf_v(format, args);
    va_end(args);
    return *this;
}

string_builder& string_builder::appendf_v(const char* format, va_list args)
{
    // Short texts are formatted on the stack; longer ones straight into the storage
    // after a second pass.
    char small[256];
    va_list again;
    va_copy(again, args);
    int32_t full = format_text_v(small, int32_t(sizeof small), format, args);
    int32_t n = full < format_max_length ? full : format_max_length;
    if (n < int32_t(sizeof small)) {
        append_bytes(small, int32_t(strnlen(small, size_t(n))));
    } else {
        char* out = reserve(n + 1);
        format_text_v(out, n + 1, format, again);
        text.count += int32_t(strnlen(out, size_t(n)));
    }
    va_end(again);
    return *this;
}

string_builder& string_builder::printf(const char* format, ...)
{
    clear();
    va_list args;
    va_start(args, format);
    appendf_v(format, args);
    va_end(args);
    return *this;
}

string_builder& string_builder::append_html(const text_ref& t, bool line_breaks)
{
    for (int32_t i = 0; i < t.length; ++i) {
        char c = t.text[i];
        switch (c) {
        case '"': append_bytes("&quot;", 6); break;
        case '&': append_bytes("&amp;", 5); break;
        case '\'': append_bytes("&#39;", 5); break;
        case '<': append_bytes("&lt;", 4); break;
        case '>': append_bytes("&gt;", 4); break;
        case '\n':
            if (line_breaks)
                append_bytes("<br>", 4);
            append_bytes(&c, 1);
            break;
        default: append_bytes(&c, 1); break;
        }
    }
    return *this;
}

string_builder& string_builder::append_grouped_int(int64_t value)
{
    // The magnitude is taken in unsigned arithmetic, where the most negative value has
    // one.
    uint64_t v = uint64_t(value);
    if (value < 0) {
        append_bytes("-", 1);
        v = 0 - v;
    }
    if (v == 0)
        return append_bytes("0", 1);
    int32_t groups[7];
    int32_t n = 0;
    while (v >= 1000) {
        groups[n++] = int32_t(v % 1000);
        v /= 1000;
    }
    appendf("%d", int32_t(v));
    while (n > 0)
        appendf(" %03d", groups[--n]);
    return *this;
}

namespace {

// (v + half) / unit for v >= 0 without overflow near the top of int64.
int64_t rounded_units(int64_t v, int64_t unit)
{
    return v / unit + (v % unit >= unit / 2 ? 1 : 0);
}

// v < factor x base, without forming a product beyond int64.
bool below_scaled(int64_t v, int64_t base, int64_t factor)
{
    if (base > 0)
        return v < 0 || v / factor < base;  // v < f x b exactly when floor(v / f) < b
    if (base < INT64_MIN / factor)
        return false;
    return v < base * factor;
}

}  // namespace

string_builder& string_builder::append_count(int64_t value, int64_t base)
{
    if (value < base)
        return append_grouped_int(value);
    // Here value >= base; a base at or below zero shortens every value from there, so a
    // negative value is rounded as its magnitude is and keeps its sign.
    bool negative = value < 0;
    int64_t magnitude = negative ? (value == INT64_MIN ? INT64_MAX : -value) : value;
    auto shortened = [&](int64_t unit, const char* suffix) -> string_builder& {
        int64_t r = rounded_units(magnitude, unit);
        append_grouped_int(negative ? -r : r);
        return append_cstr(suffix);
    };
    if (below_scaled(value, base, 1000))
        return shortened(1000, " k");
    if (below_scaled(value, base, 1000000))
        return shortened(1000000, " m");
    return shortened(1000000000, " b");
}

string_builder& string_builder::append_duration_ms(int64_t t)
{
    if (t < 1000)
        return appendf("%lld ms", (long long)t);
    int64_t s = t / 1000 + (t % 1000 >= 500 ? 1 : 0);
    int64_t m = s / 60;
    if (s < 3600)
        return appendf("%02lld:%02lld", (long long)m, (long long)(s - 60 * m));
    int64_t h = s / 3600;
    return appendf("%02lld:%02lld:%02lld", (long long)h, (long long)(m - 60 * h), (long long)(s - 60 * m));
}

text_ref string_builder::view()
{
    if (empty())
        return text_ref{};
    terminate();
    return text_ref{text.data, text.count - 1, 0};
}

const char* string_builder::c_str()
{
    terminate();
    return text.data;
}

int32_t string_builder::column() const
{
    int32_t end = length();
    int32_t i = end;
    while (i > 0 && text.data[i - 1] != '\n' && text.data[i - 1] != '\r')
        --i;
    return 1 + end - i;
}

void string_builder::reset()
{
    // The flag goes with the count: a flag left set would make the next append drop a
    // byte that is not there.
    text.release();
    terminated = 0;
}

void string_builder::swap(string_builder& other)
{
    // Both sides drop their terminators first, so each text stays consistent with its
    // flag whether or not the caller copies flags afterwards.
    unterminate();
    other.unterminate();
    bool this_inline = text.on_inline_buffer();
    bool other_inline = other.text.on_inline_buffer();
    if (this_inline || other_inline) {
        // Inline buffers cannot change owners: their bytes change places instead.
        int32_t a = this_inline ? text.count : 0;
        int32_t b = other_inline ? other.text.count : 0;
        int32_t n = a > b ? a : b;
        char* mine = text.inline_buffer();
        char* theirs = other.text.inline_buffer();
        for (int32_t i = 0; i < n; ++i) {
            char t = mine[i];
            mine[i] = theirs[i];
            theirs[i] = t;
        }
    }
    char* data = text.data;
    int32_t count = text.count, capacity = text.capacity;
    text.data = other.text.data;
    text.count = other.text.count;
    text.capacity = other.text.capacity;
    other.text.data = data;
    other.text.count = count;
    other.text.capacity = capacity;
    if (text.data == other.text.inline_buffer())
        text.data = text.inline_buffer();
    if (other.text.data == text.inline_buffer())
        other.text.data = other.text.inline_buffer();
}

bool string_builder::format_literal(const text_ref& format, int32_t& position)
{
    const char* f = format.text;
    int32_t n = format.length;
    int32_t pending = position;  // start of literal bytes not yet appended
    int32_t i = position;
    while (i < n) {
        char c = f[i];
        if (c != '{' && c != '}') {
            ++i;
            continue;
        }
        if (i + 1 < n && f[i + 1] == c) {
            // "{{" or "}}": one brace of literal text.
            append_bytes(f + pending, i + 1 - pending);
            i += 2;
            pending = i;
            continue;
        }
        append_bytes(f + pending, i - pending);
        position = i;
        return true;
    }
    append_bytes(f + pending, n - pending);
    position = n;
    return false;
}

bool string_builder::format_finish(const text_ref& format, int32_t position)
{
    bool open_placeholder = false;
    while (format_literal(format, position)) {
        if (format.text[position] == '{')
            open_placeholder = true;
        // A lone brace that is no placeholder of an argument stays as text.
        append_bytes(format.text + position, 1);
        ++position;
    }
    if (open_placeholder)
        return false;
    c_str();
    return true;
}

bool string_builder::format_braces(const text_ref& format, const text_ref* args, int32_t count)
{
    int32_t position = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (format_literal(format, position)) {
            while (position < format.length && format.text[position] != '}')
                ++position;
            if (position < format.length)
                ++position;
            append_text_ref(args[i]);
        }
    }
    return format_finish(format, position);
}

}  // namespace tessel
