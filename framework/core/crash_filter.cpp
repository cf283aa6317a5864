/*
 * Builds the crash report text by hand, using only the stack, so a signal handler can call it.
 * append_hex writes digits least significant first into a local buffer, pads them with zeros, then
 * copies them out in reverse. Both helpers stop one byte short of size.
 */
#include "framework/core/crash_filter.h"

namespace tessel {

namespace {

// Appends text to out[pos..size-1), keeping room for the terminating zero.
int append(char* out, int size, int pos, const char* text)
{
    while (*text && pos + 1 < size)
        out[pos++] = *text++;
    return pos;
}

int append_hex(char* out, int size, int pos, uint64_t value, int min_digits)
{
    char digits[16];
    int count = 0;
    do {
        // For example, 0x1f gives "f" then "1"; with min_digits 8 the padding makes "0000001f"
        // once reversed.
        digits[count++] = "0123456789abcdef"[value & 15];
        value >>= 4;
    } while (value != 0);
    while (count < min_digits)
        digits[count++] = '0';
    while (count > 0 && pos + 1 < size)
        out[pos++] = digits[--count];
    return pos;
}

}  // namespace

int crash_message_format(char* out, int size, uint32_t code, uintptr_t address)
{
    if (!out || size <= 0)
        return 0;
    int pos = append(out, size, 0, "exception ");
    pos = append_hex(out, size, pos, code, 8);
    pos = append(out, size, pos, " near code ptr 0x");
    pos = append_hex(out, size, pos, address, 1);
    // Both helpers stop while pos + 1 < size, so pos is at most size - 1 and the terminator always
    // fits.
    out[pos] = 0;
    return pos;
}

}  // namespace tessel
