#include "framework/core/stream_bool.h"

#include "framework/core/stream.h"

namespace tessel {

bool stream_read_bool(stream& s, bool& value)
{
    uint8_t byte = 0;
    int32_t done = 0;
    if (!s.read(&byte, 1, done) || done != 1)
        return false;
    value = byte != 0;
    return true;
}

bool stream_write_bool(stream& s, bool value)
{
    uint8_t byte = value ? 1 : 0;
    int32_t done = 0;
    return s.write(&byte, 1, done) && done == 1;
}

}  // namespace tessel
