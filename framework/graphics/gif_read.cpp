/*
 * Reads a whole GIF into memory, parses the logical screen descriptor and global colour table,
 * then walks the blocks until the trailer. Extensions are skipped, the first image is LZW-decoded
 * into a screen-sized index buffer pre-filled with the background index, and the data of later
 * images is skipped. gif_decode_image keeps its bit reader and code table in the gif_decoder;
 * gif_lzw_reset must prepare the table before the first gif_read_code, and a clear code resets it
 * mid-stream. gif_read then maps each index through the colour table to opaque 32-bit pixels.
 */
#include "framework/graphics/gif_read.h"

#include "framework/core/logger.h"
#include "framework/core/stream.h"
#include "framework/graphics/byte_cursor.h"
#include "framework/graphics/image.h"

#include <cstring>

namespace tessel {

namespace {

// The most bytes gif_read takes from the stream.
constexpr int32_t max_file_bytes = 0x6400000;
// Codes are at most 12 bits wide, so the table has 4096 slots; once it is full no entry is added
// and the width stays at 12.
constexpr int32_t max_codes = 4096;
constexpr int32_t max_code_size = 12;

enum : int32_t {
    block_trailer = 0x3B,
    block_extension = 0x21,
    block_image = 0x2C,
};

// Markers kept in a slot's suffix, apart from byte values 0 to 255, so one lookup tells special
// and undefined codes from ordinary ones.
enum : int16_t {
    suffix_clear = -1,
    suffix_end = -2,
    suffix_undefined = -3,
};

// Skips data sub-blocks up to and including the zero-length one.
bool skip_sub_blocks(byte_cursor& cursor)
{
    // Each sub-block is a length byte and that many bytes; running out of data before the zero
    // length fails.
    for (;;) {
        int32_t n = cursor.read_byte();
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!cursor.skip(n))
            return false;
    }
}

// Decoding position of each frame row: the four interlace passes, or the rows in order.
void build_row_map(array<int32_t>& map, int32_t height, bool interlaced)
{
    map.resize(height);
    if (!interlaced) {
        for (int32_t i = 0; i < height; ++i)
            map[i] = i;
        return;
    }
    // Pairs of first row and step. For height 5: pass one gives row 0 position 0, pass two row 4
    // position 1, pass three row 2 position 2, pass four rows 1 and 3 positions 3 and 4.
    static constexpr int32_t passes[4][2] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
    int32_t position = 0;
    for (const auto& pass : passes)
        for (int32_t row = pass[0]; row < height; row += pass[1])
            map[row] = position++;
}

}  // namespace

int32_t gif_lzw_reset(gif_decoder& d, int32_t minimum_code_size)
{
    d.codes.resize(max_codes);
    d.first_byte.resize(max_codes);
    d.string_length.resize(max_codes);
    for (int32_t i = 0; i < max_codes; ++i)
        d.codes[i] = {-1, suffix_undefined};
    int32_t roots = 1 << minimum_code_size;
    for (int32_t i = 0; i < roots; ++i) {
        d.codes[i].suffix = int16_t(i);
        d.first_byte[i] = uint8_t(i);
        d.string_length[i] = 1;
    }
    d.codes[roots].suffix = suffix_clear;
    d.codes[roots + 1].suffix = suffix_end;
    d.next_free = roots + 2;
    // Example: minimum code size 2 gives roots 0 to 3, clear code 4, end code 5, first free code 6
    // and codes 3 bits wide.
    d.code_size = minimum_code_size + 1;
    return d.code_size;
}

int32_t gif_read_code(gif_decoder& d, int32_t bits, byte_cursor& cursor)
{
    while (d.bit_count < bits) {
        if (d.block_left == 0) {
            int32_t n = cursor.read_byte();
            // A zero length is the block terminator: the data ended before the code was complete.
            if (n <= 0)
                return -1;
            d.block_left = n;
        }
        // Three bytes at a time while the sub-block has three left, else one, so a read never
        // takes the next sub-block's length byte as data. With fewer than 12 bits held, the buffer
        // holds at most 35.
        int32_t take = d.block_left >= 3 ? 3 : 1;
        if (cursor.remaining < take)
            return -1;
        for (int32_t i = 0; i < take; ++i)
            d.bit_buffer |= uint64_t(cursor.read_byte()) << (d.bit_count + 8 * i);
        d.bit_count += 8 * take;
        d.block_left -= take;
    }
    // Least significant bits first: with bits 3 and buffer 0b101110 the code is 0b110 and 0b101
    // remains.
    int32_t code = int32_t(d.bit_buffer & ((1u << bits) - 1));
    d.bit_buffer >>= bits;
    d.bit_count -= bits;
    return code;
}

