/*
 * Reads frames from a wave_file and, when the file's rate differs from the output rate, passes
 * them through the selected resampler. Every setter clears configured_, so the resampler is set up
 * again on the next read that needs it. read_source does the raw reads for both paths, keeps
 * frames_read_ and handles the end of the file.
 */
#include "framework/audio/audio_file_reader.h"

#include "framework/audio/sample_format.h"

#include <cstring>

namespace tessel {

audio_file_reader::audio_file_reader() : selected_(&linear_) {}

audio_file_reader::~audio_file_reader() = default;

bool audio_file_reader::open(stream* source)
{
    frames_read_ = 0;
    configured_ = false;
    open_ = file_.open(source);
    ended_ = !open_;
    return open_;
}

void audio_file_reader::close()
{
    file_.close();
    open_ = false;
    ended_ = true;
}

bool audio_file_reader::set_format(int32_t format, int32_t channels)
{
    if (channels <= 0)
        return false;
    output_format_ = format;
    output_channels_ = channels;
    configured_ = false;
    return true;
}

bool audio_file_reader::set_rate(int32_t rate)
{
    if (rate <= 0)
        return false;
    output_rate_ = rate;
    configured_ = false;
    return true;
}

void audio_file_reader::select_resampler(int32_t kind)
{
    // Any kind other than 1 selects the linear resampler.
    selected_ = kind == 1 ? static_cast<resampler*>(&poly4_) : static_cast<resampler*>(&linear_);
    configured_ = false;
}

void audio_file_reader::set_filtered(bool filtered)
{
    // This applies only to the resampler selected now; selecting the other one later does not
    // carry the setting over.
    selected_->set_filtered(filtered);
    configured_ = false;
}

bool audio_file_reader::read_source(uint8_t* out, int32_t n, int32_t& got)
{
    got = 0;
    const bool ok = file_.read(out, n, output_channels_, got, output_format_);
    frames_read_ += uint64_t(got);
    if (!ok)
        return false;
    // A short read marks the end. With rewind, frames_read_ restarts at 0 and the rest of the
    // block is read from the start, once per call, and ended_ stays set.
    if (got < n) {
        ended_ = true;
        if (rewind_at_end_) {
            frames_read_ = 0;
            const size_t fb = size_t(output_channels_) * size_t(sample_bytes(output_format_));
            int32_t more = 0;
            if (file_.rewind() && file_.read(out + size_t(got) * fb, n - got, output_channels_, more, output_format_)) {
                got += more;
                frames_read_ += uint64_t(more);
            }
        }
    }
    return true;
}

bool audio_file_reader::read(void* out, int32_t frames, int32_t& delivered)
{
    delivered = 0;
    if (!open_ || frames < 0)
        return false;
    const size_t fb = size_t(output_channels_) * size_t(sample_bytes(output_format_));
    const int32_t source_rate_value = source_rate();
    if (source_rate_value != output_rate_) {
        if (!configured_) {
            selected_->set_format(output_format_, output_channels_);
            selected_->set_input_rate(source_rate_value);
            selected_->set_output_rate(output_rate_);
            configured_ = true;
        }
        // The resampler says how many source frames make the requested output frames, and it
        // always gets exactly that many, with any shortfall given as silence.
        const int32_t m = selected_->input_frames_needed(frames);
        uint8_t* input = selected_->input_buffer(m);
        int32_t got = 0;
        if (!read_source(input, m, got))
            return false;
        if (got < m)
            std::memset(input + size_t(got) * fb, 0, size_t(m - got) * fb);
        selected_->process(out, frames);
        // On this path the full request counts as delivered, even when the source ran short.
        delivered = frames;
        return true;
    }
    int32_t got = 0;
    const bool ok = read_source(static_cast<uint8_t*>(out), frames, got);
    // Frames that came before a failure are still delivered.
    delivered = got;
    if (!ok)
        return false;
    if (got < frames)
        std::memset(static_cast<uint8_t*>(out) + size_t(got) * fb, 0, size_t(frames - got) * fb);
    return true;
}

}  // namespace tessel
