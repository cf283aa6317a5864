// sample: a sound held whole in memory for the mixer. 16-bit PCM (or IMA ADPCM
// nibbles after compression), mono or stereo, at its own rate, with an optional loop
// and one guard frame behind the last frame for interpolation.
//
// load_wav reads RIFF/WAVE and qvx files (mood definitions never end and are refused)
// and stops at max_sample_frames. finish prepares the data for the mixing kernels:
// forward-and-back loops are unrolled into forward ones, the guard frame added, the
// end of a sound without a loop faded out over 16 frames, and optionally the data
// compressed and a loudness envelope built.
#pragma once

#include "framework/core/array.h"
#include "framework/core/ref_counted.h"

#include <atomic>

namespace tessel {

class stream;

// Load flags.
enum : int32_t {
    sample_build_levels = 0x1,
    sample_compress = 0x2,
};

// Loop modes.
enum : uint8_t {
    loop_none = 0,
    loop_forward = 1,
    loop_ping_pong_doubled = 2,  // forward and back, both turning frames played twice
    loop_ping_pong = 3,          // forward and back
};

constexpr int32_t max_sample_frames = 16777216;
constexpr int32_t sample_level_block = 256;

class sample : public ref_counted {
public:
    explicit sample(bool loaded);
    ~sample() override;

    bool load_wav(int32_t load_flags, stream& source, uint8_t loop_mode, int32_t loop_start);
    bool finish(int32_t load_flags);
    // Returns once loaded is set, running pending jobs on this thread meanwhile.
    void wait_loaded();

    int32_t rate = 44100;
    int32_t loop_start = 0;
    int32_t loop_end = 0;
    int32_t frames = 0;
    uint8_t bits = 16;
    uint8_t channels = 1;
    uint8_t loop_mode = 0;
    std::atomic<int32_t> finished{0};
    std::atomic<int32_t> loaded{0};
    array<uint8_t> data;
    array<uint8_t> levels;

private:
    void make_empty();
    void compress();
    void build_levels();
};

}  // namespace tessel
