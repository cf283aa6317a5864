// SHA-512 (FIPS 180-4). Condenses the entropy pool into the seeds of the random
// generators; fed block-wise by the hashing stream.
#pragma once

#include "framework/core/base.h"

namespace tessel {

class sha512 {
public:
    static constexpr int block_size = 128;
    static constexpr int digest_size = 64;

    sha512() { init(); }

    // The initial hash values, message length 0.
    void init();

    // Compresses every whole block of the data. Unless size is a positive multiple of
    // the block size, the remaining 0 to 127 bytes end the message and the digest is
    // finalised at once, so only the last call of a message may pass a length that is
    // 0 or not a multiple of 128. False for a negative size, null data with a non-zero
    // size, or a message already finalised.
    bool update(const void* data, int32_t size);

    // Finalises a message whose length was a multiple of the block size; does nothing
    // when the digest is final already.
    void finish();

    bool finished() const { return length_ < 0; }

    // The eight chaining words as 64 bytes, each word big-endian.
    void digest(uint8_t out[digest_size]) const;

private:
    void compress(const uint8_t* block);
    void finalise(const uint8_t* tail, int size);

    uint64_t words_[8];
    int64_t length_;  // message bytes so far; -1 once finalised
};

}  // namespace tessel
