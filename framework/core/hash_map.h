// hash_map: the framework's associative container. Entries {key, value, next} live in
// one array in insertion order (until an erase moves the last entry into a hole) and
// are chained per bucket through their next index; a separate power-of-two block holds
// the bucket heads (-1 for an empty bucket; hash_buckets.h). No entry is allocated on
// its own, and the bucket count doubles as soon as it would fall below the entry count.
//
// A map filled in bulk (the JSON reader's small objects) may hold a few entries and no
// buckets: a lookup then compares the keys in order, and the first insert or erase
// chains them.
//
// hash_set<K> is the same with entries {key, next}. Keys are hashed by hash_key<K>:
// integers with hash_u32 / hash_u64, pointers with the string hash of their 8 bytes;
// string keys (and lookups by text_ref or literal) come with string_map.h.
#pragma once

#include "framework/core/array.h"
#include "framework/core/hash_buckets.h"
#include "framework/core/text_ref.h"

#include <cstring>
#include <type_traits>
#include <utility>

namespace tessel {

inline uint32_t hash_u32(uint32_t k)
{
    uint32_t h = k ^ (k >> 15);
    h *= 0xdb91908du;
    h ^= h >> 16;
    h *= 0x6be5be6fu;
    return h ^ (h >> 17);
}

inline uint32_t hash_u64(uint64_t k)
{
    uint64_t h = k ^ (k >> 15);
    h *= 0xdb91908dull;
    h ^= h >> 16;
    h *= 0x6be5be6full;
    return uint32_t(h >> 17) ^ uint32_t(h);
}

inline uint32_t hash_pointer(const void* p)
{
    char bytes[sizeof p];
    std::memcpy(bytes, &p, sizeof p);
    return hash_bytes(bytes, int32_t(sizeof p));
}

// How keys of type K are hashed and compared. `hash` and `equals` may also take the
// lookup types a key family accepts (a text_ref for string keys).
template <class K>
struct hash_key;

template <class K>
    requires((std::is_integral_v<K> || std::is_enum_v<K>) && sizeof(K) <= 4)
struct hash_key<K> {
    static uint32_t hash(K k) { return hash_u32(uint32_t(k)); }
    static bool equals(K a, K b) { return a == b; }
};

template <class K>
    requires(std::is_integral_v<K> && sizeof(K) == 8)
struct hash_key<K> {
    static uint32_t hash(K k) { return hash_u64(uint64_t(k)); }
    static bool equals(K a, K b) { return a == b; }
};

template <class T>
struct hash_key<T*> {
    static uint32_t hash(const T* p) { return hash_pointer(p); }
    static bool equals(const T* a, const T* b) { return a == b; }
};

template <class K, class V>
struct hash_entry {
    K key;
    V value;
    int32_t next;
};

template <class K>
struct hash_entry<K, void> {
    K key;
    int32_t next;
};

// Entries move bytewise when their key and value do.
template <class K, class V>
inline constexpr bool array_relocatable<hash_entry<K, V>> =
    array_relocatable<K> && (std::is_void_v<V> || array_relocatable<V>);

// When the bucket count doubles: as soon as the entries reach it (every map but one),
// or only once they exceed it (the thread registry's pointer set).
enum class hash_growth : uint8_t { at_count, past_count };

template <class K, class V = void, hash_growth G = hash_growth::at_count>
class hash_map {
public:
    using entry = hash_entry<K, V>;
    using traits = hash_key<K>;

    array<entry> entries;
    hash_buckets buckets;

    int32_t count() const { return entries.count; }
    int32_t bucket_count() const { return buckets.count(); }
    bool is_empty() const { return entries.count == 0; }

    entry& operator[](int32_t index) { return entries[index]; }
    const entry& operator[](int32_t index) const { return entries[index]; }
    entry* begin() { return entries.begin(); }
    entry* end() { return entries.end(); }
    const entry* begin() const { return entries.begin(); }
    const entry* end() const { return entries.end(); }

    // The entry index of a key, or -1. A map without buckets answers without hashing;
    // otherwise a text_ref key has its hash filled in.
    template <class Q>
    int32_t find(Q&& key) const
    {
        if (buckets.count() == 0)
            return find_unchained(key);
        uint32_t h = traits::hash(key);
        for (int32_t i = buckets.data[h & uint32_t(buckets.count() - 1)]; i >= 0; i = entries.data[i].next) {
            if (traits::equals(entries.data[i].key, key))
                return i;
        }
        return -1;
    }

    // Finds a key given as a literal, its hash computed for the literal's fixed length.
    template <size_t N>
    int32_t find_literal(const char (&text)[N]) const
    {
        return find(text_ref::literal(text));
    }

    template <class Q>
    bool contains(Q&& key) const
    {
        return find(std::forward<Q>(key)) >= 0;
    }

    // The entry index of a key, appending {key, default value} when it is absent. A new
    // entry heads its bucket's chain. `inserted`, when given, tells which happened.
    template <class Q>
    int32_t find_or_insert(Q&& key, bool* inserted = nullptr);

    // Removes entry `index`: the last entry moves into its place. Gives the index that
    // now holds the moved entry, or -1 when the removed entry was the last one.
    int32_t erase(int32_t index);

