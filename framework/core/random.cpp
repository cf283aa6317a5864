/*
 * Implements a 624-word generator with twisting and tempering, which can be seeded from a value or
 * an entropy digest and saved to a stream. Also implements a two-word 64-bit generator, and a
 * range drawer that takes only as many bits as the range needs and rejects values past it.
 */
#include "framework/core/random.h"

#include "framework/core/entropy.h"
#include "framework/core/sha512.h"
#include "framework/core/stream.h"

#include <cstring>

namespace tessel {
namespace {

constexpr uint32_t mt_default_seed = 0xfacebabe;
constexpr uint32_t mt_seed_multiplier = 1812433253u;
constexpr int mt_shift = 397;
constexpr uint32_t mt_matrix = 0x9908b0dfu;
constexpr int mt_entropy_words = 16;
constexpr int mt_entropy_discard = 1248;

constexpr int rng64_seed_steps = 64;

// Valid for n from 1 to 63, which covers the shifts of 55 and 1 used below.
inline uint64_t rotl(uint64_t x, int n) { return (x << n) | (x >> (64 - n)); }
inline uint64_t rotr(uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }

inline uint32_t load_le32_bytes(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint64_t load_le64(const uint8_t* p)
{
    return uint64_t(load_le32_bytes(p)) | uint64_t(load_le32_bytes(p + 4)) << 32;
}

inline void store_le32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

mt19937::mt19937()
{
    seed(mt_default_seed);
}

void mt19937::seed(uint32_t value)
{
    words_[0] = value;
    fill_from(1);
}

void mt19937::fill_from(int first)
{
    // Each word comes from the word before it and its index i, so the state is filled from
    // whatever words precede first.
    for (int i = first; i < state_words; ++i)
        words_[i] = mt_seed_multiplier * (words_[i - 1] ^ (words_[i - 1] >> 30)) + uint32_t(i);
    index_ = 0;
}

void mt19937::seed_from_entropy()
{
    uint8_t digest[sha512::digest_size];
    entropy_digest(digest);
    // The 64-byte digest gives 16 little-endian words.
    for (int i = 0; i < mt_entropy_words; ++i)
        words_[i] = load_le32_bytes(digest + 4 * i);
    fill_from(mt_entropy_words);
    // 1248 outputs are two full regenerations of the 624 words.
    for (int i = 0; i < mt_entropy_discard; ++i)
        next();
}

void mt19937::twist()
{
    for (int i = 0; i < state_words; ++i) {
        // The top bit of word i is joined with the low 31 bits of the next word. The indexes wrap,
        // so the last words mix with words already regenerated in this pass.
        uint32_t y = (words_[i] & 0x80000000u) | (words_[(i + 1) % state_words] & 0x7fffffffu);
        uint32_t v = words_[(i + mt_shift) % state_words] ^ (y >> 1);
        words_[i] = (y & 1) ? v ^ mt_matrix : v;
    }
}

uint32_t mt19937::next()
{
    // A loaded index of 624 means the same as 0: every word has been used.
    if (index_ == 0 || index_ >= uint32_t(state_words)) {
        twist();
        index_ = 0;
    }
    uint32_t y = words_[index_];
    // After word 623 the index returns to 0, so the following call regenerates first.
    if (++index_ == uint32_t(state_words))
        index_ = 0;
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}

bool mt19937::save_state(stream& out) const
{
    uint8_t bytes[4];
    // Writes 625 words, where i = 624 stands for index_.
    for (int i = 0; i <= state_words; ++i) {
        store_le32(bytes, i < state_words ? words_[i] : index_);
        if (!stream::write_exact(out, bytes, 4))
            return false;
    }
    return true;
}

bool mt19937::load_state(stream& in)
{
    // Read into a copy: a truncated or damaged saved state must not leave a
    // half-overwritten generator behind.
    uint32_t loaded[state_words + 1];
    uint8_t bytes[4];
    for (int i = 0; i <= state_words; ++i) {
        if (!stream::read_exact(in, bytes, 4))
            return false;
        loaded[i] = load_le32_bytes(bytes);
    }
    // Indexes 0 to 624 are accepted, since next() treats 624 like 0.
    if (loaded[state_words] > uint32_t(state_words))
        return false;
    std::memcpy(words_, loaded, sizeof(words_));
    index_ = loaded[state_words];
    return true;
}

void rng64::seed(uint64_t value)
{
    s = value;
    t = value;
    for (int i = 0; i < rng64_seed_steps; ++i)
        next();
}

void rng64::seed_from_entropy()
{
    uint8_t digest[sha512::digest_size];
    entropy_digest(digest);
    s = load_le64(digest);
    t = load_le64(digest + 8);
    for (int i = 0; i < rng64_seed_steps; ++i)
        next();
}

uint64_t rng64::next()
{
    // Both new words come from the old s and t, so the stores wait until both are computed.
    uint64_t new_t = t + rotl(s ^ 0x9576080c75ecfc58, 55);
    uint64_t new_s = s + rotr(t ^ 0xcf14f4ebc5462216, 1);
    s = new_s;
    t = new_t;
    return new_t;
}

rng64_range::rng64_range(rng64& source, int64_t base, int64_t size)
    : source_(&source), base_(base), size_(size)
{
    // Finds the smallest bit count whose power of two reaches size, capped at 63. Size 10 gives 4
    // bits and mask 15, and size 1 gives 0 bits, which always yields candidate 0.
    while (bits_per_draw_ < 63 && (int64_t(1) << bits_per_draw_) < size)
        ++bits_per_draw_;
    mask_ = (uint64_t(1) << bits_per_draw_) - 1;
}

int64_t rng64_range::next()
{
    // An empty range has no value to give; the base is the least surprising answer
    // and keeps the rejection loop below from running forever.
    if (size_ < 1)
        return base_;
    for (;;) {
        // Each 64-bit output is cut into pieces of bits_per_draw_ bits; with 4 bits, one output
        // gives 16 candidates before a refill.
        if (bits_left_ < bits_per_draw_) {
            buffer_ = source_->next();
            bits_left_ = 64;
        }
        uint64_t candidate = buffer_ & mask_;
        buffer_ = bits_per_draw_ < 64 ? buffer_ >> bits_per_draw_ : 0;
        bits_left_ -= bits_per_draw_;
        // Rejection keeps the draw uniform: with size 10, candidates 10 to 15 are thrown away and
        // the next piece is tried.
        if (candidate < uint64_t(size_))
            return base_ + int64_t(candidate);
    }
}

}  // namespace tessel