bool gif_decode_image(gif_decoder& d, byte_cursor& cursor, int32_t minimum_code_size, int32_t left, int32_t top,
                      int32_t width, int32_t height, bool interlaced)
{
    // Codes must decode to byte indexes.
    if (minimum_code_size < 1 || minimum_code_size > 8)
        return false;
    int64_t total = int64_t(width) * height;
    if (!image_size_ok(width, height))
        return false;
    build_row_map(d.row_map, height, interlaced);
    // The frame grows with the decoded output, so its memory follows the data in the
    // file rather than the sizes in the descriptor.
    array<uint8_t> frame;
    // The bit reader starts empty for each image, since its code stream begins at a sub-block
    // length byte.
    d.block_left = 0;
    d.bit_buffer = 0;
    d.bit_count = 0;
    gif_lzw_reset(d, minimum_code_size);
    int32_t previous = -1;
    int64_t out = 0;
    for (;;) {
        int32_t code = gif_read_code(d, d.code_size, cursor);
        if (code < 0)
            return false;  // the data ended before the end code
        int16_t suffix = d.codes[code].suffix;
        if (suffix == suffix_clear) {
            gif_lzw_reset(d, minimum_code_size);
            previous = -1;
            continue;
        }
        if (suffix == suffix_end) {
            if (!cursor.skip(d.block_left) || cursor.read_byte() != 0)
                return false;
            break;
        }
        if (suffix == suffix_undefined) {
            // Only the code about to be defined may appear (the string of the previous
            // code plus its own first byte); anything else is not a valid stream.
            if (previous < 0 || code != d.next_free)
                return false;
            d.codes[code] = {int16_t(previous), int16_t(d.first_byte[previous])};
            d.first_byte[code] = d.first_byte[previous];
            d.string_length[code] = d.string_length[previous] + 1;
        }
        int32_t length = d.string_length[code];
        // Output past width times height is rejected.
        if (out + length > total)
            return false;
        if (out + length > frame.count)
            frame.resize(int32_t(out + length + (out + length) / 2 < total ? out + length + (out + length) / 2 : total));
        // Written back to front by following the prefix chain.
        int32_t c = code;
        for (int64_t i = out + length - 1; i >= out; --i) {
            frame[int32_t(i)] = uint8_t(d.codes[c].suffix);
            c = d.codes[c].prefix;
        }
        out += length;
        // The first code after a reset has no previous string and adds no entry; a full table adds
        // none either.
        if (previous >= 0 && d.next_free < max_codes) {
            int32_t n = d.next_free++;
            d.codes[n] = {int16_t(previous), int16_t(d.first_byte[code])};
            d.first_byte[n] = d.first_byte[previous];
            d.string_length[n] = d.string_length[previous] + 1;
        }
        // Example: at code size 3, once next_free reaches 8 the codes are read 4 bits wide.
        if (d.next_free == (1 << d.code_size) && d.code_size < max_code_size)
            ++d.code_size;
        previous = code;
    }
    // Into the screen, clipped to it: a frame may not reach outside the logical screen.
    for (int32_t row = 0; row < height; ++row) {
        int32_t y = top + row;
        if (y >= d.screen_height)
            continue;
        // Pixels that the code stream never reached keep the background index.
        int64_t start = int64_t(d.row_map[row]) * width;
        uint8_t* dst = d.pixel_indexes.data + int64_t(y) * d.screen_width;
        for (int32_t x = 0; x < width && left + x < d.screen_width; ++x)
            if (start + x < out)
                dst[left + x] = frame.data[start + x];
    }
    return true;
}

