/*
 * Builds two-level DEFLATE decoding tables from code lengths and defines the base and extra-bit
 * tables for length and distance symbols. build checks the lengths and assigns canonical codes in
 * bit-reversed order. It sizes one subtable per main prefix from the longest code under that
 * prefix, then fills the entries: a short code goes into every main slot that matches it, and a
 * long code into its part of the subtable. symbol_entry gives each symbol's decoded value, so one
 * lookup yields the literal, or the base and extra-bit count.
 */
#include "framework/io/huffman_table.h"

#include <cstring>

namespace tessel {

const uint16_t deflate_length_base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                          31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t deflate_length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                          2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t deflate_distance_base[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                            33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                            1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385, 24577};
const uint8_t deflate_distance_extra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                            6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

namespace {

constexpr uint32_t invalid_entry = huff_exceptional;  // value 0
constexpr uint32_t end_of_block_entry = huff_exceptional | 1u << 16;

// The entry of a symbol without its length bits.
uint32_t symbol_entry(huffman_alphabet alphabet, int32_t symbol)
{
    switch (alphabet) {
    case alphabet_litlen:
        if (symbol < 256)
            return huff_literal | uint32_t(symbol) << 16;
        if (symbol == 256)
            return end_of_block_entry;
        if (symbol <= 285)
            return uint32_t(deflate_length_extra[symbol - 257]) << 8 | uint32_t(deflate_length_base[symbol - 257]) << 16;
        return invalid_entry;
    case alphabet_distance:
        if (symbol < 30)
            return uint32_t(deflate_distance_extra[symbol]) << 8 | uint32_t(deflate_distance_base[symbol]) << 16;
        return invalid_entry;
    case alphabet_code_length:
        // Code-length symbols carry only their own value.
        return uint32_t(symbol) << 16;
    }
    return invalid_entry;
}

uint32_t reverse_bits(uint32_t code, int length)
{
    uint32_t r = 0;
    for (int i = 0; i < length; ++i) {
        r = r << 1 | (code & 1);
        code >>= 1;
    }
    return r;
}

}  // namespace

bool huffman_table::build(huffman_alphabet alphabet, const uint8_t* lengths, int32_t count)
{
    main_bits = alphabet == alphabet_litlen     ? litlen_main_bits
                : alphabet == alphabet_distance ? distance_main_bits
                                                : code_length_main_bits;
    if (count <= 0 || count > 288)
        return false;

    int32_t length_count[max_code_length + 1] = {};
    for (int32_t s = 0; s < count; ++s) {
        if (lengths[s] > max_code_length)
            return false;
        ++length_count[lengths[s]];
    }
    if (length_count[0] == count)
        return false;
    if (alphabet == alphabet_litlen && count > 256 && lengths[256] == 0)
        return false;

    // Over-subscribed sets have no canonical code.
    int32_t left = 1;
    for (int len = 1; len <= max_code_length; ++len) {
        // Each length doubles the free code space and spends one slot per code. Lengths 1, 1, 1
        // leave -1 at length 1 and fail.
        left = left * 2 - length_count[len];
        if (left < 0)
            return false;
    }

    uint32_t next_code[max_code_length + 2] = {};
    uint32_t code = 0;
    length_count[0] = 0;
    for (int len = 1; len <= max_code_length; ++len) {
        code = (code + uint32_t(length_count[len - 1])) << 1;
        next_code[len] = code;
    }

    const uint32_t main_size = 1u << main_bits;
    const uint32_t main_mask = main_size - 1;
    // Every main slot starts invalid and consumes main_bits, so the unused patterns of an
    // incomplete code still decode to an entry.
    for (uint32_t i = 0; i < main_size; ++i)
        entries[i] = invalid_entry | uint32_t(main_bits);

    // Subtable size per main prefix: the longest code under it.
    uint8_t sub_bits[1 << litlen_main_bits];
    std::memset(sub_bits, 0, main_size);
    uint32_t reversed[288];
    for (int32_t s = 0; s < count; ++s) {
        int len = lengths[s];
        if (len == 0)
            continue;
        reversed[s] = reverse_bits(next_code[len]++, len);
        if (len > main_bits) {
            // The main index is the low main_bits of the reversed code, because those are the
            // first bits read.
            uint32_t prefix = reversed[s] & main_mask;
            uint8_t extra = uint8_t(len - main_bits);
            if (extra > sub_bits[prefix])
                sub_bits[prefix] = extra;
        }
    }

    uint32_t next_offset = main_size;
    for (uint32_t prefix = 0; prefix < main_size; ++prefix) {
        if (sub_bits[prefix] == 0)
            continue;
        uint32_t bits = sub_bits[prefix];
        // A link consumes main_bits and stores the subtable's width in bits 8-15 and its start in
        // bits 16-31. Subtables follow the main table in prefix order.
        entries[prefix] = huff_subtable | uint32_t(main_bits) | bits << 8 | next_offset << 16;
        for (uint32_t i = 0; i < (1u << bits); ++i)
            entries[next_offset + i] = invalid_entry | bits;
        next_offset += 1u << bits;
    }

    for (int32_t s = 0; s < count; ++s) {
        int len = lengths[s];
        if (len == 0)
            continue;
        uint32_t value = symbol_entry(alphabet, s);
        uint32_t rc = reversed[s];
        if (len <= main_bits) {
            // A code shorter than main_bits is copied to every slot whose low len bits match. A
            // 7-bit code in a 10-bit table fills 8 slots, stepping by 128.
            for (uint32_t i = rc; i < main_size; i += 1u << len)
                entries[i] = value | uint32_t(len);
        } else {
            uint32_t link = entries[rc & main_mask];
            uint32_t offset = link >> 16;
            uint32_t bits = (link >> 8) & 0xFF;
            int sub_len = len - main_bits;
            // The subtable is indexed by the bits after the main prefix. A shorter code repeats
            // across it in the same way and records only its remaining length.
            for (uint32_t i = rc >> main_bits; i < (1u << bits); i += 1u << sub_len)
                entries[offset + i] = value | uint32_t(sub_len);
        }
    }
    return true;
}

}  // namespace tessel
