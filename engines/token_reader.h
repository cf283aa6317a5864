// Token reading for the engine protocol parsers: engine output is an outsider's
// text, read a token at a time with a cursor.
#pragma once

#include "framework/core/base.h"

namespace orvane {

// Skips bytes 1 to 32.
void skip_spaces(const char** cursor);

struct int_token {
    int64_t value = 0;
    bool valid = false;
};
// Skips bytes 1 to 32, takes one optional sign and the decimal digits after it.
// Without a digit: {0, false} with the cursor after the sign. Engine output is an
// outsider's text, so a number beyond the int64 range saturates at its end.
int_token parse_int_token(const char** cursor);

}  // namespace orvane
