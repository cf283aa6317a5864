// string_builder: growable text on the stack of the function that assembles it
// (protocol lines, log messages, file names, JSON, crosstables, PGN). The first 1025
// bytes live inside the object; longer text moves to the calling thread's scratch
// arena, so a builder is used and destroyed on the thread that made it.
//
// view() and c_str() append a terminating zero once, counted in `text.count` and
// marked by `terminated`; every append removes it first.
#pragma once

#include "framework/core/array.h"
#include "framework/core/text_ref.h"

#include <cstdarg>

namespace tessel {

class string;

class string_builder {
public:
    static constexpr int32_t inline_size = 1025;

    string_builder() = default;
    // Starts with a copy of a zero-terminated seed (null: empty).
    explicit string_builder(const char* seed) { append_cstr(seed); }
    string_builder(const string_builder&) = delete;
    string_builder& operator=(const string_builder&) = delete;
    ~string_builder() = default;
    // Frees owned scratch storage now, as the destructor would; the builder stays usable.
    void destroy() { reset(); }

    string_builder& append_text_ref(const text_ref& text) { return append_bytes(text.text, text.length); }
    string_builder& append(const string& text);
    string_builder& append_cstr(const char* text);
    string_builder& append_bytes(const char* bytes, int32_t count);
    // The code point as 1 to 6 UTF-8 bytes (a negative value as '?').
    string_builder& append_char(int32_t code_point);
    // Appends printf-formatted text (text_format.h), cut at 63999 bytes and at its first
    // zero byte.
    string_builder& appendf(const char* format, ...);
    string_builder& appendf_v(const char* format, va_list args);
    // Empties the builder, then appends the formatted text.
    string_builder& printf(const char* format, ...);
    // Number texts of the views. The integer in decimal with a blank between groups of
    // three digits ("-1 234"); the whole int64 range, the most negative value included.
    string_builder& append_grouped_int(int64_t value);
    // The value grouped below `base`, otherwise rounded to thousands (" k"), millions
    // (" m") or billions (" b") as it reaches base, 1000 x base or 1 000 000 x base.
    string_builder& append_count(int64_t value, int64_t base);
    // A duration: "999 ms" below a second, "mm:ss" below an hour, else "hh:mm:ss", with
    // the seconds rounded to the nearest.
    string_builder& append_duration_ms(int64_t milliseconds);
    // Appends with HTML escapes (" & ' < >); line feeds become "<br>\n" when asked.
    string_builder& append_html(const text_ref& text, bool line_breaks);

    // The text without terminator; an empty builder gives an empty view and stays
    // unterminated.
    text_ref view();
    // The zero-terminated text.
    const char* c_str();
    // Characters held.
    int32_t length() const { return text.count - terminated; }
    bool empty() const { return text.count == terminated; }
    // 1 + the bytes after the last carriage return or line feed.
    int32_t column() const;

    // Count 0, storage kept.
    void clear()
    {
        text.count = 0;
        terminated = 0;
    }
    // Count 0 and owned storage freed (the inline buffer stays).
    void reset();
    // Exchanges the text with another builder; both come out unterminated.
    void swap(string_builder& other);

    // The "{}" formatter: placeholders "{...}" take the arguments in order, "{{" and
    // "}}" stand for single braces. format_literal appends literal text from `position`
    // and stops on a placeholder (true) or at the end (false). format_finish appends the
    // rest and is false when an unfilled placeholder remains.
    bool format_literal(const text_ref& format, int32_t& position);
    bool format_finish(const text_ref& format, int32_t position);
    // Runs the formatter over `count` arguments; the result of format_finish.
    bool format_braces(const text_ref& format, const text_ref* args, int32_t count);

    // Scratch storage (capacity > 0) or the inline buffer (capacity -1025).
    inline_array<char, inline_size, array_storage::scratch> text;
    uint8_t terminated = 0;

private:
    void unterminate()
    {
        if (terminated) {
            text.count--;
            terminated = 0;
        }
    }
    void terminate();
    // Room for n more bytes after the unterminated text.
    char* reserve(int32_t n);
};

}  // namespace tessel
