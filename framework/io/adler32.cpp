#include "framework/io/adler32.h"

namespace tessel {
namespace {

constexpr uint32_t adler_modulus = 65521;
// The most bytes whose sums cannot overflow 32 bits before a reduction
// (255n(n+1)/2 + (n+1)(modulus-1) <= 2^32-1), a multiple of 16.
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
        for (size_t run = 0; run < adler_block / 16; ++run) {
            for (int i = 0; i < 16; ++i) {
                a += p[i];
                b += a;
            }
            p += 16;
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
