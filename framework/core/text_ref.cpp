/*
 * Implements text_ref: factories that set length and hash, byte comparisons through memcmp, and
 * case-free comparisons that walk both texts with utf8_iterator and compare code points after
 * unicode_to_lower.
 */
#include "framework/core/text_ref.h"

#include "framework/core/string.h"
#include "framework/core/unicode.h"
#include "framework/core/utf8_iterator.h"

#include <cstring>

namespace tessel {

text_ref text_ref::from_string(const string& s)
{
    // Keeps the string's cached hash; when that is 0, get_hash() computes it on first use.
    return text_ref{s.c_str(), s.length(), s.cached_hash()};
}

text_ref text_ref::from_chars(const char* text, int32_t length)
{
    if (text == nullptr)
        return text_ref{};
    // For example from_chars("abc", -1) measures 3 bytes; with a given length the text need not
    // end in a zero.
    if (length < 0)
        length = int32_t(std::strlen(text));
    return text_ref{text, length, 0};
}

text_ref text_ref::from_range(const char* begin, const char* end)
{
    if (begin == nullptr)
        return text_ref{};
    if (end == nullptr)
        return from_chars(begin, -1);
    return text_ref{begin, int32_t(end - begin), 0};
}

bool text_ref::equals(const text_ref& other) const
{
    // Lengths are compared first, so memcmp never reads past the shorter text, and two empty views
    // are equal whatever their pointers.
    return length == other.length && (length == 0 || std::memcmp(text, other.text, size_t(length)) == 0);
}

bool text_ref::equals_cstr(const char* s) const
{
    if (s == nullptr)
        return false;
    // Bounded by our length + 1, so a long C string is not measured in full.
    size_t n = strnlen(s, size_t(length) + 1);
    // Example: view "ab" against "abc" gives n = 3, not 2, so the result is false without calling
    // memcmp.
    return n == size_t(length) && std::memcmp(text, s, n) == 0;
}

bool text_ref::starts_with(const text_ref& other) const
{
    return length >= other.length &&
           (other.length == 0 || std::memcmp(text, other.text, size_t(other.length)) == 0);
}

utf8_iterator text_ref::utf8_begin() const
{
    return utf8_iterator::begin(text, length);
}

bool text_ref::contains_char(int32_t code_point) const
{
    for (utf8_iterator it = utf8_begin(); !it.at_end(); it.advance()) {
        if (it.code_point == code_point)
            return true;
    }
    return false;
}

bool text_ref::starts_with_nocase(const text_ref& prefix) const
{
    utf8_iterator t = utf8_begin();
    for (utf8_iterator p = prefix.utf8_begin(); !p.at_end(); p.advance(), t.advance()) {
        // A text shorter than the prefix runs out first and fails; matching goes by code point, so
        // the two byte lengths may differ.
        if (t.at_end() || unicode_to_lower(t.code_point) != unicode_to_lower(p.code_point))
            return false;
    }
    return true;
}

bool text_ref::ends_with_nocase(const text_ref& suffix) const
{
    auto count = [](const text_ref& r) {
        int32_t n = 0;
        for (utf8_iterator it = r.utf8_begin(); !it.at_end(); it.advance())
            ++n;
        return n;
    };
    int32_t s = count(suffix);
    // Both counts are in code points, not bytes; the text is skipped forward t - s code points so
    // that its last s are compared.
    int32_t t = count(*this);
    if (t < s)
        return false;
    utf8_iterator it = utf8_begin();
    for (int32_t i = 0; i < t - s; ++i)
        it.advance();
    for (utf8_iterator p = suffix.utf8_begin(); !p.at_end(); p.advance(), it.advance()) {
        if (unicode_to_lower(it.code_point) != unicode_to_lower(p.code_point))
            return false;
    }
    return true;
}

}  // namespace tessel
