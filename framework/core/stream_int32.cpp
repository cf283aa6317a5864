#include "framework/core/stream_int32.h"

#include "framework/core/stream.h"

namespace tessel {

bool stream_read_i32(stream& s, int32_t& value)
{
    uint8_t bytes[4];
    if (!stream::read_exact(s, bytes, 4))
        return false;
    value = int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                    uint32_t(bytes[3]) << 24);
    return true;
}

bool stream_write_i32(stream& s, int32_t value)
{
    uint32_t v = uint32_t(value);
    uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return stream::write_exact(s, bytes, 4);
}

}  // namespace tessel
