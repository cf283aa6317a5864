// string_release_batch: drops many string references at once. A document repeats its
// keys and short values thousands of times, all sharing a few blocks; releasing them
// one by one costs an atomic subtraction each. The batch counts the references it is
// given per block and drops each block's count with one subtraction when the block
// leaves its slot or the batch ends. Blocks held once are freed at once.
//
// The pending references stay counted until then, so other holders on other threads
// see the block alive as before; the batch is for one thread.
#pragma once

#include "framework/core/block_pool.h"
#include "framework/core/string.h"

namespace tessel {

class string_release_batch {
public:
    string_release_batch() = default;
    string_release_batch(const string_release_batch&) = delete;
    string_release_batch& operator=(const string_release_batch&) = delete;
    ~string_release_batch() { flush(); }

    // Takes the string's reference; the string is left empty.
    void drop(string& s)
    {
        string_buffer* b = s.m_buffer;
        if (!b)
            return;
        s.m_buffer = nullptr;
        // A block held once (a long text) is freed at once, keeping the slots for the
        // shared ones.
        if (b->refcount.load(std::memory_order_relaxed) == 1) {
            string::release_references(b, 1, &m_blocks);
            return;
        }
        // Blocks are at least 16 bytes apart: the bits above the fourth pick the slot.
        uint32_t i = uint32_t((reinterpret_cast<uintptr_t>(b) >> 4) ^ (reinterpret_cast<uintptr_t>(b) >> 10)) &
                     (slot_count - 1);
        uint64_t bit = uint64_t(1) << i;
        if (m_used & bit) {
            if (m_slots[i].buffer == b) {
                ++m_slots[i].references;
                return;
            }
            string::release_references(m_slots[i].buffer, m_slots[i].references, &m_blocks);
        }
        m_slots[i] = slot{b, 1};
        m_used |= bit;
    }

    // Drops every pending reference.
    void flush();

    // Where blocks of the pool freed meanwhile go: the caller's own blocks may join
    // them (a document's containers, freed with its texts).
    block_pool_release& blocks() { return m_blocks; }

private:
    static constexpr int32_t slot_count = 64;
    struct slot {
        string_buffer* buffer;
        int32_t references;
    };
    // Bit i set: slot i holds a block (the others are not read, so not cleared).
    uint64_t m_used = 0;
    slot m_slots[slot_count];
    // Gives its blocks back at its end, after the slots' last references dropped.
    block_pool_release m_blocks;
};

}  // namespace tessel
