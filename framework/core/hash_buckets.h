// hash_buckets: the chain heads of a hash_map, a power-of-two count of entry indexes
// (-1: an empty bucket) in one heap block that starts with its room and count. A map
// without buckets holds a null pointer, so buckets cost a map one pointer: a JSON
// document holds a map in every value.
#pragma once

#include "framework/core/array.h"

namespace tessel {

class hash_buckets {
public:
    // The heads; the block's room and count are the two ints before them.
    int32_t* data = nullptr;

    hash_buckets() = default;
    hash_buckets(const hash_buckets& other) { copy_from(other); }
    hash_buckets(hash_buckets&& other) noexcept : data(other.data) { other.data = nullptr; }
    hash_buckets& operator=(const hash_buckets& other)
    {
        if (this != &other)
            copy_from(other);
        return *this;
    }
    hash_buckets& operator=(hash_buckets&& other) noexcept
    {
        move_assign(other);
        return *this;
    }
    ~hash_buckets()
    {
        if (data)
            destroy();
    }

    int32_t count() const { return data ? data[-1] : 0; }
    int32_t& operator[](int32_t i) { return data[i]; }
    int32_t operator[](int32_t i) const { return data[i]; }

    // Makes the buckets n long, every one empty; the block stays when it has room.
    void reset(int32_t n);
    // No buckets; the block stays for a later reset.
    void clear()
    {
        if (data)
            data[-1] = 0;
    }
    // No buckets and no block.
    void destroy();
    void release() { destroy(); }
    // Takes the other's block (the other is left without one).
    void move_assign(hash_buckets& other)
    {
        if (this == &other)
            return;
        destroy();
        data = other.data;
        other.data = nullptr;
    }

private:
    int32_t room() const { return data ? data[-2] : 0; }
    void copy_from(const hash_buckets& other);
};

// An owning pointer to a block of its own: buckets move bytewise.
template <>
inline constexpr bool array_relocatable<hash_buckets> = true;

}  // namespace tessel