bool gif_parse(gif_decoder& d, byte_cursor& cursor)
{
    if (cursor.remaining < 6 || (std::memcmp(cursor.next, "GIF87a", 6) != 0 && std::memcmp(cursor.next, "GIF89a", 6) != 0))
        return false;
    cursor.skip(6);
    d.screen_width = cursor.read_le16();
    d.screen_height = cursor.read_le16();
    int32_t flags = cursor.read_byte();
    d.background_index = cursor.read_byte();
    int32_t aspect = cursor.read_byte();
    // A negative value from any of these reads fails the parse.
    if (d.screen_width < 0 || d.screen_height < 0 || flags < 0 || d.background_index < 0 || aspect < 0)
        return false;
    if (!image_size_ok(d.screen_width, d.screen_height))
        return false;
    // Zeroed first, so indexes past a small global table come out black.
    std::memset(d.colour_table, 0, sizeof(d.colour_table));
    d.pixel_indexes.resize_fill(d.screen_width * d.screen_height, uint8_t(d.background_index));
    if (flags & 0x80) {
        // Example: size bits 1 give 4 entries, 12 bytes.
        int32_t entries = 1 << ((flags & 7) + 1);
        if (cursor.remaining < entries * 3)
            return false;
        std::memcpy(d.colour_table, cursor.next, size_t(entries) * 3);
        cursor.skip(entries * 3);
    } else {
        // Without a global table each index is shown as the grey of its own value.
        for (int32_t i = 0; i < 256; ++i)
            d.colour_table[i][0] = d.colour_table[i][1] = d.colour_table[i][2] = uint8_t(i);
    }
    bool decoded = false;
    for (;;) {
        int32_t block = cursor.read_byte();
        if (block < 0)
            return false;
        if (block == block_trailer)
            return true;
        if (block == block_extension) {
            // The byte after the introducer is the extension label; the sub-blocks follow it.
            if (cursor.read_byte() < 0 || !skip_sub_blocks(cursor))
                return false;
            continue;
        }
        if (block != block_image) {
            log_printf_level(5, "invalid descriptor found: %02x\n", block);
            return false;
        }
        int32_t left = cursor.read_le16();
        int32_t top = cursor.read_le16();
        int32_t width = cursor.read_le16();
        int32_t height = cursor.read_le16();
        int32_t packed = cursor.read_byte();
        if (left < 0 || top < 0 || width < 0 || height < 0 || packed < 0)
            return false;
        if (packed & 0x80) {
            log_printf_level(5, "local color map not supported!");
            // The local table's bytes are passed over; the global table stays in use.
            if (!cursor.skip(3 << ((packed & 7) + 1)))
                return false;
        }
        int32_t minimum_code_size = cursor.read_byte();
        if (minimum_code_size < 0)
            return false;
        // Only the first image is decoded; the data of later ones is skipped.
        if (decoded) {
            if (!skip_sub_blocks(cursor))
                return false;
            continue;
        }
        if (!gif_decode_image(d, cursor, minimum_code_size, left, top, width, height, (packed & 0x40) != 0))
            return false;
        decoded = true;
    }
}

bool gif_read(stream& source, image& destination)
{
    array<uint8_t> bytes;
    if (!stream::read_all(source, bytes, 0, max_file_bytes))
        return false;
    gif_decoder decoder;
    byte_cursor cursor{bytes.data, bytes.count};
    if (!gif_parse(decoder, cursor))
        return false;
    // The destination is resized only after a whole successful parse, so a failed parse leaves it
    // as it was.
    if (!destination.resize(decoder.screen_width, decoder.screen_height, 0u))
        return false;
    const uint8_t* index = decoder.pixel_indexes.data;
    for (int32_t y = 0; y < decoder.screen_height; ++y) {
        uint32_t* out = destination.row(y);
        for (int32_t x = 0; x < decoder.screen_width; ++x) {
            const uint8_t* c = decoder.colour_table[*index++];
            // Red goes to bits 16 to 23, green to 8 to 15, blue to 0 to 7, with alpha always full.
            out[x] = 0xFF000000u | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
        }
    }
    return true;
}

}  // namespace tessel
