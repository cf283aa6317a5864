// record_bytes: little-endian fixed-size fields gathered in memory and written to a
// stream at once. The ".tour" body holds one record per finished game and per game
// slot, a hundred thousand of each in a long SPRT match; writing them field by field
// through the stream costs more than the rest of a save.
#pragma once

#include "framework/core/array.h"
#include "framework/core/stream.h"

#include <cstring>

namespace orvane {

struct record_bytes {
    tessel::array<uint8_t> bytes;
    int32_t used = 0;

    // Room for n more bytes; returns where they go.
    uint8_t* take(int32_t n)
    {
        if (used + n > bytes.count)
            bytes.resize(bytes.count * 2 + n + 256);
        uint8_t* at = bytes.data + used;
        used += n;
        return at;
    }
    void u8(uint8_t v) { *take(1) = v; }
    void i32(int32_t value)
    {
        uint32_t v = uint32_t(value);
        uint8_t* at = take(4);
        at[0] = uint8_t(v);
        at[1] = uint8_t(v >> 8);
        at[2] = uint8_t(v >> 16);
        at[3] = uint8_t(v >> 24);
    }
    void u64(uint64_t v)
    {
        uint8_t* at = take(8);
        for (int i = 0; i < 8; ++i)
            at[i] = uint8_t(v >> (8 * i));
    }
    void f64(double value)
    {
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        u64(bits);
    }
    // Writes the gathered bytes and empties the buffer.
    bool write_to(tessel::stream& out)
    {
        bool ok = tessel::stream::write_exact(out, bytes.data, used);
        used = 0;
        return ok;
    }
};

}  // namespace orvane
