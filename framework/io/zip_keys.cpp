/*
 * Applies a password to the three key words and decrypts bytes with them; each plain byte advances
 * the keys through a CRC-32 step, a multiply-add and a second CRC-32 step.
 */
#include "framework/io/zip_keys.h"

#include "framework/core/crc32.h"

#include <cstring>

namespace tessel {
namespace {

// One byte of the table-driven CRC-32 without the inversions on entry and exit.
inline uint32_t crc_step(uint32_t crc, uint8_t byte)
{
    return ~crc32_update(&byte, 1, ~crc);
}

}  // namespace

zip_keys::zip_keys(const char* password, int32_t n)
{
    // A null password leaves the initial words, those of the empty password.
    if (!password)
        return;
    if (n < 0)
        n = int32_t(std::strlen(password));
    for (int32_t i = 0; i < n; ++i)
        update(uint8_t(password[i]));
}

void zip_keys::update(uint8_t plain)
{
    key0 = crc_step(key0, plain);
    key1 = (key1 + (key0 & 0xFF)) * 134775813u + 1;
    key2 = crc_step(key2, uint8_t(key1 >> 24));
}

void zip_keys::decrypt(uint8_t* bytes, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        uint32_t t = (key2 | 2) & 0xFFFF;
        uint8_t plain = uint8_t(bytes[i] ^ uint8_t((t * (t ^ 1)) >> 8));
        bytes[i] = plain;
        // The keys advance with the decrypted byte, not the stored one.
        update(plain);
    }
}

}  // namespace tessel
