// text_ref: a non-owning view of text {text, length, hash}, and the framework's fixed
// 32-bit string hash behind text_ref, string and every text-keyed hash map.
//
// The hash takes no run-time seed, so the hash of a literal is known when the program
// is built: hash_literal() and text_ref::literal() are constexpr and fold to a constant
// wherever their argument is a literal.
#pragma once

#include "framework/core/base.h"

namespace tessel {

class string;
struct utf8_iterator;

namespace detail {

constexpr uint32_t hash_rotl(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

constexpr uint32_t hash_mix(uint32_t h, uint32_t w)
{
    uint32_t k = w * 0xdb91908du;
    k = hash_rotl(k, 15);
    k = k * 0x6be5be6fu;
    k ^= 0x53a28fc9u;
    h -= k;
    h = hash_rotl(h, 16);
    return h * 3u;
}

}  // namespace detail

// The string hash of `count` bytes with a seed (the system always passes 0). Words are
// read little-endian whatever the alignment; the byte assembly compiles to plain loads.
constexpr uint32_t hash_bytes_seeded(const char* data, int32_t count, uint32_t seed)
{
    uint32_t h = seed ^ 0x53a28fc9u;
    int32_t words = count >> 2;
    for (int32_t i = 0; i < words; ++i) {
        const char* c = data + i * 4;
        uint32_t w = uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 |
                     uint32_t(uint8_t(c[2])) << 16 | uint32_t(uint8_t(c[3])) << 24;
        h = detail::hash_mix(h, w);
    }
    int32_t r = count & 3;
    if (r != 0) {
        const char* c = data + words * 4;
        uint32_t t = uint8_t(c[0]);
        if (r > 1)
            t |= uint32_t(uint8_t(c[1])) << 8;
        if (r > 2)
            t |= uint32_t(uint8_t(c[2])) << 16;
        t ^= uint32_t(r) * 0x53a28fc9u;
        h = detail::hash_mix(h, t);
    }
    h ^= h >> 15;
    h *= 0xdb91908du;
    h ^= h >> 16;
    h *= 0x6be5be6fu;
    h ^= h >> 17;
    return h;
}

constexpr uint32_t hash_bytes(const char* data, int32_t count)
{
    return hash_bytes_seeded(data, count, 0);
}

// Hash of a literal (its terminating zero excluded), folded at build time.
template <size_t N>
constexpr uint32_t hash_literal(const char (&text)[N])
{
    return hash_bytes(text, int32_t(N - 1));
}

struct text_ref {
    const char* text = "";
    int32_t length = 0;
    uint32_t hash = 0;  // 0: not computed yet (a text whose real hash is 0 is rehashed)

    // Views a literal with its hash computed at build time.
    template <size_t N>
    static constexpr text_ref literal(const char (&s)[N])
    {
        return text_ref{s, int32_t(N - 1), hash_literal(s)};
    }

    // Takes the string's cached hash, so a string hashed once is not hashed again.
    static text_ref from_string(const string& s);
    // A negative length measures up to the terminating zero. A null pointer is empty.
    static text_ref from_chars(const char* text, int32_t length);
    // A null end measures up to the terminating zero.
    static text_ref from_range(const char* begin, const char* end);

    bool is_empty() const { return length == 0; }
    const char* end() const { return text + length; }

    // The hash, computed and stored on first use.
    uint32_t get_hash()
    {
        if (hash == 0)
            hash = hash_bytes(text, length);
        return hash;
    }

    bool equals(const text_ref& other) const;
    bool equals_cstr(const char* s) const;
    // True when this text begins with the other's bytes (an empty other: true).
    bool starts_with(const text_ref& other) const;

    // Code-point operations: lower-cased comparisons through the Unicode tables.
    bool starts_with_nocase(const text_ref& prefix) const;
    bool ends_with_nocase(const text_ref& suffix) const;
    bool contains_char(int32_t code_point) const;
    utf8_iterator utf8_begin() const;
};

}  // namespace tessel
