// Key codes of the toolkit: small integers 0..192 that follow the ASCII code of a
// key's character where it has one (digits, letters, punctuation), with fixed codes
// for the others (1 Shift, 2 Control, 3 Alt, 4 Win, 13 Enter, 14-17 the arrows, 96-103
// the editing keys, 112-123 F1-F12, 124-140 the keypad). 0 is no key. Shortcut texts
// name keys by the names of key_name_table.
#pragma once

#include "framework/core/text_ref.h"

namespace tessel {

enum : int32_t {
    key_none = 0,
    key_shift = 1,
    key_control = 2,
    key_alt = 3,
    key_win = 4,
    key_menu = 5,
    key_pause = 6,
    key_caps_lock = 7,
    key_backspace = 8,
    key_tab = 9,
    key_tilde = 10,
    key_enter = 13,
    key_up = 14,
    key_down = 15,
    key_left = 16,
    key_right = 17,
    key_escape = 27,
    key_space = 32,
    key_home = 96,
    key_end = 97,
    key_insert = 98,
    key_delete = 99,
    key_page_up = 100,
    key_page_down = 101,
    key_f1 = 112,
    key_num0 = 124,
    key_code_count = 193,
};

// The modifier bits of a window's modifier mask and of a key binding.
enum : int32_t { modifier_shift = 1, modifier_control = 2, modifier_alt = 4, modifier_win = 8 };

// key_code_count entries: alternative names separated by '|', or empty.
extern const char* const key_name_table[key_code_count];

// The code whose name (any alternative) equals the text, ignoring ASCII case; 0 when
// none does ("None" is 0 too).
int32_t key_code_from_name(text_ref name);
// 1, 2, 4, 8 for the codes 1..4; 0 for every other code.
int32_t key_modifier_bit(int32_t code);

}  // namespace tessel
