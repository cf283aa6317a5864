// audio_file_reader: a wave_file with a resampler behind it, delivering frames of any
// sound file the framework reads at the rate, format and channel count the caller
// sets. With "rewind at end" a short read starts the source over and fills the block
// from its beginning (a looping music stream).
#pragma once

#include "framework/audio/resampler.h"
#include "framework/audio/wave_file.h"
#include "framework/core/ref_counted.h"

namespace tessel {

class stream;

class audio_file_reader : public ref_counted {
public:
    audio_file_reader();
    ~audio_file_reader() override;

    bool open(stream* source);
    bool read(void* out, int32_t frames, int32_t& delivered);
    bool set_format(int32_t format, int32_t channels);
    bool set_rate(int32_t rate);
    void set_rewind_at_end(bool rewind) { rewind_at_end_ = rewind; }
    // 0 linear, 1 poly4.
    void select_resampler(int32_t kind);
    void set_filtered(bool filtered);
    void close();

    int32_t source_channels() const { return file_.channels; }
    int32_t source_rate() const { return int32_t(file_.sample_rate); }
    bool is_open() const { return open_; }
    bool has_ended() const { return ended_; }
    uint64_t frames_read() const { return frames_read_; }
    wave_file& file() { return file_; }

private:
    // Reads n source frames at out; rewinds once at a short read when asked to.
    bool read_source(uint8_t* out, int32_t n, int32_t& got);

    uint64_t frames_read_ = 0;
    wave_file file_;
    resampler* selected_;
    linear_resampler linear_;
    poly4_resampler poly4_;
    int32_t output_rate_ = 44100;
    int32_t output_format_ = 2;
    int32_t output_channels_ = 2;
    bool configured_ = false;
    bool rewind_at_end_ = false;
    bool open_ = false;
    bool ended_ = false;
};

}  // namespace tessel
