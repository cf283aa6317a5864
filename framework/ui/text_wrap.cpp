#include "framework/ui/text_wrap.h"

#include "framework/core/string_builder.h"
#include "framework/ui/font.h"
#include "framework/ui/widget_paint.h"

namespace tessel {

namespace {

const char ellipsis[] = "\xE2\x80\xA6";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_continuation(char c) { return (uint8_t(c) & 0xC0) == 0x80; }

struct measurer {
    const font* f;
    double line_height;
    double width;

    bool fits(const char* text, int32_t length) const
    {
        return text_width(f, text_ref::from_chars(text, length), line_height) <= width;
    }
};

// The length of the longest start of the word that fits; at least one character, so
// every line takes something.
int32_t cut_word(const measurer& m, const char* word, int32_t length)
{
    // No character that can be read is narrower than a pixel.
    const int32_t bound = text_for_width(text_ref::from_chars(word, length), int32_t(m.width) + 1).length;
    int32_t good = 0, bad = bound + 1;
    while (bad - good > 1) {
        int32_t mid = (good + bad) / 2;
        while (mid > good && mid < length && is_continuation(word[mid]))
            --mid;
        if (mid == good) {
            // Only a continuation lies between: try the next character boundary up.
            mid = (good + bad) / 2;
            while (mid < bad && mid < length && is_continuation(word[mid]))
                ++mid;
            if (mid >= bad)
                break;
        }
        if (m.fits(word, mid))
            good = mid;
        else
            bad = mid;
    }
    if (good == 0) {
        good = 1;
        while (good < length && is_continuation(word[good]))
            ++good;
    }
    return good;
}

// The last line with "…" at its end, shortened until both fit.
string with_ellipsis(const measurer& m, text_ref line)
{
    int32_t n = line.length;
    for (;;) {
        string_builder b;
        b.append_bytes(line.text, n);
        b.append_cstr(ellipsis);
        if (n == 0 || m.fits(b.view().text, b.view().length))
            return string::from_text_ref(b.view());
        --n;
        while (n > 0 && is_continuation(line.text[n]))
            --n;
        while (n > 0 && is_blank(line.text[n - 1]))
            --n;
    }
}

}  // namespace

array<string> wrap_text(const font* f, text_ref text, double line_height, double width, int32_t max_lines)
{
    array<string> lines;
    if (!f || !f->face || width < 1 || max_lines < 1) {
        lines.push(string::from_text_ref(text));
        return lines;
    }
    const measurer m{f, line_height, width};
    // A candidate line longer than this many characters cannot fit.
    const int32_t char_bound = int32_t(width) + 1;
    const char* s = text.text;
    const int32_t n = text.length;
    int32_t pos = 0;
    do {
        // Whole words from pos while they fit.
        int32_t line_end = pos;
        int32_t i = pos;
        for (;;) {
            int32_t j = i;
            while (j < n && is_blank(s[j]))
                ++j;
            if (j == n)
                break;
            int32_t k = j;
            while (k < n && !is_blank(s[k]))
                ++k;
            if (k - pos > 4 * char_bound || !m.fits(s + pos, k - pos))
                break;
            line_end = k;
            i = k;
        }
        if (line_end == pos) {
            // The first word alone is too wide: it is cut (blanks before it go).
            while (pos < n && is_blank(s[pos]))
                ++pos;
            int32_t word = pos;
            while (word < n && !is_blank(s[word]))
                ++word;
            line_end = word == pos ? n : pos + cut_word(m, s + pos, word - pos);
        }
        lines.push(string::from_chars(s + pos, line_end - pos));
        pos = line_end;
        while (pos < n && is_blank(s[pos]))
            ++pos;
    } while (pos < n && lines.count < max_lines);
    if (pos < n) {
        string last = lines[lines.count - 1];
        lines[lines.count - 1] = with_ellipsis(m, last.view());
    }
    return lines;
}

}  // namespace tessel
