/*
 * Maps X11 KeySyms to virtual key numbers. Contiguous KeySym ranges (letters, digits, F1 to F12,
 * keypad digits) are mapped by offset, every other known KeySym goes through an explicit switch,
 * and anything unlisted gives 0.
 */
#include "framework/ui/x11_keysyms.h"

#include <X11/keysym.h>

namespace tessel {

int32_t x11_virtual_key_of_keysym(unsigned long s)
{
    // Lowercase and uppercase letters give the same value: XK_c and XK_C both give 2 + 0x41 =
    // 0x43.
    if (s >= XK_a && s <= XK_z)
        return int32_t(s - XK_a) + 0x41;
    if (s >= XK_A && s <= XK_Z)
        return int32_t(s - XK_A) + 0x41;
    if (s >= XK_0 && s <= XK_9)
        return int32_t(s - XK_0) + 0x30;
    // Only F1 to F12 are mapped here; higher function keys are not in the switch either, so they
    // give 0.
    if (s >= XK_F1 && s <= XK_F12)
        return int32_t(s - XK_F1) + 0x70;
    // Keypad digits get values apart from the top-row digits: XK_KP_7 gives 7 + 0x60 = 0x67.
    if (s >= XK_KP_0 && s <= XK_KP_9)
        return int32_t(s - XK_KP_0) + 0x60;
    switch (s) {
    case XK_BackSpace: return 0x08;
    // Shift+Tab arrives as XK_ISO_Left_Tab and still reports the Tab key.
    case XK_Tab: case XK_ISO_Left_Tab: return 0x09;
    case XK_Return: case XK_KP_Enter: return 0x0D;
    case XK_Escape: return 0x1B;
    case XK_space: case XK_KP_Space: return 0x20;
    case XK_Shift_L: case XK_Shift_R: return 0x10;
    case XK_Control_L: case XK_Control_R: return 0x11;
    // Every Alt-like modifier, including the level-3 shift, reports the same key.
    case XK_Alt_L: case XK_Alt_R: case XK_Meta_L: case XK_Meta_R: case XK_ISO_Level3_Shift: return 0x12;
    case XK_Super_L: return 0x5B;
    case XK_Super_R: return 0x5C;
    case XK_Menu: return 0x5D;
    case XK_Pause: return 0x13;
    case XK_Caps_Lock: return 0x14;
    // The keypad's navigation KeySyms share the values of the dedicated navigation keys, so both
    // act the same.
    case XK_Prior: case XK_KP_Prior: return 0x21;
    case XK_Next: case XK_KP_Next: return 0x22;
    case XK_End: case XK_KP_End: return 0x23;
    case XK_Home: case XK_KP_Home: return 0x24;
    case XK_Left: case XK_KP_Left: return 0x25;
    case XK_Up: case XK_KP_Up: return 0x26;
    case XK_Right: case XK_KP_Right: return 0x27;
    case XK_Down: case XK_KP_Down: return 0x28;
    case XK_KP_Begin: return 0x0C;
    case XK_Print: return 0x2C;
    case XK_Insert: case XK_KP_Insert: return 0x2D;
    case XK_Delete: case XK_KP_Delete: return 0x2E;
    case XK_KP_Multiply: return 0x6A;
    case XK_KP_Add: return 0x6B;
    case XK_KP_Subtract: return 0x6D;
    case XK_KP_Decimal: case XK_KP_Separator: return 0x6E;
    case XK_KP_Divide: return 0x6F;
    case XK_Num_Lock: return 0x90;
    case XK_Scroll_Lock: return 0x91;
    case XK_semicolon: return 0xBA;
    case XK_equal: return 0xBB;
    case XK_comma: return 0xBC;
    case XK_minus: return 0xBD;
    case XK_period: return 0xBE;
    case XK_slash: return 0xBF;
    case XK_grave: return 0xC0;
    case XK_bracketleft: return 0xDB;
    case XK_backslash: return 0xDC;
    case XK_bracketright: return 0xDD;
    case XK_apostrophe: return 0xDE;
    default: return 0;
    }
}

// Covers the block of KeySyms from XK_KP_Space to XK_KP_Equal, which holds the keypad's digits,
// operators and navigation keys.
bool x11_is_keypad_keysym(unsigned long s) { return s >= XK_KP_Space && s <= XK_KP_Equal; }

}  // namespace tessel
