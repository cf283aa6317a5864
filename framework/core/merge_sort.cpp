/*
 * Sorts 16-byte records by a 32-bit key copied from bytes 4 to 7, largest first. Runs of up to 8
 * records are insertion-sorted; longer ranges are split in half, sorted recursively and merged
 * through the caller's buffer.
 */
#include "framework/core/merge_sort.h"

#include <cstring>

namespace tessel {

namespace {

struct record16 {
    unsigned char bytes[16];
};
static_assert(sizeof(record16) == 16);

inline uint32_t key_of(const record16& r)
{
    uint32_t k;
    std::memcpy(&k, r.bytes + 4, 4);
    return k;
}

void insertion_sort(record16* r, int64_t count)
{
    for (int64_t i = 1; i < count; ++i) {
        record16 moving = r[i];
        uint32_t key = key_of(moving);
        int64_t j = i;
        // Stops at an equal key, so equal records keep their order: keys 5, 7, 5 become 7, 5, 5,
        // with the first 5 still ahead.
        for (; j > 0 && key_of(r[j - 1]) < key; --j)
            r[j] = r[j - 1];
        r[j] = moving;
    }
}

void sort_range(record16* r, int64_t count, record16* temp)
{
    if (count <= 8) {
        insertion_sort(r, count);
        return;
    }
    int64_t half = count / 2;
    sort_range(r, half, temp);
    sort_range(r + half, count - half, temp);
    int64_t a = 0, b = half, out = 0;
    while (a < half && b < count) {
        // The second half goes first only on a strictly larger key: that keeps it stable.
        if (key_of(r[b]) > key_of(r[a]))
            temp[out++] = r[b++];
        else
            temp[out++] = r[a++];
    }
    while (a < half)
        temp[out++] = r[a++];
    while (b < count)
        temp[out++] = r[b++];
    // The recursive calls finish before this merge, so every level can reuse temp from its start.
    std::memcpy(r, temp, size_t(count) * sizeof(record16));
}

}  // namespace

void merge_sort_records16(void* records, int64_t count, void* temp)
{
    if (count > 1)
        sort_range(static_cast<record16*>(records), count, static_cast<record16*>(temp));
}

}  // namespace tessel
