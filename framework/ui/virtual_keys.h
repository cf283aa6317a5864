// The table from Windows virtual-key codes (0..222) to the toolkit's key codes
// (key_codes.h). The Win32 window procedure reads it directly; the X11 layer first
// turns a KeySym into the virtual key Windows would report, so both give the same
// key codes and the same virtual keys.
#pragma once

#include "framework/core/base.h"

namespace tessel {

enum : int32_t { virtual_key_count = 223 };

extern const uint8_t vk_to_key_code[virtual_key_count];

// The key code of a virtual key; 0 for unmapped keys and anything outside 0..222.
int32_t key_code_of_virtual_key(int32_t vk);

}  // namespace tessel
