// qvx_file in writing mode: the encoder. Input frames are windowed and transformed by
// the same MDCT the decoder inverts; each channel block is quantised against the
// power-law codebook, optionally searching the exponent that codes it best, and the
// frames go out through a zlib stream behind the header.
#include "framework/audio/qvx_file.h"

#include "framework/audio/mdct.h"
#include "framework/core/half.h"
#include "framework/core/parallel_for.h"
#include "framework/core/stream.h"
#include "framework/io/container_format.h"
#include "framework/io/deflate_stream.h"

#include <cmath>
#include <cstring>

namespace tessel {

namespace {

constexpr float no_error_limit = 1e37f;
constexpr int32_t exponent_candidates = 32;
constexpr int32_t exponent_passes = 4;
constexpr int32_t frame_deflate_level = 6;

}  // namespace

// Rebuilds the whole header: zeroing all 32 bytes makes frame count and total frames start at 0,
// then each field is stored little-endian. Channels and code bits are cut to one byte.
void qvx_file::set_header(uint16_t version, uint16_t flags, uint32_t rate, int32_t channels, int32_t code_bits,
                          int32_t frame_length, uint16_t exponent_field)
{
    std::memset(header_, 0, sizeof header_);
    std::memcpy(header_, "qvx\x1a", 4);
    store16(4, version);
    store16(6, flags);
    store32(8, rate);
    header_[12] = uint8_t(channels);
    header_[13] = uint8_t(code_bits);
    store16(14, uint32_t(frame_length));
    store16(22, exponent_field);
}

bool qvx_file::write_header()
{
    // False with no file attached; the header goes out in full or the call fails.
    return file_ && stream::write_exact(*file_, header_, qvx_header_size);
}

bool qvx_file::start_writing(stream* file)
{
    // close may change header fields (finish_writing zeroes the frame count), so the fields set by
    // set_header are saved and restored around it.
    uint8_t kept[qvx_header_size];
    std::memcpy(kept, header_, sizeof kept);
    if (!close())
        return false;
    std::memcpy(header_, kept, sizeof kept);
    // Only a header that header_valid accepts is written, the same checks a reader applies.
    if (!file || !header_valid())
        return false;
    // Frame count and total frames go out as 0 here; finish_writing rewinds and rewrites the
    // header with the real values.
    store32(16, 0);
    store32(24, 0);
    store32(28, 0);
    file_ = file;
    if (!write_header()) {
        file_ = nullptr;
        return false;
    }
    writing_ = true;
    output_stream_ = make_ref<deflate_stream>(file, int32_t(format_zlib), frame_deflate_level);
    const int32_t n = frame_length();
    const int32_t ch = channels();
    const bool scaled = (flags() & qvx_scaled) != 0;
    // The MDCT is reused when its length and scaling already match the header.
    if (!transform_ || transform_->coefficients() != n || transform_scaled_ != scaled) {
        transform_ = make_ref<mdct>(n, scaled);
        transform_scaled_ = scaled;
    }
    input_buffer_.resize(0);
    input_buffer_.resize_fill(n * ch, 0);
    time_buffer_.resize(0);
    // Each channel owns 2N floats: the first half holds the previous frame and the second half the
    // new one, so every transform spans two frames.
    time_buffer_.resize_fill(2 * n * ch, 0.0f);
    coefficients_.resize(0);
    coefficients_.resize_fill(n * ch, 0.0f);
    codes_.resize(n);
    // One zero threshold gives threshold_at in block_error an entry to read; with only that entry,
    // just exactly zero coefficients take the mid code.
    if (masking_thresholds_.count == 0)
        masking_thresholds_.push(0.0f);
    // A field of 13107 gives about 0.2; a field of 0 selects 0.2.
    exponent_ = exponent_field() ? float(exponent_field()) / 65536.0f : 0.2f;
    build_tables();
    buffered_ = 0;
    samples_written_ = 0;
    return true;
}

bool qvx_file::write_frames(const int16_t* frames, int32_t count)
{
    if (!writing_ || count < 0 || (count > 0 && !frames))
        return false;
    const int32_t n = frame_length();
    const int32_t ch = channels();
    while (count > 0) {
        // Copies only the room left in the frame. With N = 1024, 1000 buffered and 100 offered, 24
        // complete the frame, which is then compressed, and the other 76 start the next frame.
        int32_t m = n - buffered_ < count ? n - buffered_ : count;
        // Samples are int16, hence two bytes per sample.
        std::memcpy(input_buffer_.data + size_t(buffered_) * size_t(ch), frames, size_t(m) * size_t(ch) * 2);
        buffered_ += m;
        samples_written_ += uint64_t(m);
        frames += size_t(m) * size_t(ch);
        count -= m;
        if (buffered_ == n && !compress_frame(false))
            return false;
    }
    return true;
}

bool qvx_file::write_number(float v)
{
    if (flags() & qvx_half_floats) {
        uint16_t h = float_to_half(v);
        // Little-endian bytes regardless of host order, matching read_number.
        uint8_t b[2] = {uint8_t(h), uint8_t(h >> 8)};
        return stream::write_exact(*output_stream_, b, 2);
    }
    uint32_t u;
    std::memcpy(&u, &v, 4);
    uint8_t b[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
    return stream::write_exact(*output_stream_, b, 4);
}

bool qvx_file::compress_frame(bool force)
{
    if (!writing_ || !output_stream_)
        return false;
    // Without force an empty buffer writes no frame; finish_writing forces one.
    if (!force && buffered_ == 0)
        return true;
    const int32_t n = frame_length();
    const int32_t ch = channels();
    // Pads a partial frame with silence.
    std::memset(input_buffer_.data + size_t(buffered_) * size_t(ch), 0, size_t(n - buffered_) * size_t(ch) * 2);
    // Maps int16 to about ±1 before input_gain_ applies.
    const float gain = input_gain_ * (1.0f / 32768.0f);
    for (int32_t c = 0; c < ch; ++c) {
        float* window = time_buffer_.data + size_t(c) * 2 * size_t(n);
        for (int32_t i = 0; i < n; ++i)
            window[n + i] = float(input_buffer_.data[size_t(i) * size_t(ch) + size_t(c)]) * gain;
        transform_->forward(window, coefficients_.data + size_t(c) * size_t(n));
    }
    // Under qvx_plain_dc coefficient 0 is not coded but written as a plain number after the codes.
    // The order is scale, optional exponent, codes, then that number, exactly as decompress_frame
    // reads them.
    const int32_t first = (flags() & qvx_plain_dc) ? 1 : 0;
    for (int32_t c = 0; c < ch; ++c) {
        const float* block = coefficients_.data + size_t(c) * size_t(n);
        float scale = 1.0f;
        float exponent = exponent_;
        quantise_block(block, n, codes_.data, scale, exponent);
        if (!write_number(scale))
            return false;
        if ((flags() & qvx_block_exponent) && !write_number(exponent))
            return false;
        if (!stream::write_exact(*output_stream_, codes_.data + first, n - first))
            return false;
        if (first && !write_number(block[0]))
            return false;
    }
    // Updates only the in-memory header; the count reaches the file in finish_writing.
    store32(16, frame_count() + 1);
    for (int32_t c = 0; c < ch; ++c) {
        float* window = time_buffer_.data + size_t(c) * 2 * size_t(n);
        // Slides the new half down so the next frame overlaps it.
        std::memmove(window, window + n, size_t(n) * sizeof(float));
    }
    buffered_ = 0;
    return true;
}

void qvx_file::quantise_block(const float* coefficients, int32_t n, uint8_t* codes, float& scale, float& exponent)
{
    codes[0] = 0;
    const float x0 = exponent_;
    exponent = x0;
    block_first_ = (flags() & qvx_plain_dc) ? 1 : 0;
    float m = 0.0f;
    for (int32_t j = block_first_; j < n; ++j) {
        float a = std::fabs(coefficients[j]);
        if (a > m)
            m = a;
    }
    // An all-zero block gets a scale of 1, which avoids dividing by zero.
    if (m == 0.0f)
        m = 1.0f;
    block_ = coefficients;
    block_max_ = m;
    block_inverse_ = 1.0f / m;
    scale = m;
    // Without per-block exponents the shared exponent codes the block and the scale stays the peak
    // magnitude.
    if (!(flags() & qvx_block_exponent)) {
        block_error(x0, no_error_limit, codes, nullptr);
        return;
    }
    // The search stays within a quarter to twice the shared exponent: for 0.2 that is 0.05 to 0.4.
    const float floor = 0.25f * x0;
    const float ceiling = 2.0f * x0;
    float lo = floor;
    float hi = ceiling;
    float best_error = no_error_limit;
    float errors[exponent_candidates];
    float candidates[exponent_candidates];
    for (int pass = 0; pass < exponent_passes; ++pass) {
        for (int32_t j = 0; j < exponent_candidates; ++j) {
            float t = float(j) / float(exponent_candidates - 1);
            // Candidates are rounded to binary16 values, so the chosen exponent is unchanged when
            // stored as a half float.
            candidates[j] = half_to_float(float_to_half((1.0f - t) * lo + t * hi));
        }
        // Every task stops at the best error of the earlier passes: a candidate cut
        // short there cannot win, and the choice does not depend on thread timing.
        const float limit = best_error;
        parallel_for(
            [&](int begin, int end, int) {
                for (int j = begin; j < end; ++j)
                    errors[j] = block_error(candidates[j], limit, nullptr, nullptr);
            },
            exponent_candidates, 1);
        // Strict comparison keeps the lowest-indexed candidate among equal errors.
        for (int32_t j = 0; j < exponent_candidates; ++j)
            if (errors[j] < best_error) {
                best_error = errors[j];
                exponent = candidates[j];
            }
        // Each pass halves the range around the best exponent, clamped to the outer bounds. From
        // 0.05 to 0.4 the widths run 0.35, 0.175, 0.0875, 0.04375.
        float spread = (hi - lo) / 4.0f;
        lo = exponent - spread;
        hi = exponent + spread;
        lo = lo < floor ? floor : lo > ceiling ? ceiling : lo;
        hi = hi < floor ? floor : hi > ceiling ? ceiling : hi;
    }
    float ratio = 1.0f;
    block_error(exponent, no_error_limit, codes, &ratio);
    // Multiplying by the ratio of input RMS to coded RMS gives the decoded block the input's
    // energy.
    scale = m * ratio;
}

float qvx_file::block_error(float exponent, float limit, uint8_t* codes, float* energy_ratio) const
{
    // Half the codebook size: 8 code bits give H = 128 and 256 entries.
    const int32_t h = (1 << code_bits()) / 2;
    const int32_t entries = 2 * h;
    // A local book keeps concurrent calls with different exponents apart.
    float book[256];
    build_codebook(log_table_.data, h, exponent, book);
    const int32_t n = frame_length();
    const float* t = masking_thresholds_.data;
    const int32_t tc = masking_thresholds_.count;
    const bool magnitude_level = (flags() & qvx_scaled) != 0;
    const float* block = block_;
    const float inv = block_inverse_;
    const float m = block_max_;
    float e = 0.0f;
    double s = 0.0;
    double q = 0.0;
    int32_t counted = 0;
    auto threshold_at = [&](int32_t i) { return t[i < 0 ? 0 : i >= tc ? tc - 1 : i]; };
    for (int32_t j = block_first_; j < n; ++j) {
        const float c = block[j];
        // Each coefficient uses the lowest of the thresholds at j − 1, j and j + 1, with indices
        // clamped to the table's ends.
        float before = threshold_at(j - 1);
        if (before > 1e37f)
            before = 1e37f;
        float threshold = before;
        float here = threshold_at(j);
        float after = threshold_at(j + 1);
        if (here < threshold)
            threshold = here;
        if (after < threshold)
            threshold = after;
        // Compared to the threshold as a magnitude under qvx_scaled, otherwise as half the square.
        const float level = magnitude_level ? std::fabs(c) : c * c / 2.0f;
        ++counted;
        s += double(c) * double(c);
        // Masked and zero coefficients take code H and add no error, yet they still count toward
        // the input energy.
        if (level < threshold || c == 0.0f) {
            if (codes)
                codes[j] = uint8_t(h);
            continue;
        }
        const float v = c * inv;
        // First entry not below v; the codebook rises from code 0 to code 2H - 1.
        int32_t lo = 0;
        int32_t hi = entries;
        while (lo < hi) {
            int32_t mid = (lo + hi) / 2;
            if (book[mid] < v)
                lo = mid + 1;
            else
                hi = mid;
        }
        // The nearest entry lies among lo − 2, lo − 1 and lo, so the three around centre are
        // tried; equal distances keep the lower code.
        int32_t centre = lo - 1;
        centre = centre < 0 ? 0 : centre > entries - 1 ? entries - 1 : centre;
        int32_t code = -1;
        float best = 0.0f;
        for (int32_t k = centre - 1; k <= centre + 1; ++k) {
            if (k < 0 || k >= entries)
                continue;
            float d = book[k] - v;
            float d2 = d * d;
            if (code < 0 || d2 < best) {
                code = k;
                best = d2;
            }
        }
        if (codes)
            codes[j] = uint8_t(code);
        // The error is the squared difference of magnitudes.
        float diff = std::fabs(book[code]) - std::fabs(v);
        e += diff * diff;
        double coded = double(book[code]) * double(m);
        q += coded * coded;
        // Once the sum reaches the limit, the candidate can no longer win, since only a strictly
        // smaller error replaces the best; the partial sum is returned.
        if (e >= limit)
            return e;
    }
    if (energy_ratio) {
        double divisor = counted ? std::sqrt(q / counted) : 0.0;
        *energy_ratio = divisor != 0.0 ? float(std::sqrt(s / counted) / divisor) : 1.0f;
    }
    return e;
}

bool qvx_file::finish_writing()
{
    // Codes any partial frame first. The forced frame that follows is all silence, which gives the
    // last real samples the next block their overlap-add needs.
    bool ok = compress_frame(false);
    buffered_ = 0;
    // Each step runs even after an earlier one fails; ok keeps any failure.
    ok = compress_frame(true) && ok;
    ok = output_stream_->close() && ok;
    // The header sits at the start of the file, so it is rewritten in place after the zlib stream
    // is closed.
    ok = file_->rewind() && ok;
    if (flags() & qvx_exact_length) {
        // The 64-bit frame total is split into two 32-bit words at offsets 24 and 28.
        store32(24, uint32_t(samples_written_));
        store32(28, uint32_t(samples_written_ >> 32));
    }
    ok = write_header() && ok;
    ok = file_->flush() && ok;
    output_stream_.reset();
    file_ = nullptr;
    writing_ = false;
    // The frame count reaches the file before it is cleared in memory, so a reused header starts
    // again from 0.
    store32(16, 0);
    return ok;
}

}  // namespace tessel
