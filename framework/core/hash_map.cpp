#include "framework/core/hash_map.h"

namespace tessel::hash_map_detail {

void reset_buckets(array<int32_t>& buckets, int32_t n)
{
    buckets.resize(n);
    // -1 in every byte is -1 in every bucket.
    std::memset(buckets.data, 0xff, size_t(n) * sizeof(int32_t));
}

}  // namespace tessel::hash_map_detail
