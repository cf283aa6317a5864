// string's search, editing, escaping, wildcard matching and formatting. Every change
// makes the block private first and resets the cached hash and code-point count.
#include "framework/core/string.h"

#include "framework/core/string_builder.h"
#include "framework/core/text_encoding.h"
#include "framework/core/text_format.h"
#include "framework/core/unicode.h"
#include "framework/core/utf8_iterator.h"

#include <cstring>

namespace tessel {

namespace {

// First occurrence of needle in [text + start, text + length), or -1.
int32_t find_bytes(const char* text, int32_t length, const char* needle, int32_t needle_length,
                   int32_t start)
{
    // An empty needle, an empty text or a start at or past the end finds nothing. A negative start
    // counts as 0.
    if (needle_length <= 0 || length <= 0 || start >= length)
        return -1;
    if (start < 0)
        start = 0;
    const char* p = text + start;
    // The last position where the whole needle still fits. For a length of 10 and a needle of 3 it
    // is text + 7. A needle longer than what remains puts it before p, so the loop never runs.
    const char* last = text + length - needle_length;
    while (p <= last) {
        // memchr jumps to the next byte equal to the needle's first byte, looking no further than
        // `last`. memcmp then checks the whole needle there.
        p = static_cast<const char*>(std::memchr(p, needle[0], size_t(last - p + 1)));
        if (p == nullptr)
            return -1;
        if (std::memcmp(p, needle, size_t(needle_length)) == 0)
            return int32_t(p - text);
        // Stepping one byte past a failed candidate finds overlapping occurrences: "aa" in "aaa"
        // is found at 0, and from start 1 at 1.
        ++p;
    }
    return -1;
}

// Backspace, tab, line feed, vertical tab, carriage return and space. Form feed (12) is kept.
bool is_trimmed(uint8_t c)
{
    return c == 8 || c == 9 || c == 10 || c == 11 || c == 13 || c == 32;
}

// Folds only A to Z, so bytes of multi-byte UTF-8 text compare exactly even in the nocase matcher.
int fold_ascii_letter(uint8_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// The single-backtrack wildcard matcher: on a mismatch after a '*', the pattern
// resumes after that star against the text one byte further on.
template <bool nocase>
bool wildcard_match(const char* s, const char* s_end, const char* p, const char* p_end)
{
    const char* star = nullptr;
    const char* resume = nullptr;
    while (s < s_end) {
        // A star records the pattern position after it and the text position from which it first
        // matches nothing.
        if (p < p_end && *p == '*') {
            star = ++p;
            resume = s;
            continue;
        }
        // '?' matches one byte, not one code point.
        bool same = p < p_end && (*p == '?' || (nocase ? fold_ascii_letter(uint8_t(*p)) == fold_ascii_letter(uint8_t(*s))
                                                       : *p == *s));
        if (same) {
            ++p;
            ++s;
        } else if (star) {
            // Backtrack: the last star swallows one more byte and the pattern after it is tried
            // again. Only the most recent star is retried. For "a*b" against "axb", 'b' fails on
            // 'x', so the star takes 'x' and 'b' then matches.
            p = star;
            s = ++resume;
        } else {
            return false;
        }
    }
    // Once the text is used up, trailing stars match nothing and any other pattern left fails. An
    // empty text matches "*" but not "?".
    while (p < p_end && *p == '*')
        ++p;
    return p == p_end;
}

}  // namespace

// --- search ----------------------------------------------------------------------------

int32_t string::find(const string& needle, int32_t start) const
{
    return find_bytes(c_str(), length(), needle.c_str(), needle.length(), start);
}

int32_t string::find_cstr(const char* needle, int32_t start) const
{
    // The needle is first made into a string so the byte search can take its length.
    string converted = from_cstr(needle);
    return find(converted, start);
}

int32_t string::find_char(int32_t code_point, int32_t start) const
{
    // The code point's UTF-8 bytes are searched as a byte sequence, so the result is a byte
    // offset.
    char bytes[8];
    int32_t n = utf8_encode(code_point, bytes, bytes + sizeof bytes);
    return find_bytes(c_str(), length(), bytes, n, start);
}

int32_t string::find_nocase(const text_ref& needle) const
{
    if (is_empty() || needle.length <= 0)
        return -1;
    // The needle's lowercased first code point filters candidates cheaply. The whole needle is
    // compared only where it matches. The result is the byte offset of the match.
    int32_t first = unicode_to_lower(needle.utf8_begin().code_point);
    for (utf8_iterator it = utf8_begin(); !it.at_end(); it.advance()) {
        if (unicode_to_lower(it.code_point) != first)
            continue;
        // A view of the rest of the string from this code point; hash 0 leaves its hash
        // uncomputed.
        text_ref rest{c_str() + it.byte_offset, length() - it.byte_offset, 0};
        if (rest.starts_with_nocase(needle))
            return it.byte_offset;
    }
    return -1;
}

// --- editing ---------------------------------------------------------------------------

int32_t string::replace_all(const char* old_text, const char* new_text)
{
    // A null old or new text replaces nothing and returns 0.
    if (old_text == nullptr || new_text == nullptr)
        return 0;
    return replace_all_range(old_text, nullptr, new_text, nullptr);
}

int32_t string::replace_all_range(const char* old_begin, const char* old_end, const char* new_begin,
                                  const char* new_end)
{
    if (old_begin == nullptr || new_begin == nullptr)
        return 0;
    // A null end means a zero-terminated text, measured with strlen.
    int32_t old_n = int32_t(old_end ? old_end - old_begin : int64_t(std::strlen(old_begin)));
    int32_t new_n = int32_t(new_end ? new_end - new_begin : int64_t(std::strlen(new_begin)));
    // An empty old text would match everywhere, so it replaces nothing.
    if (old_n <= 0 || is_empty())
        return 0;
    // One pass into a new string: replacements are never rescanned, and the old or new
    // text may even point into this string.
    int32_t count = 0;
    string result;
    int32_t copied = 0;
    for (int32_t at = find_bytes(c_str(), length(), old_begin, old_n, 0); at >= 0;
         at = find_bytes(c_str(), length(), old_begin, old_n, at + old_n)) {
        result.append_bytes(c_str() + copied, at - copied);
        result.append_bytes(new_begin, new_n);
        copied = at + old_n;
        ++count;
    }
    // Without a match the string is left as it was.
    if (count == 0)
        return 0;
    result.append_bytes(c_str() + copied, length() - copied);
    *this = static_cast<string&&>(result);
    return count;
}

int32_t string::replace_char(int32_t old_code_point, int32_t new_code_point)
{
    char old_bytes[8], new_bytes[8];
    int32_t a = utf8_encode(old_code_point, old_bytes, old_bytes + sizeof old_bytes);
    int32_t b = utf8_encode(new_code_point, new_bytes, new_bytes + sizeof new_bytes);
    // The encoded byte ranges carry explicit ends, so replace_all_range does not use strlen on
    // them.
    return replace_all_range(old_bytes, old_bytes + a, new_bytes, new_bytes + b);
}

string& string::trim()
{
    int32_t n = length();
    int32_t begin = 0, end = n;
    // Leading bytes are skipped, then trailing ones. Because of begin < end, an all-blank string
    // ends with begin == n and the second loop does nothing.
    while (begin < end && is_trimmed(byte_at(begin)))
        ++begin;
    while (end > begin && is_trimmed(byte_at(end - 1)))
        --end;
    // The tail is erased first so the offset `begin` still refers to the same bytes afterwards.
    if (end < n)
        erase(end, -1);
    if (begin > 0)
        erase(0, begin);
    return *this;
}

string& string::to_lower()
{
    if (is_empty())
        return *this;
    string_builder out;
    // Lowercasing works per code point, so the byte length may change; the result is built anew
    // and then replaces the string.
    for (utf8_iterator it = utf8_begin(); !it.at_end(); it.advance())
        out.append_char(unicode_to_lower(it.code_point));
    text_ref lowered = out.view();
    string result;
    result.append_bytes(lowered.text, lowered.length);
    *this = static_cast<string&&>(result);
    return *this;
}

array<string> string::split(const char* separators, bool keep_empty) const
{
    array<string> pieces;
    if (is_empty())
        return pieces;
    size_t set_n = separators ? std::strlen(separators) : 0;
    const char* text = c_str();
    int32_t n = length();
    int32_t start = 0;
    // The extra step at i == n closes the last piece.
    for (int32_t i = 0; i <= n; ++i) {
        // `separators` is a set of single bytes. A null or empty set yields the whole string as
        // one piece.
        bool at_separator = i < n && set_n > 0 && std::memchr(separators, text[i], set_n) != nullptr;
        if (i == n || at_separator) {
            // Empty pieces from adjacent, leading or trailing separators are kept only on request.
            // "a,,b" split on "," gives "a", "b", or with keep_empty "a", "", "b".
            if (i > start || keep_empty)
                pieces.push(from_chars(text + start, i - start));
            start = i + 1;
        }
    }
    return pieces;
}

array<string> string::split_by(const string& separators, bool keep_empty) const
{
    return split(separators.c_str(), keep_empty);
}

string string::escape() const
{
    int32_t n = length();
    const uint8_t* p = reinterpret_cast<const uint8_t*>(c_str());
    int32_t first = 0;
    // Finds the prefix that needs no escaping: printable ASCII other than the backslash and both
    // quotes. If that covers everything, the string is returned as is.
    while (first < n && p[first] >= 32 && p[first] < 128 && p[first] != '\\' && p[first] != '\'' &&
           p[first] != '"')
        ++first;
    if (first == n)
        return *this;
    string_builder out;
    out.append_bytes(c_str(), first);
    static const char hex[] = "0123456789abcdef";
    for (int32_t i = first; i < n; ++i) {
        uint8_t c = p[i];
        char e = 0;
        // Quotes, the backslash and seven control bytes get a two-character escape.
        switch (c) {
        case '\\': e = '\\'; break;
        case '\'': e = '\''; break;
        case '"': e = '"'; break;
        case 7: e = 'a'; break;
        case 8: e = 'b'; break;
        case 9: e = 't'; break;
        case 10: e = 'n'; break;
        case 11: e = 'v'; break;
        case 13: e = 'r'; break;
        default: break;
        }
        if (e) {
            char pair[2] = {'\\', e};
            out.append_bytes(pair, 2);
        } else if (c < 32 || c >= 128) {
            char code[4] = {'\\', 'x', hex[c >> 4], hex[c & 15]};
            out.append_bytes(code, 4);
        } else {
            out.append_bytes(reinterpret_cast<const char*>(p + i), 1);
        }
    }
    text_ref escaped = out.view();
    string result;
    result.append_bytes(escaped.text, escaped.length);
    return result;
}

bool string::matches(const string& pattern) const
{
    const char* s = c_str();
    const char* p = pattern.c_str();
    // Case-sensitive; '*' and '?' work on bytes.
    return wildcard_match<false>(s, s + length(), p, p + pattern.length());
}

bool string::matches_nocase(const string& pattern) const
{
    const char* s = c_str();
    const char* p = pattern.c_str();
    // Only A to Z are folded.
    return wildcard_match<true>(s, s + length(), p, p + pattern.length());
}

// --- formatting ------------------------------------------------------------------------

string string::format_v(const char* format, va_list args)
{
    string_builder out;
    out.appendf_v(format, args);
    text_ref text = out.view();
    return from_chars(text.text, text.length);
}

string string::format(const char* format, ...)
{
    va_list args;
    // The va_list is started and ended here around a single pass by format_v.
    va_start(args, format);
    string s = format_v(format, args);
    va_end(args);
    return s;
}

string& string::assign_format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    *this = format_v(format, args);
    va_end(args);
    return *this;
}

}  // namespace tessel
