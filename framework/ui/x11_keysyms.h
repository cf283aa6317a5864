// The X11 layer's KeySym table: the Windows virtual key a KeySym stands for, so X11
// and Windows give the same key codes (virtual_keys.h) and virtual keys.
#pragma once

#include <cstdint>

namespace tessel {

// The virtual key of a KeySym (index 0 of the key's map, or the keypad's digit with
// Num Lock on); 0 for keys Windows has no virtual key for.
int32_t x11_virtual_key_of_keysym(unsigned long keysym);
// The KeySym is one of the keypad's.
bool x11_is_keypad_keysym(unsigned long keysym);

}  // namespace tessel
