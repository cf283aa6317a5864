/*
 * Computes the zlib CRC-32 with slicing-by-16. make_tables builds sixteen look-up tables at
 * compile time, so crc32_init_tables has nothing left to do. crc32_update inverts the running
 * value, folds sixteen bytes per step while at least sixteen remain, and finishes byte by byte
 * with table 0. It then inverts again, so a caller can chain calls by passing each result back as
 * previous.
 */
#include "framework/core/crc32.h"

#include <array>
#include <cstring>

namespace tessel {
namespace {

// The reflected form: bits are taken least significant first, which is why the value shifts right.
constexpr uint32_t crc32_polynomial = 0xEDB88320u;
constexpr int slice_count = 16;

using crc_tables = std::array<std::array<uint32_t, 256>, slice_count>;

// Table 0 is the byte-wise table; table k gives the CRC of a byte followed by k zero
// bytes, so sixteen input bytes fold into the value with sixteen independent look-ups.
constexpr crc_tables make_tables()
{
    crc_tables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ crc32_polynomial : c >> 1;
        t[0][i] = c;
    }
    for (int k = 1; k < slice_count; ++k)
        for (uint32_t i = 0; i < 256; ++i)
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}

constexpr crc_tables tables = make_tables();

inline uint32_t load_le32(const uint8_t* p)
{
    // Assembled byte by byte, so the result does not depend on host byte order or on p being
    // aligned; p[0] lands in the low byte.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint32_t update_byte(uint32_t c, uint8_t b)
{
    return tables[0][(c ^ b) & 0xFF] ^ (c >> 8);
}

}  // namespace

void crc32_init_tables() {}

uint32_t crc32_update(const void* data, size_t size, uint32_t previous)
{
    if (!data)
        return previous;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // Inverting on entry makes previous 0 start from 0xFFFFFFFF, the standard initial value.
    uint32_t c = ~previous;

    while (size >= slice_count) {
        // Only the first word meets c, because the 32-bit state overlaps just the first four
        // bytes. Byte 0 lies fifteen bytes before the block's last byte, so it uses table 15; the
        // top byte of w3 uses table 0.
        uint32_t w0 = load_le32(p) ^ c;
        uint32_t w1 = load_le32(p + 4);
        uint32_t w2 = load_le32(p + 8);
        uint32_t w3 = load_le32(p + 12);
        c = tables[15][w0 & 0xFF] ^ tables[14][(w0 >> 8) & 0xFF] ^
            tables[13][(w0 >> 16) & 0xFF] ^ tables[12][w0 >> 24] ^
            tables[11][w1 & 0xFF] ^ tables[10][(w1 >> 8) & 0xFF] ^
            tables[9][(w1 >> 16) & 0xFF] ^ tables[8][w1 >> 24] ^
            tables[7][w2 & 0xFF] ^ tables[6][(w2 >> 8) & 0xFF] ^
            tables[5][(w2 >> 16) & 0xFF] ^ tables[4][w2 >> 24] ^
            tables[3][w3 & 0xFF] ^ tables[2][(w3 >> 8) & 0xFF] ^
            tables[1][(w3 >> 16) & 0xFF] ^ tables[0][w3 >> 24];
        p += slice_count;
        size -= slice_count;
    }
    while (size--)
        c = update_byte(c, *p++);
    return ~c;
}

}  // namespace tessel
