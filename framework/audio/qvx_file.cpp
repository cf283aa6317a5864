// qvx_file: opening, decoding and delivery. The writing mode is in qvx_encode.cpp.
#include "framework/audio/qvx_file.h"
#include "framework/audio/float_math.h"

#include "framework/audio/mdct.h"
#include "framework/audio/sample_format.h"
#include "framework/core/half.h"
#include "framework/core/profile_zone.h"
#include "framework/core/stream.h"
#include "framework/io/container_format.h"
#include "framework/io/inflate_stream.h"

#include <cmath>
#include <cstring>

namespace tessel {

qvx_file::qvx_file() = default;

qvx_file::~qvx_file()
{
    // Closing finishes a file still being written, so its last frames and final header go out.
    close();
}

void qvx_file::store16(int at, uint32_t v)
{
    // Little-endian, like load16 and load32.
    header_[at] = uint8_t(v);
    header_[at + 1] = uint8_t(v >> 8);
}

void qvx_file::store32(int at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        header_[at + i] = uint8_t(v >> (8 * i));
}

bool qvx_file::header_valid() const
{
    if (std::memcmp(header_, "qvx\x1a", 4) != 0)
        return false;
    if (version() != 0x0100 && version() != 0x0101)
        return false;
    const int32_t n = frame_length();
    // The frame length must be a power of two from 4 up: 1024 passes, 1000 fails.
    if (n < 4 || (n & (n - 1)) != 0)
        return false;
    // Rates are ints everywhere behind this reader: one beyond them is no sound.
    if (channels() == 0 || sample_rate() == 0 || sample_rate() > INT32_MAX)
        return false;
    const int32_t bits = code_bits();
    // One code bit with qvx_full_step would make the step 1/(H − 1) divide by zero.
    if (bits < 1 || bits > 8 || (bits == 1 && (flags() & qvx_full_step)))
        return false;
    return true;
}

bool qvx_file::open(stream* source)
{
    // Fails when closing a file still being written fails.
    if (!close())
        return false;
    writing_ = false;
    source_ = source;
    if (start_reading())
        return true;
    // Drops the source and clears state after a failed start.
    close();
    return false;
}

bool qvx_file::open_holding(strong_ref<stream> source)
{
    if (!close())
        return false;
    // The held reference keeps the source alive while source_ points into it.
    held_source_ = static_cast<strong_ref<stream>&&>(source);
    writing_ = false;
    source_ = held_source_.get();
    if (start_reading())
        return true;
    close();
    return false;
}

void qvx_file::build_codebook(const float* log_table, int32_t h, float exponent, float* out)
{
    const float d = 1.0f / exponent;
    for (int32_t k = 0; k <= h; ++k)
        out[k] = -exp_f(d * log_table[k]);
    for (int32_t m = 1; m < h; ++m)
        out[h + m] = -out[h - m];
}

void qvx_file::build_tables()
{
    const int32_t h = (1 << code_bits()) / 2;
    // With 8 code bits H = 128, so the step is 1/127 under qvx_full_step and 1/127.5 otherwise.
    const float s = (flags() & qvx_full_step) ? 1.0f / float(h - 1) : 1.0f / (float(h - 1) + 0.5f);
    log_table_.resize(h + 1);
    for (int32_t k = 0; k <= h; ++k)
        log_table_[k] = log_f(std::fabs(float(k - h) * s));
    codebook_.resize(2 * h);
    build_codebook(log_table_.data, h, exponent_, codebook_.data);
}

bool qvx_file::start_reading()
{
    if (!source_ || !stream::read_exact(*source_, header_, qvx_header_size) || !header_valid()) {
        // A rejected header is cleared so its fields read as zero.
        std::memset(header_, 0, sizeof header_);
        return false;
    }
    const uint16_t f = flags();
    if (f & qvx_exact_length)
        frames_left_ = total_frames();
    const int32_t n = frame_length();
    codes_.resize(n);
    const bool scaled = (f & qvx_scaled) != 0;
    if (!transform_ || transform_->coefficients() != n || transform_scaled_ != scaled) {
        transform_ = make_ref<mdct>(n, scaled);
        transform_scaled_ = scaled;
    }
    const int32_t ch = channels();
    time_buffer_.resize(0);
    // Each channel keeps two 2N halves, at 0 and 2N, for its two most recent inverse transforms.
    time_buffer_.resize_fill(ch * 4 * n, 0.0f);
    coefficients_.resize(0);
    // One channel is decoded at a time, so N coefficients suffice.
    coefficients_.resize_fill(n, 0.0f);
    output_block_.resize(0);
    output_block_.resize_fill(ch * n, 0.0f);
    // current_half_ starts at 2N, so the first block is written to the upper half.
    current_half_ = half_size_ = 2 * n;
    // The inflater is kept across opens and reopened on each source.
    if (!frame_stream_)
        frame_stream_ = make_ref<inflate_stream>(format_zlib);
    if (!frame_stream_->open(source_, nullptr, false) || !frame_stream_->rewind())
        return false;
    exponent_ = exponent_field() ? float(exponent_field()) / 65536.0f : 0.2f;
    build_tables();
    // The first frame is decoded at once to prime the overlap. block_position_ = N marks its
    // output as used, so the first read decodes the next frame.
    if (frame_count() != 0 && !decompress_frame())
        return false;
    block_position_ = n;
    return true;
}

bool qvx_file::read_number(float& out)
{
    if (flags() & qvx_half_floats) {
        uint8_t b[2];
        if (!stream::read_exact(*frame_stream_, b, 2))
            return false;
        out = half_to_float(uint16_t(b[0] | b[1] << 8));
        return true;
    }
    uint8_t b[4];
    if (!stream::read_exact(*frame_stream_, b, 4))
        return false;
    uint32_t u = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    std::memcpy(&out, &u, 4);
    return true;
}

bool qvx_file::decompress_frame()
{
    profile_zone zone(2, "qvx_file::decompress_frame");
    const int32_t n = frame_length();
    const uint16_t f = flags();
    const int32_t first = (f & qvx_plain_dc) ? 1 : 0;
    // Keeps every code inside the book: with 4 code bits a byte of 0x1F selects entry 15. The
    // 256-float book below covers up to 8 bits.
    const uint32_t code_mask = (1u << code_bits()) - 1;
    const int32_t h = (1 << code_bits()) / 2;
    float block_codebook[256];
    float* coefficients = coefficients_.data;
    uint8_t* codes = codes_.data;
    for (int32_t c = 0; c < channels(); ++c) {
        float scale;
        if (!read_number(scale))
            return false;
        const float* book = codebook_.data;
        if (f & qvx_block_exponent) {
            float x;
            if (!read_number(x))
                return false;
            build_codebook(log_table_.data, h, x, block_codebook);
            book = block_codebook;
        }
        // Under qvx_plain_dc code 0 is never read; its coefficient is overwritten by the plain
        // number below.
        codes[0] = 0;
        if (!stream::read_exact(*frame_stream_, codes + first, n - first))
            return false;
        for (int32_t j = 0; j < n; ++j)
            coefficients[j] = scale * book[codes[j] & code_mask];
        if (first && !read_number(coefficients[0]))
            return false;
        float* channel_time = time_buffer_.data + c * 4 * n;
        // The two halves lie at 0 and 2N; current_half_ says which one is written now.
        float* current = channel_time + current_half_;
        const float* previous = channel_time + (current_half_ ^ half_size_);
        transform_->inverse(coefficients, current);
        // Overlap-adds the new block with the previous one into N output samples for this channel.
        mdct::overlap_add(current, previous, output_block_.data + c * n, n);
    }
    // With N = 1024, half_size_ is 2048 and the XOR swaps current_half_ between 0 and 2048.
    current_half_ ^= half_size_;
    block_position_ = 0;
    return true;
}

void qvx_file::copy_out(void* out, int32_t first, int32_t m, int32_t out_channels, int32_t format) const
{
    const int32_t n = frame_length();
    // Only channels present in both the file and the output are converted; float output copies the
    // bytes as they are.
    const int32_t k = channels() < out_channels ? channels() : out_channels;
    const int32_t bytes = sample_bytes(format);
    uint8_t* o = static_cast<uint8_t*>(out);
    const size_t frame_bytes = size_t(out_channels) * size_t(bytes);
    if (format == sample_int16) {
        for (int32_t c = 0; c < k; ++c) {
            const float* src = output_block_.data + c * n + first;
            int16_t* d = reinterpret_cast<int16_t*>(o) + c;
            for (int32_t i = 0; i < m; ++i, d += out_channels)
                *d = int16_t(float_to_int16(src[i]));
        }
    } else if (format == sample_float) {
        for (int32_t c = 0; c < k; ++c) {
            const float* src = output_block_.data + c * n + first;
            for (int32_t i = 0; i < m; ++i)
                std::memcpy(o + size_t(i) * frame_bytes + size_t(c) * 4, src + i, 4);
        }
    } else {
        for (int32_t c = 0; c < k; ++c) {
            const float* src = output_block_.data + c * n + first;
            for (int32_t i = 0; i < m; ++i)
                store_sample_float(format, o + size_t(i) * frame_bytes + size_t(c) * size_t(bytes), src[i]);
        }
    }
    int32_t c = k;
    // A mono file fills the second output channel with a copy of the first, and any channels still
    // left are zeroed. Mono into 4 channels gives the sample twice, then two zeros.
    if (k == 1 && out_channels >= 2) {
        for (int32_t i = 0; i < m; ++i)
            std::memcpy(o + size_t(i) * frame_bytes + size_t(bytes), o + size_t(i) * frame_bytes, size_t(bytes));
        c = 2;
    }
    if (c < out_channels)
        for (int32_t i = 0; i < m; ++i)
            std::memset(o + size_t(i) * frame_bytes + size_t(c) * size_t(bytes), 0,
                        size_t(out_channels - c) * size_t(bytes));
}

bool qvx_file::read(void* out, int32_t frames, int32_t out_channels, int32_t& delivered, int32_t format)
{
    delivered = 0;
    if (!source_ || frames < 0 || out_channels < 1 || !frame_stream_ || writing_)
        return false;
    // A zero-frame request succeeds before out and format are checked.
    if (frames == 0)
        return true;
    if (!out || format < sample_int8 || format > sample_float)
        return false;
    const int32_t n = frame_length();
    uint8_t* o = static_cast<uint8_t*>(out);
    const size_t frame_bytes = size_t(out_channels) * size_t(sample_bytes(format));
    while (frames > 0) {
        // A failed decode, such as at the end of the stream, ends the loop; the frames copied so
        // far are still delivered.
        if (block_position_ >= n && !decompress_frame())
            break;
        int32_t m = n - block_position_ < frames ? n - block_position_ : frames;
        copy_out(o, block_position_, m, out_channels, format);
        delivered += m;
        block_position_ += m;
        frames -= m;
        o += size_t(m) * frame_bytes;
    }
    if (flags() & qvx_exact_length) {
        // Trims the count to the frames the header declares: with 100 left and 1024 decoded,
        // delivered becomes 100 and frames_left_ 0. The extra samples are still written to out.
        if (uint64_t(delivered) > frames_left_)
            delivered = int32_t(frames_left_);
        frames_left_ -= uint64_t(delivered);
    }
    return true;
}

void qvx_file::reset()
{
    frames_left_ = 0;
    // block_position_ at N makes the next read decode a fresh frame. The header is left as it is.
    block_position_ = frame_length();
    samples_written_ = 0;
    buffered_ = 0;
    for (float& v : time_buffer_)
        v = 0.0f;
    for (float& v : coefficients_)
        v = 0.0f;
}

bool qvx_file::close()
{
    bool result = true;
    // The result reports only finishing a write; reading state is dropped either way.
    if (writing_)
        result = finish_writing();
    if (frame_stream_)
        frame_stream_->close();
    frame_stream_.reset();
    source_ = nullptr;
    held_source_.reset();
    reset();
    return result;
}

bool qvx_file::rewind()
{
    if (writing_ || !source_)
        return false;
    // The decoder gives back the bytes it read ahead when it lets go of the source;
    // that must happen before the source moves to its start.
    if (frame_stream_)
        frame_stream_->close();
    if (!source_->rewind())
        return false;
    reset();
    // start_reading reads the header again and primes the overlap from the first frame.
    if (start_reading())
        return true;
    close();
    return false;
}

float qvx_file::duration() const
{
    if (sample_rate() == 0)
        return 0.0f;
    if (flags() & qvx_exact_length)
        return float(total_frames()) / float(sample_rate());
    // Without an exact total the length is frame count times N: 10 frames of 1024 at 48000 Hz give
    // about 0.213 s.
    return float(uint64_t(frame_count()) * uint64_t(frame_length())) / float(sample_rate());
}

}  // namespace tessel
