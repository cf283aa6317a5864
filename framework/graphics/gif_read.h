// GIF reader: the first image of a GIF87a or GIF89a file, LZW-decoded into the logical
// screen, as an opaque 32-bit image. Animation, transparency, local colour tables and
// all extensions are ignored (a local table is logged and the global one used).
#pragma once

#include "framework/core/array.h"

namespace tessel {

class image;
class stream;
struct byte_cursor;

struct gif_code {
    int16_t prefix;  // -1 ends a chain
    int16_t suffix;  // a byte value; -1 clear code, -2 end code, -3 not yet defined
};

struct gif_decoder {
    int32_t screen_width = 0;
    int32_t screen_height = 0;
    uint8_t colour_table[256][3] = {};
    array<uint8_t> pixel_indexes;
    int32_t background_index = 0;
    int32_t block_left = 0;      // bytes left in the current data sub-block
    uint64_t bit_buffer = 0;     // least significant bit first
    int32_t bit_count = 0;
    int32_t code_size = 0;
    int32_t next_free = 0;
    array<gif_code> codes;
    array<int32_t> row_map;
    // Per code: the first byte and the length of its string (speeds up the output).
    array<uint8_t> first_byte;
    array<int32_t> string_length;
};

// Reads the file (at most 100 MiB) into `destination`; false, with the destination
// untouched, when it cannot be read or parsed.
bool gif_read(stream& source, image& destination);

bool gif_parse(gif_decoder& decoder, byte_cursor& cursor);
bool gif_decode_image(gif_decoder& decoder, byte_cursor& cursor, int32_t minimum_code_size, int32_t left,
                      int32_t top, int32_t width, int32_t height, bool interlaced);
// Resets the code table for a new code stream; gives the new code size.
int32_t gif_lzw_reset(gif_decoder& decoder, int32_t minimum_code_size);
// The next code of `bits` bits, or -1 when the data ends.
int32_t gif_read_code(gif_decoder& decoder, int32_t bits, byte_cursor& cursor);

}  // namespace tessel
