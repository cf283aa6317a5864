// stereo_fir: a mono-in, stereo-out convolver (a mixer voice's room or position
// response): two responses of N taps over one doubled history. Leading and trailing
// zero taps of each response are skipped, so a silent side costs nothing.
#pragma once

#include "framework/core/array.h"

namespace tessel {

struct stereo_fir_history {
    array<float> values;  // N values
    int32_t position = 0;
};

class stereo_fir {
public:
    void set_length(int32_t n);
    // src holds 2N floats: the left response, then the right one.
    void load(const float* src, bool keep_history);
    void process(float x, float& left, float& right);
    void save(stereo_fir_history& out) const;
    void restore(const stereo_fir_history& saved);

    int32_t length() const { return length_; }
    int32_t left_first() const { return left_first_; }
    int32_t left_span() const { return left_span_; }
    int32_t right_first() const { return right_first_; }
    int32_t right_span() const { return right_span_; }

private:
    array<float> taps_;
    array<float> history_;
    int32_t position_ = 0;
    int32_t length_ = 0;
    int32_t left_first_ = 0;
    int32_t right_first_ = 0;
    int32_t left_span_ = 0;
    int32_t right_span_ = 0;
};

}  // namespace tessel
