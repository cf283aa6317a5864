// Unicode character properties from the Unicode 17.0 tables: simple lower-case mapping
// and the letter and number classes, over the whole code space.
#pragma once

#include "framework/core/base.h"

namespace tessel {

// The simple lower case of a code point; anything without one (negative values too)
// comes back unchanged.
int32_t unicode_to_lower(int32_t code_point);
// General category L (Lu, Ll, Lt, Lm, Lo).
bool unicode_is_letter(int32_t code_point);
// General category N (Nd, Nl, No).
bool unicode_is_number(int32_t code_point);

}  // namespace tessel
