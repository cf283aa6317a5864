/*
 * Sizing, emptying and copying of one block's item list. set_capacity sizes the byte storage and
 * one mark bit per possible item, then resets, so the first group's flags byte sits at offset 0
 * and items start at offset 1. copy_from duplicates the written bytes and the mark words that
 * cover the current items into this list's own storage.
 */
#include "framework/io/deflate_symbols.h"

#include <cstring>

namespace tessel {

void deflate_symbols::set_capacity(int32_t new_capacity)
{
    capacity = new_capacity;
    bytes.resize(new_capacity);
    // At most one item per byte, so one mark bit per byte is always enough.
    literalised.resize((new_capacity + 63) / 64);
    reset();
}

void deflate_symbols::reset()
{
    symbol_count = 0;
    match_bytes = 0;
    literal_count = 0;
    group_count = 0;
    // Byte 0 is zeroed because add_match only ORs bits into the flags byte; group_count 0 rather
    // than 8 keeps start_item from opening a second group before the first item.
    write_position = 1;
    flags_position = 0;
    bytes.data[0] = 0;
    clear_literalised();
}

void deflate_symbols::clear_literalised()
{
    std::memset(literalised.data, 0, size_t(literalised.count) * sizeof(uint64_t));
}

bool deflate_symbols::any_literalised() const
{
    // Only the words that cover items so far are scanned; for example, 70 items give (70 + 63) /
    // 64 = 2 words.
    int32_t words = (symbol_count + 63) / 64;
    for (int32_t i = 0; i < words; ++i) {
        if (literalised.data[i] != 0)
            return true;
    }
    return false;
}

void deflate_symbols::copy_from(const deflate_symbols& other)
{
    TESSEL_ASSERT(other.write_position <= capacity);
    std::memcpy(bytes.data, other.bytes.data, size_t(other.write_position));
    int32_t words = (other.symbol_count + 63) / 64;
    // Clearing first stops marks left from this list's earlier items from showing past other's
    // count.
    clear_literalised();
    if (words > 0)
        std::memcpy(literalised.data, other.literalised.data, size_t(words) * sizeof(uint64_t));
    symbol_count = other.symbol_count;
    match_bytes = other.match_bytes;
    literal_count = other.literal_count;
    // Unlike reset, a copy takes over the final flag too.
    final = other.final;
    group_count = other.group_count;
    write_position = other.write_position;
    flags_position = other.flags_position;
}

}  // namespace tessel
