/*
 * Maps key names to key codes through key_name_table, whose entries list alternative names
 * separated by '|'. It also gives the modifier bit of the four modifier keys. key_code_from_name
 * scans the codes upward and returns the lowest code with a matching alternative, comparing ASCII
 * letters without case.
 */
#include "framework/ui/key_codes.h"

namespace tessel {

const char* const key_name_table[key_code_count] = {
    "None", "Shift|Shft", "Control|Ctrl", "Alt", "Win|Cmd", "Menu", "Pause", "CapsLock|Caps",
    "Backspace|Back", "Tab", "Tilde|~", "", "", "Enter|Return", "Up", "Down|Dn",
    "Left|Lt", "Right|Rt", "", "", "", "", "", "",
    "", "", "", "Escape|Esc", "", "", "", "",
    "Space|SpaceBar", "", "", "", "", "", "", "Apostrophe",
    "", "", "", "", "Comma|,", "Minus|-", "Dot|.", "Slash|/",
    "0", "1", "2", "3", "4", "5", "6", "7",
    "8", "9", "", "Semicolon|;", "", "Equals|=", "", "",
    "", "A", "B", "C", "D", "E", "F", "G",
    "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W",
    "X", "Y", "Z", "[", "Backslash", "]", "", "",
    "Home", "End", "Insert|Ins", "Delete|Del", "PageUp|PgUp", "PageDown|PgDn", "PrnScr|PrintScreen", "ScrollLock|Scroll",
    "", "", "", "", "", "", "", "",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8",
    "F9", "F10", "F11", "F12", "Num0", "Num1", "Num2", "Num3",
    "Num4", "Num5", "Num6", "Num7", "Num8", "Num9", "NumLock", "NumPlus",
    "NumMinus", "NumMul", "NumDiv", "NumEnter", "NumDot",
    // 141..192 name no key.
};

namespace {

// Only ASCII capitals are folded; every other byte is compared as it is.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

bool equal_nocase(const char* a, int32_t a_length, text_ref b)
{
    if (a_length != b.length)
        return false;
    for (int32_t i = 0; i < a_length; ++i)
        if (lower(a[i]) != lower(b.text[i]))
            return false;
    return true;
}

}  // namespace

int32_t key_code_from_name(text_ref name)
{
    if (name.length == 0)
        return 0;
    for (int32_t code = 0; code < key_code_count; ++code) {
        const char* entry = key_name_table[code];
        // Entries past the initializers are null and empty entries name no key, so both are
        // skipped.
        if (!entry || !*entry)
            continue;
        const char* start = entry;
        // Splits the entry at each '|'. Example: "Ctrl" against "Control|Ctrl" fails on length for
        // the first part, then matches the second and gives 2.
        for (const char* p = entry;; ++p) {
            if (*p == '|' || *p == 0) {
                // p > start skips empty parts, so an empty name can never match.
                if (p > start && equal_nocase(start, int32_t(p - start), name))
                    return code;
                if (*p == 0)
                    break;
                start = p + 1;
            }
        }
    }
    return 0;
}

int32_t key_modifier_bit(int32_t code)
{
    // Example: Alt, code 3, gives 1 << 2 = 4, which is modifier_alt.
    return code >= key_shift && code <= key_win ? 1 << (code - 1) : 0;
}

}  // namespace tessel
