/*
 * Turns JSON numbers into integers for the readers and fills white and black pairs from
 * two-element arrays. Each conversion first catches NaN (v != v) and returns lo, then clamps in
 * double before casting, so the cast never sees a value outside the target type.
 */
#include "configuration/config_read.h"

#include "framework/core/string.h"

#include <cmath>

namespace orvane {

namespace {

double clamp_double(double v, double lo, double hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

}  // namespace

int32_t config_round(double v, int32_t lo, int32_t hi)
{
    if (v != v)
        return lo;
    v = clamp_double(v, double(lo), double(hi));
    // Rounds half away from zero: 2.5 gives 3, -2.5 gives -3, 2.4 gives 2.
    double r = v < 0 ? std::trunc(v - 0.5) : std::trunc(v + 0.5);
    return int32_t(clamp_double(r, double(lo), double(hi)));
}

int32_t config_truncate(double v, int32_t lo, int32_t hi)
{
    if (v != v)
        return lo;
    return int32_t(std::trunc(clamp_double(v, double(lo), double(hi))));
}

int64_t config_truncate64(double v, int64_t lo, int64_t hi)
{
    if (v != v)
        return lo;
    // 2^63 itself is not an int64: the largest double below it is the top.
    double top = hi >= int64_t(9223372036854774784LL) ? 9223372036854774784.0 : double(hi);
    // -2^63 is exactly representable, so the lowest int64 can serve as the bottom itself.
    double bottom = lo <= std::numeric_limits<int64_t>::min() ? -9223372036854775808.0 : double(lo);
    return int64_t(std::trunc(clamp_double(v, bottom, top)));
}

}  // namespace orvane

namespace orvane {

using namespace tessel;

void config_read_text_pair(const json_value& list, string (&out)[2])
{
    out[0].clear();
    out[1].clear();
    // A short list leaves the remaining slots empty. A non-string element empties only its own
    // slot and does not shift the next element.
    for (int32_t i = 0; i < 2 && i < list.items.count; ++i) {
        if (list.items[i].type == json_string)
            out[i] = list.items[i].text;
    }
}

void config_read_bool_pair(const json_value& list, bool (&out)[2])
{
    out[0] = out[1] = false;
    for (int32_t i = 0; i < 2 && i < list.items.count; ++i) {
        if (list.items[i].type == json_bool)
            out[i] = list.items[i].boolean;
    }
}

void config_read_int_pair(const json_value& list, int32_t (&out)[2], int32_t lo, int32_t hi)
{
    out[0] = out[1] = 0;
    for (int32_t i = 0; i < 2 && i < list.items.count; ++i) {
        const json_value& v = list.items[i];
        if (v.type == json_number && v.number == v.number)
            out[i] = config_round(v.number, lo, hi);
    }
    // The empty slot's 0 is clamped too: with lo 1, a missing or non-number element gives 1.
    for (int32_t& value : out)
        value = value < lo ? lo : value > hi ? hi : value;
}

}  // namespace orvane
