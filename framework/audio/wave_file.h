// wave_file: the framework's sound-file reader. Opened on a stream, it finds out what
// the stream holds and delivers interleaved frames in the sample_format and channel
// count the caller asks for:
//   - RIFF/WAVE with PCM (8, 16, 24 bits), IEEE float (32 bits), IMA ADPCM (4 bits)
//     or WAVE_FORMAT_EXTENSIBLE data, read here, with "slnt" silence chunks, several
//     "data" chunks and foreign chunks in between;
//   - a stream starting "qvx", handed to a qvx_file;
//   - anything else, parsed as a mood definition and handed to a mood_player (unless
//     moods are refused, as loaders of whole sounds must: a mood never ends).
//
// Chunks of odd size are followed by a pad byte, which is skipped when the RIFF body
// still holds one. A last IMA ADPCM block shorter than the block align is decoded
// with the frames its bytes hold. No messages are logged; failures are false results
// and whatever was read before stays read.
#pragma once

#include "framework/audio/ima_adpcm.h"
#include "framework/core/array.h"
#include "framework/core/ref_counted.h"

namespace tessel {

class stream;
class qvx_file;
class mood_player;

enum : uint16_t {
    wave_tag_pcm = 1,
    wave_tag_float = 3,
    wave_tag_ima_adpcm = 17,
    wave_tag_extensible = 0xFFFE,
};

// Inside wave_file: unsigned 8-bit data, made signed before conversion.
constexpr int32_t sample_uint8 = 9;

class wave_file {
public:
    wave_file();
    ~wave_file();
    wave_file(const wave_file&) = delete;
    wave_file& operator=(const wave_file&) = delete;

    // Mood definitions are accepted unless refused here (before open).
    void set_accept_mood(bool accept) { accept_mood_ = accept; }

    bool open(stream* source);
    // Writing mode: a 44-byte header for PCM (tag 1) or float (tag 3) data, then the
    // frames written, as they are (interleaved, in the file's own format). Closing
    // rewrites the header with the sizes of what was written.
    bool begin_write(stream* target, uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits);
    bool write(const void* frames, int32_t count);
    int64_t frames_written() const { return frames_written_; }
    bool read(void* out, int32_t frames, int32_t out_channels, int32_t& delivered, int32_t format);
    bool rewind();
    bool close();

    // What the stream holds after a successful open.
    bool is_riff() const { return format_tag != 0 && !compressed_file && !mood; }
    bool is_qvx() const { return bool(compressed_file); }
    bool is_mood() const { return bool(mood); }

    // Format fields, filled by the probe (for qvx and moods: rate and channels).
    uint16_t format_tag = 0;
    uint16_t channels = 0;
    uint32_t sample_rate = 0;
    uint32_t byte_rate = 0;
    uint16_t block_align = 0;
    uint16_t bits_per_sample = 0;
    uint16_t extra_size = 0;

    strong_ref<qvx_file> compressed_file;
    strong_ref<mood_player> mood;

private:
    bool probe();
    bool read_data(uint8_t*& out, int32_t& frames, int32_t out_channels, int32_t& delivered, int32_t format);
    bool decode_adpcm_block();
    bool skip_pad(bool odd);
    bool write_header();
    bool next_chunk();
    void clear_fields();

    stream* stream_ = nullptr;
    int64_t silence_left_ = 0;
    int64_t riff_left_ = 0;
    int64_t data_left_ = 0;
    bool data_odd_ = false;
    array<ima_adpcm_state> adpcm_states_;
    array<uint8_t> byte_buffer_;
    array<int16_t> block_buffer_;
    int32_t block_frames_used_ = 0;
    int32_t block_frames_ = 0;
    int32_t sample_kind_ = 0;
    int64_t frames_written_ = 0;
    bool writing_ = false;
    bool accept_mood_ = true;
};

}  // namespace tessel