    // Halves the buckets when (count | 1) * 4 is below the bucket count (for maps that
    // erase single entries and should not keep their peak size).
    void shrink_buckets();

    // The value stored under a key, or null.
    template <class Q>
    auto* lookup(Q&& key)
        requires(!std::is_void_v<V>)
    {
        int32_t i = find(std::forward<Q>(key));
        return i >= 0 ? &entries.data[i].value : static_cast<V*>(nullptr);
    }
    // The value under a key, made with its default when absent.
    template <class Q>
    auto& value_of(Q&& key)
        requires(!std::is_void_v<V>)
    {
        int32_t i = find_or_insert(std::forward<Q>(key));  // may move the entries
        return entries.data[i].value;
    }

    // Drops every entry; storage stays.
    void clear()
    {
        entries.clear();
        buckets.clear();
    }
    // Drops every entry and gives the storage back.
    void release()
    {
        entries.release();
        buckets.release();
    }

private:
    // The stored key for a lookup key: the family's to_key when it has one (a string
    // made from a text_ref), else a plain conversion.
    template <class Q>
    static K make_key(Q&& key)
    {
        if constexpr (requires { traits::to_key(std::forward<Q>(key)); })
            return traits::to_key(std::forward<Q>(key));
        else
            return K(std::forward<Q>(key));
    }
    uint32_t bucket_of(const K& key) const { return traits::hash(key) & uint32_t(buckets.count() - 1); }
    void relink(int32_t n);
    // A map without buckets: the entries searched in order.
    template <class Q>
    int32_t find_unchained(const Q& key) const
    {
        for (int32_t i = 0; i < entries.count; ++i) {
            if (traits::equals(entries.data[i].key, key))
                return i;
        }
        return -1;
    }
    // Chains the entries of a map that has none through the buckets its growth rule
    // would have given it.
    void chain_entries()
    {
        int32_t n = 1;
        while (G == hash_growth::at_count ? n <= entries.count : n < entries.count)
            n *= 2;
        relink(n);
    }
    void unlink(int32_t index);
};

template <class K, hash_growth G = hash_growth::at_count>
using hash_set = hash_map<K, void, G>;

// ---------------------------------------------------------------------------------------

template <class K, class V, hash_growth G>
template <class Q>
int32_t hash_map<K, V, G>::find_or_insert(Q&& key, bool* inserted)
{
    if (buckets.count() == 0 && entries.count > 0) {
        int32_t i = find_unchained(key);
        if (i >= 0) {
            if (inserted)
                *inserted = false;
            return i;
        }
        chain_entries();
    }
    uint32_t h = traits::hash(key);
    if (buckets.count() > 0) {
        for (int32_t i = buckets.data[h & uint32_t(buckets.count() - 1)]; i >= 0; i = entries.data[i].next) {
            if (traits::equals(entries.data[i].key, key)) {
                if (inserted)
                    *inserted = false;
                return i;
            }
        }
    }
    // The key is copied before the entries grow: it may be one of their keys.
    K copy = make_key(std::forward<Q>(key));
    int32_t index = entries.count;
    entry* e;
    if constexpr (std::is_void_v<V>)
        e = &entries.emplace(std::move(copy), -1);
    else
        e = &entries.emplace(std::move(copy), V{}, -1);
    if (buckets.count() == 0) {
        buckets.reset(1);
        buckets.data[0] = index;
    } else {
        int32_t& head = buckets.data[h & uint32_t(buckets.count() - 1)];
        e->next = head;
        head = index;
        if (G == hash_growth::at_count ? entries.count >= buckets.count() : entries.count > buckets.count())
            relink(buckets.count() * 2);
    }
    if (inserted)
        *inserted = true;
    return index;
}

template <class K, class V, hash_growth G>
void hash_map<K, V, G>::relink(int32_t n)
{
    buckets.reset(n);
    uint32_t mask = uint32_t(n - 1);
    for (int32_t i = 0; i < entries.count; ++i) {
        int32_t& head = buckets.data[traits::hash(entries.data[i].key) & mask];
        entries.data[i].next = head;
        head = i;
    }
}

template <class K, class V, hash_growth G>
void hash_map<K, V, G>::unlink(int32_t index)
{
    int32_t* link = &buckets.data[bucket_of(entries.data[index].key)];
    while (*link != index) {
        TESSEL_ASSERT(*link >= 0);
        link = &entries.data[*link].next;
    }
    *link = entries.data[index].next;
}

template <class K, class V, hash_growth G>
int32_t hash_map<K, V, G>::erase(int32_t index)
{
    TESSEL_ASSERT(index >= 0 && index < entries.count);
    if (buckets.count() == 0)
        chain_entries();
    unlink(index);
    int32_t last = entries.count - 1;
    if (index == last) {
        entries.pop();
        return -1;
    }
    unlink(last);
    entries.data[index] = std::move(entries.data[last]);
    entries.pop();
    int32_t& head = buckets.data[bucket_of(entries.data[index].key)];
    entries.data[index].next = head;
    head = index;
    return index;
}

template <class K, class V, hash_growth G>
void hash_map<K, V, G>::shrink_buckets()
{
    if ((entries.count | 1) * 4 < buckets.count())
        relink(buckets.count() / 2);
}

}  // namespace tessel
