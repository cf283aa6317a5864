/*
 * Hands out integer ranges first-fit from a sorted list of free ranges and grows the end mark when
 * none fits. On free, it joins the range with its neighbours and lowers the end mark past free
 * ranges at the top.
 */
#include "framework/core/range_allocator.h"

namespace tessel {

int32_t range_allocator::alloc(int32_t n)
{
    for (int32_t i = 0; i < m_free.count; ++i) {
        range& r = m_free[i];
        if (r.end - r.start >= n) {
            int32_t start = r.start;
            r.start += n;
            if (r.start == r.end)
                m_free.remove_at(i);
            return start;
        }
    }
    int32_t start = m_end;
    m_end += n;
    return start;
}

void range_allocator::free(int32_t start, int32_t n)
{
    if (n <= 0)
        return;
    int32_t stop = start + n;
    TESSEL_ASSERT(start >= 0 && stop <= m_end);
    if (stop == m_end) {
        m_end = start;
    } else {
        // First free range whose start is not below `start`.
        int32_t lo = 0, hi = m_free.count;
        // A binary search works because the list is sorted and its ranges never touch, so the
        // insert position stays in order.
        while (lo < hi) {
            int32_t mid = (lo + hi) / 2;
            if (m_free[mid].start < start)
                lo = mid + 1;
            else
                hi = mid;
        }
        bool has_next = lo < m_free.count;
        if (lo > 0 && m_free[lo - 1].end == start) {
            m_free[lo - 1].end = stop;
            if (has_next && m_free[lo].start == stop) {
                m_free[lo - 1].end = m_free[lo].end;
                m_free.remove_at(lo);
            }
        } else if (has_next && m_free[lo].start == stop) {
            m_free[lo].start = start;
        } else {
            m_free.insert_at(lo, range{start, stop});
        }
    }
    // Lowering the end mark can expose a free range ending there. With end 10 and free [6,8),
    // freeing [8,10) sets end to 8, then this loop drops [6,8) and sets end to 6.
    while (m_free.count > 0 && m_free.last().end == m_end) {
        m_end = m_free.last().start;
        m_free.pop();
    }
}

}  // namespace tessel
