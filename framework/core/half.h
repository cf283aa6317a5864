// Conversions between 32-bit floats and IEEE 754 binary16 bit patterns, used by the
// colour tables and compressed audio frames. The encoder flushes values below the
// smallest normal half to zero and rounds the mantissa half up.
#pragma once

#include "framework/core/base.h"

namespace tessel {

uint16_t float_to_half(float x);
float half_to_float(uint16_t h);

}  // namespace tessel
