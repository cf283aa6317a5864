// Text encodings at the edges of the system. Text inside is UTF-8; narrow text in other
// code pages is converted on the way in, and UTF-16 exists only at Windows calls.
//
// The UTF-8 decoder is permissive: overlong forms, surrogates and values above U+10FFFF
// (up to six-byte sequences) decode as they stand. UTF-16 conversion maps each
// character beyond U+FFFF to one '?' and never forms surrogate pairs; on the way back
// each unit is encoded on its own.
#pragma once

#include "framework/core/base.h"

namespace tessel {

// Encoding identifiers.
enum : int32_t {
    encoding_default = 0,  // the process default, resolved at each call
    encoding_utf8 = 1,
    encoding_iso8859_1 = 2,
    encoding_iso8859_2 = 3,
    encoding_windows1252 = 4,
    encoding_windows1250 = 5,
    // UTF-8 with each byte that starts no valid sequence read as ISO-8859-1: lines from
    // engines and PGN text, which are often Latin-1 in practice.
    encoding_utf8_or_latin1 = 6,
};

// Stores the process default encoding (0 is stored as UTF-8). Returns true.
bool set_default_encoding(int32_t encoding);
int32_t default_encoding();

// Decodes the sequence at cursor. At the end: -1, cursor unchanged. A byte that cannot
// lead a sequence: -1, cursor unchanged. A sequence cut short by a byte that is not a
// continuation (or by the end): -1, cursor after the bytes read, so the byte that
// ended it is decoded next.
int32_t utf8_decode(const char*& cursor, const char* end);
inline int32_t utf8_decode_cursor(const char*& cursor, const char* end)
{
    return utf8_decode(cursor, end);
}
// -1 at the end; the code point of a valid sequence (above 0); otherwise the byte at
// the cursor as its ISO-8859-1 character, advancing one byte.
int32_t utf8_decode_or_latin1(const char*& cursor, const char* end);

// Writes the UTF-8 form (1 to 6 bytes; a negative value as '?'). Returns the bytes
// written, or 0 when they do not fit (nothing is written then).
int32_t utf8_encode(int32_t code_point, char* out, char* out_end);
// Bytes utf8_encode would write; 0 for a negative value.
int32_t utf8_sequence_length(int32_t code_point);

// The conversions below measure when out is null or its size is 0, and otherwise stop
// at the first character that does not fit whole. Each returns the count produced (or
// needed).

// Narrow text in `encoding` to UTF-8 bytes.
int32_t encoding_to_utf8(const char* text, int32_t count, char* out, int32_t out_size,
                         int32_t encoding);
// Narrow text in `encoding` to UTF-16 units (no terminator is added). Invalid UTF-8
// gives one '?' per broken sequence; the byte that ended it is decoded on its own.
int32_t encoding_to_utf16(const char* text, int32_t count, char16_t* out,
                          int32_t out_capacity, int32_t encoding);
// UTF-16 units to narrow text in `encoding`; units a code page lacks become '?'.
int32_t utf16_to_encoding(const char16_t* units, int32_t count, char* out, int32_t out_size,
                          int32_t encoding);

}  // namespace tessel
