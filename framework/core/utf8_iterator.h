// utf8_iterator: a code-point cursor over UTF-8 text (a string or a text_ref). Broken
// sequences come out as '?' and advance by the bytes the decoder consumed, at least one,
// so a walk always ends and never skips the byte that broke a sequence.
#pragma once

#include "framework/core/base.h"

namespace tessel {

struct utf8_iterator {
    const char* current = nullptr;  // first byte of the current code point; null at the end
    const char* end = nullptr;
    int32_t code_point = -1;   // -1 at the end
    int32_t index = 0;         // code points before the current one
    int32_t byte_offset = 0;   // offset of current from the start of the text
    int32_t length = 0;        // bytes of the current code point

    // On the first code point of the text, or the end iterator for empty text.
    static utf8_iterator begin(const char* text, int32_t byte_count);
    static utf8_iterator end_iterator() { return utf8_iterator{}; }

    bool at_end() const { return current == nullptr; }
    // Moves to the next code point, or becomes the end iterator.
    void advance();

  private:
    void decode_current();
};

}  // namespace tessel
