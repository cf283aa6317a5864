// mood_player: endless background music from chunks, short qvx recordings that follow
// one another at random within the rules of a small text file, the mood definition:
//
//   chunk { file "music/a.qvx" mask 1, 2 }   // may be followed by chunks 1 and 2
//   chunk { file "music/b.qvx" exclude 1 full }
//   start 0
//
// Chunks are numbered in order from 0. "mask" sets the chunks allowed next, "exclude"
// removes some (only numbers below 64 count), "full" lets a chunk lead for its whole
// length instead of half of it, "start" lists the chunks allowed first. After its
// leading part a chunk hands over at the end of that block and keeps sounding under
// its successor (the tail) until its frames end.
#pragma once

#include "framework/core/array.h"
#include "framework/core/random.h"
#include "framework/core/ref_counted.h"
#include "framework/core/string.h"

namespace tessel {

class stream;
class lexer;
class qvx_file;

struct mood_chunk {
    string path;
    uint64_t successor_mask = ~uint64_t(0);
    bool full = false;
};

class mood_player : public ref_counted {
public:
    mood_player();
    ~mood_player() override;

    // Parses the definition (messages name it `name`) and starts the first chunk.
    bool load(stream& source, const string& name);
    // 16-bit frames only (format 2); other formats give false.
    bool read(void* out, int32_t frames, int32_t channels, int32_t& delivered, int32_t format);
    void next_chunk(uint64_t allowed);

    int32_t sample_rate() const;
    int32_t channels() const;

    // Tests: the generator is seeded from this value instead of the clock at load.
    void set_seed(uint64_t seed)
    {
        fixed_seed_ = seed;
        has_fixed_seed_ = true;
    }
    // Tests: called with the index of every chunk that starts.
    void (*on_chunk_start)(void* context, int32_t index) = nullptr;
    void* on_chunk_context = nullptr;

    const array<mood_chunk>& chunks() const { return chunks_; }
    uint64_t start_mask() const { return start_mask_; }
    bool is_playing() const { return bool(playing_); }

private:
    bool parse_chunk(lexer& lex, const string& name);
    bool parse_numbers(lexer& lex, const string& name, uint64_t& set);
    int32_t read_block(int16_t* out, int32_t frames, int32_t channels);

    rng64 generator_;
    rng64_range draw_{generator_, 0, 0};
    array<int32_t> pending_;
    strong_ref<qvx_file> playing_;
    strong_ref<qvx_file> tail_;
    array<int16_t> mix_buffer_;
    array<mood_chunk> chunks_;
    int64_t play_left_ = 0;
    uint64_t successor_mask_ = ~uint64_t(0);
    uint64_t start_mask_ = ~uint64_t(0);
    uint64_t fixed_seed_ = 0;
    bool has_fixed_seed_ = false;
};

}  // namespace tessel
