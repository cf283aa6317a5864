// resampler: converts interleaved frames from one sample rate to another for a
// pull-driven consumer. Positions are 16.16 fixed point: a frame index into the input
// buffer and a 16-bit fraction.
//
// Calling order: set_format, set_input_rate, set_output_rate (each may reconfigure);
// then per block of n output frames: m = input_frames_needed(n); p = input_buffer(m);
// write m frames at p; process(out, n).
//
// Downsampling interpolates K sub-samples per output frame at an oversampled rate (the
// input rate rounded up to a multiple of the output rate) and averages them; filtered,
// every channel's sub-samples pass a low-pass fir_filter at half the output rate
// first. Float results go to integer formats rounded half away from zero, clamped.
#pragma once

#include "framework/audio/fir_filter.h"
#include "framework/core/array.h"

namespace tessel {

class resampler {
public:
    virtual ~resampler();

    void set_format(int32_t format, int32_t channels);
    void set_input_rate(int32_t rate);
    virtual void set_output_rate(int32_t rate);
    void set_filtered(bool filtered);
    virtual void reconfigure();
    int32_t input_frames_needed(int32_t output_frames) const;
    // Room for m more input frames behind the held ones.
    uint8_t* input_buffer(int32_t frames);
    void process(void* out, int32_t output_frames);
    int32_t output_frames_possible(int32_t input_frames) const;

    int32_t format() const { return format_; }
    int32_t channels() const { return channels_; }
    int32_t input_rate() const { return input_rate_; }
    int32_t output_rate() const { return output_rate_; }
    int32_t oversampled_rate() const { return oversampled_rate_; }
    int32_t oversampling() const { return factor_; }
    int32_t step() const { return step_; }
    uint16_t step_fraction() const { return step_fraction_; }
    int32_t sub_step() const { return sub_step_; }
    uint16_t sub_step_fraction() const { return sub_step_fraction_; }
    int32_t held() const { return held_; }
    bool filtered() const { return filtered_; }
    const fir_filter* filter(int32_t channel) const { return &filters_[channel]; }

protected:
    explicit resampler(int32_t context_frames) : context_(context_frames) {}

    // Runs the interpolation of n output frames (rates differ).
    virtual void run(uint8_t* out, int32_t n) = 0;
    // Drops the input consumed by the last run.
    virtual void drop_consumed() = 0;

    int32_t frame_bytes() const { return channels_ * (format_ & 7); }
    int32_t buffer_frames() const { return frame_bytes() > 0 ? input_.count / frame_bytes() : 0; }
    // Moves frames first..end to the front of the buffer.
    void keep_from(int32_t first);
    void advance(int32_t whole, uint16_t fraction)
    {
        uint32_t f = uint32_t(fraction_) + fraction;
        position_ += whole + int32_t(f >> 16);
        fraction_ = uint16_t(f);
    }

    int32_t format_ = 0;
    int32_t channels_ = 0;
    int32_t input_rate_ = 44100;
    int32_t output_rate_ = 44100;
    int32_t oversampled_rate_ = 44100;
    array<uint8_t> input_;
    int32_t held_ = 0;
    int32_t position_ = 0;
    int32_t step_ = 0;
    uint16_t fraction_ = 0;
    uint16_t step_fraction_ = 0;
    array<int32_t> int_sums_;
    array<float> float_sums_;
    array<fir_filter> filters_;
    int32_t sub_step_ = 0;
    int32_t factor_ = 1;
    uint16_t sub_step_fraction_ = 0;
    bool filtered_ = false;
    int32_t context_;  // frames an interpolation reads from its position on, plus one
};

// Linear interpolation; integer formats interpolate and average in integers.
class linear_resampler : public resampler {
public:
    linear_resampler() : resampler(2) {}
    // Upsampling keeps buffered input and position: only the steps change.
    void set_output_rate(int32_t rate) override;

protected:
    void run(uint8_t* out, int32_t n) override;
    void drop_consumed() override;

private:
    template <int F>
    void run_format(uint8_t* out, int32_t n);
};

// The optimal 4-point, 4th-order polynomial interpolator for 2x-oversampled input
// (z-form), in single precision. The input starts with one silent frame, the frame
// before the first real one.
class poly4_resampler : public resampler {
public:
    poly4_resampler() : resampler(3) { reconfigure(); }
    void reconfigure() override;

protected:
    void run(uint8_t* out, int32_t n) override;
    void drop_consumed() override;
};

float poly4_kernel(float a, float b, float c, float d, float t);

}  // namespace tessel
