// string in record files (tournaments, configuration records): a signed 32-bit
// little-endian byte count, then the bytes without terminator.
#include "framework/core/string.h"

#include "framework/core/heap.h"
#include "framework/core/stream.h"

#include <cstring>

namespace tessel {

namespace {

constexpr int32_t stack_limit = 4096;
// Reading a stream of unknown size grows the buffer by pieces as bytes arrive, so a
// forged count costs no more memory than the bytes really there.
constexpr int32_t unknown_size_piece = 65536;

}  // namespace

bool string::write_to_stream(stream& s) const
{
    uint32_t n = uint32_t(length());
    uint8_t count[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    return stream::write_exact(s, count, 4) && (n == 0 || stream::write_exact(s, c_str(), int32_t(n)));
}

bool string::read_from_stream(stream& s)
{
    uint8_t bytes[4];
    if (!stream::read_exact(s, bytes, 4))
        return false;
    int32_t count = int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                            uint32_t(bytes[3]) << 24);
    if (count == 0) {
        release();
        return true;
    }
    if (count < 0)
        return false;
    if (count < stack_limit) {
        char text[stack_limit];
        if (!stream::read_exact(s, text, count))
            return false;
        text[count] = 0;
        assign_cstr(text);
        return true;
    }
    // The count comes from the file: never allocate more than the stream still holds.
    if (s.caps() & stream_seekable) {
        int64_t size = s.size();
        int64_t here = s.tell();
        if (size >= 0 && here >= 0) {
            if (count > size - here)
                return false;
            char* text = static_cast<char*>(mem_alloc(size_t(count) + 1));
            if (text == nullptr)
                return false;
            bool ok = stream::read_exact(s, text, count);
            if (ok) {
                text[count] = 0;
                assign_cstr(text);
            }
            mem_free(text);
            return ok;
        }
    }
    array<char> text;
    while (text.count < count) {
        int32_t piece = count - text.count < unknown_size_piece ? count - text.count : unknown_size_piece;
        text.grow(text.count + piece + 1);
        if (!stream::read_exact(s, text.data + text.count, piece))
            return false;
        text.count += piece;
    }
    text.grow(count + 1);
    text.data[count] = 0;
    assign_cstr(text.data);
    return true;
}

}  // namespace tessel
