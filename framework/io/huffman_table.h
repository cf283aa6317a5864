// huffman_table: the decoding table of one DEFLATE alphabet (literal/length, distance
// or code-length codes), built from code lengths.
//
// Two levels: a main table indexed by the next `main_bits` input bits, and subtables
// for the longer codes, reached from a main entry and indexed by the bits after them.
// Each entry is 32 bits:
//   bits 0-3    bits the entry consumes (code length; for a subtable link, main_bits;
//               for an invalid pattern, the bits of its table)
//   bit 5       literal byte
//   bit 6       link to a subtable
//   bit 7       exceptional: end of block (value 1) or invalid (value 0)
//   bits 8-15   extra bits of a length or distance; for a link, the subtable's bits
//   bits 16-31  literal, length or distance base, code-length symbol, or subtable offset
// Incomplete codes are accepted: their unused bit patterns decode as invalid entries.
#pragma once

#include "framework/core/base.h"

namespace tessel {

enum : uint32_t {
    huff_length_mask = 0xF,
    huff_literal = 0x20,
    huff_subtable = 0x40,
    huff_exceptional = 0x80,
};

enum huffman_alphabet : int32_t {
    alphabet_litlen,     // 288 symbols: literals, end of block, lengths
    alphabet_distance,   // 32 symbols
    alphabet_code_length // 19 symbols
};

struct huffman_table {
    static constexpr int32_t max_code_length = 15;
    static constexpr int32_t litlen_main_bits = 10;
    static constexpr int32_t distance_main_bits = 8;
    static constexpr int32_t code_length_main_bits = 7;
    // Main table plus the worst case of subtables: every symbol a long code under its
    // own prefix (possible only with incomplete codes).
    static constexpr int32_t litlen_capacity = (1 << litlen_main_bits) + 288 * (1 << (max_code_length - litlen_main_bits));
    static constexpr int32_t distance_capacity =
        (1 << distance_main_bits) + 32 * (1 << (max_code_length - distance_main_bits));

    uint32_t* entries = nullptr;  // the caller's storage of the alphabet's capacity
    int32_t main_bits = 0;

    // Builds the table for `count` code lengths. False when count is not positive, a
    // length exceeds 15, every length is 0, the lengths are over-subscribed, or (for
    // literals and lengths) the end-of-block symbol has no code.
    bool build(huffman_alphabet alphabet, const uint8_t* lengths, int32_t count);
};

// Extra bits and base of length symbols 257 to 285 and distance symbols 0 to 29.
extern const uint16_t deflate_length_base[29];
extern const uint8_t deflate_length_extra[29];
extern const uint16_t deflate_distance_base[30];
extern const uint8_t deflate_distance_extra[30];

}  // namespace tessel
