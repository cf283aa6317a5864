// huffman_code: the encoding table of one DEFLATE alphabet, and the builder of
// length-limited Huffman codes from symbol counts.
//
// The builder is deterministic to the last tie: leaves sorted by (count, symbol), a
// binary min-heap on (count, key) where inner nodes carry a key above every symbol and
// so lose ties against leaves, and a length limiter that moves the deepest leaves up
// next to a shallow leaf, one at a time.
#pragma once

#include "framework/core/array.h"

namespace tessel {

class huffman_code {
public:
    static constexpr int32_t max_symbols = 288;

    struct entry {
        uint16_t code;   // bit-reversed, so it can be sent least significant bit first
        uint8_t length;  // 0: the symbol is unused
        uint8_t unused;
    };

    huffman_code();

    // Lengths of a Huffman code for counts[0..n-1] with no length above `limit`, and
    // the canonical codes for them. An alphabet with fewer than two used symbols gets
    // a neighbour of length 1 beside it (an empty one: its last two symbols).
    void build(const int32_t* counts, int32_t n, int32_t limit);
    // Canonical codes for the lengths (RFC 1951): false for a length above 15 or a set
    // of lengths no prefix code can have.
    bool assign_codes(const uint8_t* lengths, int32_t n);
    // The lengths of an alphabet whose lengths are given (the fixed codes).
    void set_lengths(const uint8_t* lengths, int32_t n) { assign_codes(lengths, n); }
    // Forgets every length: all symbols unused.
    void clear();

    int32_t size() const { return size_; }
    const entry& operator[](int32_t symbol) const { return entries_[symbol]; }
    uint8_t length(int32_t symbol) const { return entries_[symbol].length; }

private:
    struct leaf {
        uint32_t count;
        uint32_t symbol;
        int32_t node;
    };
    struct node {
        int32_t parent;
        int32_t child[2];
        int32_t symbol;  // -1 for an inner node
    };
    struct heap_item {
        uint32_t count;
        uint32_t key;
        int32_t node;
    };
    struct depth_item {
        uint16_t leaf;
        uint8_t depth;
        uint8_t unused;
    };

    void heap_push(const heap_item& item);
    heap_item heap_pop();
    void limit_lengths(int32_t limit);
    int32_t sibling(int32_t n) const;

    entry entries_[max_symbols];
    int32_t size_ = 0;
    array<leaf> leaves_;
    array<node> nodes_;
    array<heap_item> heap_;
    array<depth_item> depths_;
    int32_t root_ = -1;
};

}  // namespace tessel
