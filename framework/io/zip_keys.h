// zip_keys: the three key words of zip's traditional PKWARE encryption, after the
// password has been applied. Decrypting a byte advances them with the plain byte, so a
// copy taken at the start of a member's data restarts its decryption.
#pragma once

#include "framework/core/ref_counted.h"

namespace tessel {

struct zip_keys : counted_record {
    // The state before any password byte: the keys of an empty password.
    static constexpr uint32_t initial_key0 = 0x12345678;
    static constexpr uint32_t initial_key1 = 0x23456789;
    static constexpr uint32_t initial_key2 = 0x34567890;

    uint32_t key0 = initial_key0;
    uint32_t key1 = initial_key1;
    uint32_t key2 = initial_key2;

    zip_keys() = default;
    // The keys of a password of n bytes (negative n: up to the terminating zero).
    zip_keys(const char* password, int32_t n);

    void copy_words(const zip_keys& other)
    {
        key0 = other.key0;
        key1 = other.key1;
        key2 = other.key2;
    }
    // Advances the keys with one plain byte.
    void update(uint8_t plain);
    // Decrypts n bytes in place, advancing the keys.
    void decrypt(uint8_t* bytes, int32_t n);
};

}  // namespace tessel
