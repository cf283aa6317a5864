// qvx_file: the framework's own compressed audio format, read and written.
//
// A file is a 32-byte header and one zlib stream of transform-coded frames. A frame
// holds one block per channel: a scale, with flag qvx_block_exponent an exponent, one
// code byte per MDCT coefficient (without coefficient 0 under qvx_plain_dc, which
// then follows as a plain number), indexing a power-law codebook. Decoding runs the
// inverse MDCT with the sine-of-sine window and overlap-adds consecutive blocks, so
// the first frame only primes the overlap and is never delivered.
//
// Header (little-endian): "qvx" 0x1A, version 0x0100 or 0x0101, flags, rate (32),
// channels (8), code bits B (8), frame length N (16), frame count (32), reserved (16),
// exponent x 65536 (16; 0 means 0.2), total frames (64; valid with qvx_exact_length).
//
// Headers are outside input: besides the format's own rules, code bits outside 1..8,
// one code bit with qvx_full_step (its codebook step divides by zero) and frame
// lengths below 4 are refused. Scales and exponents from a file may still make values
// that are not finite; every conversion to integers turns NaN into 0 and clamps.
#pragma once

#include "framework/core/array.h"
#include "framework/core/ref_counted.h"

namespace tessel {

class stream;
class mdct;
class inflate_stream;

enum : uint16_t {
    qvx_scaled = 0x1,          // transform scales 2/N forward, 0.5 inverse (else 1 and 1/N)
    qvx_exact_length = 0x2,    // the total-frames field is valid
    qvx_plain_dc = 0x4,        // coefficient 0 stored as a number after the codes
    qvx_full_step = 0x8,       // codebook step 1/(H - 1) (else 1/(H - 0.5))
    qvx_half_floats = 0x10,    // numbers are binary16 (else binary32)
    qvx_block_exponent = 0x20, // every channel block carries its own exponent
};

constexpr int32_t qvx_header_size = 32;

class qvx_file : public ref_counted {
public:
    qvx_file();
    ~qvx_file() override;

    // Reading. The source is borrowed (open) or held (open_holding).
    bool open(stream* source);
    bool open_holding(strong_ref<stream> source);
    bool start_reading();
    bool decompress_frame();
    // Interleaved frames in `format` (sample_format) and `channels`; running out of
    // frames is no error, `delivered` is simply smaller.
    bool read(void* out, int32_t frames, int32_t channels, int32_t& delivered, int32_t format);
    bool rewind();
    bool close();
    float duration() const;

    // Header fields.
    uint16_t version() const { return load16(4); }
    uint16_t flags() const { return load16(6); }
    uint32_t sample_rate() const { return load32(8); }
    int32_t channels() const { return header_[12]; }
    int32_t code_bits() const { return header_[13]; }
    int32_t frame_length() const { return load16(14); }
    uint32_t frame_count() const { return load32(16); }
    uint16_t exponent_field() const { return load16(22); }
    uint64_t total_frames() const { return uint64_t(load32(24)) | uint64_t(load32(28)) << 32; }
    const uint8_t* header() const { return header_; }
    bool is_writing() const { return writing_; }

    // Codebook of 2^B values for an exponent, from the log table of H + 1 values.
    static void build_codebook(const float* log_table, int32_t h, float exponent, float* out);
    const float* codebook() const { return codebook_.data; }

    // Writing mode. Set the header fields, then start_writing on a file (borrowed until
    // close): the 32 header bytes go out and a zlib stream follows them. Frames are fed
    // with write_frames; close writes the last frames and the final header.
    void set_header(uint16_t version, uint16_t flags, uint32_t rate, int32_t channels, int32_t code_bits,
                    int32_t frame_length, uint16_t exponent_field);
    bool start_writing(stream* file);
    bool write_frames(const int16_t* frames, int32_t count);
    bool compress_frame(bool force);
    void quantise_block(const float* coefficients, int32_t n, uint8_t* codes, float& scale, float& exponent);
    // Error of coding the current block (set by quantise_block) with exponent x; the
    // sum stops once it reaches `limit`. Safe to call from several threads at once.
    float block_error(float exponent, float limit, uint8_t* codes, float* energy_ratio) const;
    bool write_header();
    array<float>& masking_thresholds() { return masking_thresholds_; }
    void set_input_gain(float gain) { input_gain_ = gain; }
    uint64_t samples_written() const { return samples_written_; }

private:
    uint16_t load16(int at) const { return uint16_t(header_[at] | header_[at + 1] << 8); }
    uint32_t load32(int at) const
    {
        return uint32_t(header_[at]) | uint32_t(header_[at + 1]) << 8 | uint32_t(header_[at + 2]) << 16 |
               uint32_t(header_[at + 3]) << 24;
    }
    void store16(int at, uint32_t v);
    void store32(int at, uint32_t v);
    bool header_valid() const;
    bool finish_writing();
    void build_tables();
    void reset();
    bool read_number(float& out);
    bool write_number(float v);
    void copy_out(void* out, int32_t first, int32_t m, int32_t channels, int32_t format) const;

    stream* source_ = nullptr;
    strong_ref<stream> held_source_;
    uint8_t header_[qvx_header_size] = {};
    float input_gain_ = 1.0f;
    float exponent_ = 0.2f;
    uint64_t samples_written_ = 0;
    uint64_t frames_left_ = 0;
    array<int16_t> input_buffer_;
    array<float> time_buffer_;
    array<float> coefficients_;
    array<float> output_block_;
    array<uint8_t> codes_;
    strong_ref<mdct> transform_;
    strong_ref<stream> output_stream_;
    strong_ref<inflate_stream> frame_stream_;
    array<float> codebook_;
    array<float> log_table_;
    int32_t block_position_ = 0;
    int32_t current_half_ = 0;
    int32_t half_size_ = 0;
    array<float> masking_thresholds_;
    bool writing_ = false;
    bool transform_scaled_ = false;

    // Writing mode.
    stream* file_ = nullptr;
    int32_t buffered_ = 0;
    uint32_t frames_written_ = 0;
    // The block being quantised, for block_error.
    const float* block_ = nullptr;
    float block_max_ = 1.0f;
    float block_inverse_ = 1.0f;
    int32_t block_first_ = 0;
};

}  // namespace tessel
