// deflate_symbols: the literals and matches of one DEFLATE block, in the compact form
// the deflater collects them in before the block is coded.
//
// Items come in groups of up to eight. Each group starts with a flags byte whose bit k
// (least significant first) says that item k of the group is a match. A literal is one
// byte, its value; a match is three bytes: distance - 1 as 16 bits little-endian, then
// length - 3. A bit per item ("literalised") tells the block writer to send that match
// as its literal bytes instead.
#pragma once

#include "framework/core/array.h"

namespace tessel {

struct deflate_symbols {
    // Byte capacities of the lists of levels 0 to 10 and of level 11.
    static constexpr int32_t normal_capacity = 65536;
    static constexpr int32_t large_capacity = 524288;

    array<uint8_t> bytes;
    int32_t symbol_count = 0;  // literals plus matches
    int32_t match_bytes = 0;   // sum of the match lengths
    int32_t literal_count = 0;
    bool final = false;        // the block is the last of the stream
    uint8_t group_count = 0;   // items in the current group, 0 to 8
    int32_t write_position = 1;
    int32_t flags_position = 0;
    array<uint64_t> literalised;
    int32_t capacity = 0;

    // Sizes the byte array and the mark bits for `capacity` bytes and resets the list.
    void set_capacity(int32_t new_capacity);
    // Empties the list; the final flag stays.
    void reset();

    void add_literal(uint8_t byte)
    {
        start_item();
        bytes.data[write_position++] = byte;
        ++literal_count;
    }
    // distance 1 to 32768, length 3 to 258.
    void add_match(int32_t distance, int32_t length)
    {
        start_item();
        bytes.data[flags_position] = uint8_t(bytes.data[flags_position] | (1u << (group_count - 1)));
        uint32_t d = uint32_t(distance - 1);
        bytes.data[write_position] = uint8_t(d);
        bytes.data[write_position + 1] = uint8_t(d >> 8);
        bytes.data[write_position + 2] = uint8_t(length - 3);
        write_position += 3;
        match_bytes += length;
    }
    bool is_empty() const { return symbol_count == 0; }
    // True when no further match (four bytes at most) can be appended safely.
    bool is_full() const { return write_position >= capacity - 4; }
    // Bytes of input the items stand for.
    int32_t input_bytes() const { return literal_count + match_bytes; }

    bool is_literalised(int32_t index) const { return (literalised.data[index >> 6] >> (index & 63)) & 1; }
    void set_literalised(int32_t index) { literalised.data[index >> 6] |= uint64_t(1) << (index & 63); }
    void clear_literalised();
    bool any_literalised() const;

    // The same items, marks and counts as `other`, in this list's own storage (which must
    // be large enough).
    void copy_from(const deflate_symbols& other);

private:
    void start_item()
    {
        if (group_count == 8) {
            flags_position = write_position;
            bytes.data[write_position++] = 0;
            group_count = 0;
        }
        ++group_count;
        ++symbol_count;
    }
};

// A forward walk over the items of a list.
struct deflate_symbol_reader {
    const uint8_t* bytes;
    int32_t position = 0;  // next byte to read
    int32_t index = 0;     // index of the next item
    int32_t count;
    uint32_t flags = 0;

    explicit deflate_symbol_reader(const deflate_symbols& list) : bytes(list.bytes.data), count(list.symbol_count) {}

    bool at_end() const { return index >= count; }
    // Reads the next item: a literal gives length 0 and its byte in value; a match its
    // length (3 to 258) and its distance in value.
    void next(int32_t& length, int32_t& value)
    {
        if ((index & 7) == 0)
            flags = bytes[position++];
        if ((flags >> (index & 7)) & 1) {
            value = int32_t(bytes[position] | bytes[position + 1] << 8) + 1;
            length = int32_t(bytes[position + 2]) + 3;
            position += 3;
        } else {
            value = bytes[position++];
            length = 0;
        }
        ++index;
    }
};

}  // namespace tessel
