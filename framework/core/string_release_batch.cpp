/*
 * Releases every pending per-block reference held in the batch's occupied slots, with one
 * subtraction per slot.
 */
#include "framework/core/string_release_batch.h"

#include <bit>

namespace tessel {

void string_release_batch::flush()
{
    while (m_used) {
        // Takes the lowest occupied slot, then clears that bit, so each occupied slot is released
        // exactly once and m_used ends at 0.
        int i = std::countr_zero(m_used);
        m_used &= m_used - 1;
        string::release_references(m_slots[i].buffer, m_slots[i].references, &m_blocks);
    }
}

}  // namespace tessel
