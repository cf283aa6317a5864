/*
 * Builds a 223-entry byte table at compile time. A constexpr constructor fills a zeroed array with
 * single entries and a few ranges. vk_to_key_code is then initialised element by element from that
 * constant object, so the exported array is a constant initialised table. key_code_of_virtual_key
 * bounds-checks its argument and reads the table.
 */
#include "framework/ui/virtual_keys.h"

namespace tessel {

namespace {

struct vk_table {
    // Zero-initialised, so every virtual key not set below maps to 0.
    uint8_t codes[virtual_key_count] = {};
    constexpr vk_table()
    {
        codes[0x08] = 8;
        codes[0x09] = 9;
        codes[0x0D] = 13;
        codes[0x1B] = 27;
        codes[0x20] = 32;
        codes[0x10] = 1;
        codes[0x11] = 2;
        codes[0x12] = 3;
        codes[0x5B] = 4;
        codes[0x13] = 6;
        codes[0x21] = 100;
        codes[0x22] = 101;
        codes[0x23] = 97;
        codes[0x24] = 96;
        codes[0x25] = 16;
        codes[0x26] = 14;
        codes[0x27] = 17;
        codes[0x28] = 15;
        codes[0x2C] = 102;
        codes[0x2D] = 98;
        codes[0x2E] = 99;
        // Both ranges map each code to its own value.
        for (int i = 0x30; i <= 0x39; ++i)
            codes[i] = uint8_t(i);
        for (int i = 0x41; i <= 0x5A; ++i)
            codes[i] = uint8_t(i);
        // The ten codes from 0x60 map to 124..133.
        for (int i = 0; i < 10; ++i)
            codes[0x60 + i] = uint8_t(124 + i);
        codes[0x6A] = 137;
        codes[0x6B] = 135;
        codes[0x6D] = 136;
        codes[0x6E] = 140;
        codes[0x6F] = 138;
        // The twelve codes from 0x70 map to 112..123.
        for (int i = 0; i < 12; ++i)
            codes[0x70 + i] = uint8_t(112 + i);
        codes[0x90] = 134;
        codes[0x91] = 103;
        codes[0xBA] = 59;
        codes[0xBB] = 61;
        codes[0xBC] = 44;
        codes[0xBD] = 45;
        codes[0xBE] = 46;
        codes[0xBF] = 47;
        codes[0xC0] = 10;
        codes[0xDB] = 91;
        codes[0xDC] = 92;
        codes[0xDD] = 93;
        codes[0xDE] = 39;
    }
};

constexpr vk_table table;

}  // namespace

// ROW8 expands to eight consecutive entries. The 27 ROW8 uses cover 0..215 and the seven ROW uses
// cover 216..222, 223 in all, matching virtual_key_count.
const uint8_t vk_to_key_code[virtual_key_count] = {
#define ROW(i) table.codes[i]
#define ROW8(i) ROW(i), ROW(i + 1), ROW(i + 2), ROW(i + 3), ROW(i + 4), ROW(i + 5), ROW(i + 6), ROW(i + 7)
    ROW8(0),   ROW8(8),   ROW8(16),  ROW8(24),  ROW8(32),  ROW8(40),  ROW8(48),  ROW8(56),
    ROW8(64),  ROW8(72),  ROW8(80),  ROW8(88),  ROW8(96),  ROW8(104), ROW8(112), ROW8(120),
    ROW8(128), ROW8(136), ROW8(144), ROW8(152), ROW8(160), ROW8(168), ROW8(176), ROW8(184),
    ROW8(192), ROW8(200), ROW8(208), ROW(216), ROW(217), ROW(218), ROW(219), ROW(220), ROW(221), ROW(222),
#undef ROW8
#undef ROW
};

// A negative vk or one of 223 and above gives 0 without touching the table.
int32_t key_code_of_virtual_key(int32_t vk) { return vk >= 0 && vk < virtual_key_count ? vk_to_key_code[vk] : 0; }

}  // namespace tessel
