/*
 * Walks UTF-8 one code point at a time: begin decodes the first, advance steps byte_offset, index
 * and current past it, becoming the end iterator once bytes run out.
 */
#include "framework/core/utf8_iterator.h"

#include "framework/core/text_encoding.h"

namespace tessel {

utf8_iterator utf8_iterator::begin(const char* text, int32_t byte_count)
{
    if (text == nullptr || byte_count <= 0)
        return end_iterator();
    utf8_iterator it;
    it.current = text;
    it.end = text + byte_count;
    it.decode_current();
    return it;
}

void utf8_iterator::decode_current()
{
    const char* p = current;
    int32_t cp = utf8_decode(p, end);
    int32_t n = int32_t(p - current);
    if (cp < 0) {
        cp = '?';
        // An invalid sequence reads as '?' yet consumes at least one byte, so advance always moves
        // forward.
        if (n < 1)
            n = 1;
    }
    code_point = cp;
    length = n;
}

void utf8_iterator::advance()
{
    if (current == nullptr)
        return;
    byte_offset += length;
    index += 1;
    current += length;
    if (current >= end) {
        *this = end_iterator();
        return;
    }
    decode_current();
}

}  // namespace tessel
