// The generated single-byte code pages behind text_encoding.cpp
// (see tools/gen_code_pages.py).
#pragma once

#include "framework/core/base.h"

namespace tessel {

struct code_page_table {
    // Byte -> code point; -1 where the code page leaves the byte undefined.
    const int16_t* forward;
    // 256 page offsets by the code point's high byte (-1: no character in that page),
    // followed by the pages: 256 entries by the low byte, the byte value or -1.
    const int16_t* reverse;
};

// ISO-8859-1, ISO-8859-2, Windows-1252, Windows-1250 (encodings 2 to 5).
extern const code_page_table code_page_tables[4];

}  // namespace tessel
