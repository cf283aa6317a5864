#include "framework/io/adler32.h"

namespace tessel {
namespace {

constexpr uint32_t adler_modulus = 65521;
// The most bytes whose sums cannot overflow 32 bits before a reduction
// (255n(n+1)/2 + (n+1)(modulus-1) <= 2^32-1), a multiple of 8.
constexpr size_t adler_block = 5552;

}  // namespace

uint32_t adler32_update(const void* data, size_t size, uint32_t previous)
{
    if (!data)
        return previous;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t a = previous & 0xFFFF;
    uint32_t b = previous >> 16;

    while (size >= adler_block) {
        size -= adler_block;
        // Eight bytes at a time in closed form: the same sums as byte by byte at every
        // group boundary, without the byte-to-byte dependency of b on a.
        for (size_t run = 0; run < adler_block / 8; ++run) {
            b += 8 * a + 8u * p[0] + 7u * p[1] + 6u * p[2] + 5u * p[3] + 4u * p[4] + 3u * p[5] + 2u * p[6] + p[7];
            a += uint32_t(p[0]) + p[1] + p[2] + p[3] + p[4] + p[5] + p[6] + p[7];
            p += 8;
        }
        a %= adler_modulus;
        b %= adler_modulus;
    }
    while (size >= 4) {
        a += p[0];
        b += a;
        a += p[1];
        b += a;
        a += p[2];
        b += a;
        a += p[3];
        b += a;
        p += 4;
        size -= 4;
    }
    while (size > 0) {
        a += *p++;
        b += a;
        --size;
    }
    return (b % adler_modulus) << 16 | (a % adler_modulus);
}

}  // namespace tessel
