/*
 * Reads engine output through a cursor that each call moves past what it consumed. parse_int_token
 * builds the number as a negative value, so INT64_MIN is reachable without overflow.
 */
#include "engines/token_reader.h"

#include <cstdint>

namespace orvane {

void skip_spaces(const char** cursor)
{
    const char* p = *cursor;
    while (uint8_t(*p) >= 1 && uint8_t(*p) <= 32)
        ++p;
    *cursor = p;
}

int_token parse_int_token(const char** cursor)
{
    skip_spaces(cursor);
    const char* p = *cursor;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    int_token t;
    // Accumulated as a negative number, whose range reaches INT64_MIN.
    int64_t value = 0;
    bool saturated = false;
    while (*p >= '0' && *p <= '9') {
        const int digit = *p - '0';
        if (!saturated) {
            if (value < (INT64_MIN + digit) / 10)
                saturated = true;
            else
                value = value * 10 - digit;
        }
        t.valid = true;
        ++p;
    }
    *cursor = p;
    if (!t.valid)
        return t;
    if (saturated)
        t.value = negative ? INT64_MIN : INT64_MAX;
    else if (negative)
        t.value = value;
    else
        t.value = value == INT64_MIN ? INT64_MAX : -value;
    return t;
}

}  // namespace orvane
