/*
 * Converts a zero-terminated UTF-8 text to zero-terminated UTF-16 in two passes: the first counts
 * the units, the second writes them.
 */
#include "framework/io/win32_text.h"

#include "framework/core/text_encoding.h"

#include <cstring>

namespace tessel {

wide_text::wide_text(const char* utf8)
{
    const int32_t length = int32_t(std::strlen(utf8));
    const int32_t units = encoding_to_utf16(utf8, length, nullptr, 0, encoding_utf8);
    units_.resize(units + 1);
    if (units > 0)
        encoding_to_utf16(utf8, length, units_.data, units, encoding_utf8);
    units_.data[units] = 0;
}

}  // namespace tessel
