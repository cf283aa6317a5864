// The framework's two pseudo-random generators. mt19937 draws openings and weighted
// book moves and travels with a saved tournament; rng64 is a small fast generator for
// work stealing, random start positions and play lists. Neither is for secrets.
#pragma once

#include "framework/core/base.h"

namespace tessel {

class stream;

class mt19937 {
public:
    static constexpr int state_words = 624;
    static constexpr int saved_size = (state_words + 1) * 4;

    // Seeded with 0xfacebabe.
    mt19937();

    void seed(uint32_t value);
    // Words 0 to 15 from the digest of a fresh entropy pool, the rest by the seeding
    // recurrence; the first 1248 outputs are thrown away.
    void seed_from_entropy();

    uint32_t next();

    // The 624 words, then the index, each as 4 little-endian bytes (2500 bytes).
    // A load that fails (short read, impossible index) leaves the generator unchanged.
    bool save_state(stream& out) const;
    bool load_state(stream& in);

private:
    void fill_from(int first);
    void twist();

    uint32_t words_[state_words];
    uint32_t index_;  // next word to temper; 0 means the words must be regenerated
};

class rng64 {
public:
    rng64() = default;

    // s = t = value, then 64 steps thrown away.
    void seed(uint64_t value);
    void seed_from_entropy();

    uint64_t next();

    uint64_t s = 0x4d6cf99cc6d9b25d;
    uint64_t t = 0x358a3079bea50886;
};

// Uniform draws from [base, base + size) over an rng64, using only as many bits of
// each output as the range needs and rejecting candidates beyond it.
class rng64_range {
public:
    rng64_range(rng64& source, int64_t base, int64_t size);

    int64_t next();

    int bits_per_draw() const { return bits_per_draw_; }
    uint64_t mask() const { return mask_; }

private:
    rng64* source_;
    int64_t base_;
    int64_t size_;
    uint64_t buffer_ = 0;
    uint64_t mask_ = 0;
    int16_t bits_per_draw_ = 0;
    int32_t bits_left_ = 0;
};

}  // namespace tessel
