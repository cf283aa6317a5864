#include "framework/core/text_ref.h"

#include <cstring>

namespace tessel {

text_ref text_ref::from_chars(const char* text, int32_t length)
{
    if (text == nullptr)
        return text_ref{};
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
    return length == other.length && (length == 0 || std::memcmp(text, other.text, size_t(length)) == 0);
}

bool text_ref::equals_cstr(const char* s) const
{
    if (s == nullptr)
        return false;
    // Bounded by our length + 1, so a long C string is not measured in full.
    size_t n = strnlen(s, size_t(length) + 1);
    return n == size_t(length) && std::memcmp(text, s, n) == 0;
}

bool text_ref::starts_with(const text_ref& other) const
{
    return length >= other.length &&
           (other.length == 0 || std::memcmp(text, other.text, size_t(other.length)) == 0);
}

}  // namespace tessel
