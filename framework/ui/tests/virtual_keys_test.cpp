#include "framework/ui/virtual_keys.h"

#include "framework/ui/key_codes.h"
#include "framework/ui/tests/ui_fixture.h"

#include <gtest/gtest.h>

using namespace tessel;

TEST(virtual_keys, windows_codes_map_to_key_codes)
{
    struct row {
        int32_t vk, code;
    } rows[] = {
        {0x08, key_backspace}, {0x0D, key_enter}, {0x10, key_shift}, {0x11, key_control}, {0x12, key_alt},
        {0x5B, key_win},       {0x13, key_pause}, {0x21, key_page_up}, {0x24, key_home}, {0x25, key_left},
        {0x28, key_down},      {0x2C, 102},       {0x2E, key_delete}, {'0', '0'},        {'Z', 'Z'},
        {0x60, key_num0},      {0x69, 133},       {0x6A, 137},        {0x6B, 135},       {0x6D, 136},
        {0x6E, 140},           {0x6F, 138},       {0x70, key_f1},     {0x7B, 123},       {0x90, 134},
        {0x91, 103},           {0xBA, 59},        {0xBD, 45},         {0xC0, key_tilde}, {0xDE, 39},
        // Caps Lock, the right Windows key, the applications key and codes past the table.
        {0x14, 0},             {0x5C, 0},         {0x5D, 0},          {0x0C, 0},         {223, 0},
        {-1, 0},
    };
    for (const row& r : rows)
        EXPECT_EQ(key_code_of_virtual_key(r.vk), r.code) << "virtual key " << r.vk;
    // Codes 5, 7 and 139 are never produced.
    for (int vk = 0; vk < virtual_key_count; ++vk) {
        int32_t c = vk_to_key_code[vk];
        EXPECT_TRUE(c != key_menu && c != key_caps_lock && c != 139) << vk;
    }
}

namespace {

class chars_test : public ui_test::app_fixture {};

}  // namespace

TEST_F(chars_test, surrogate_pairs_arrive_as_one_character_and_lone_halves_are_dropped)
{
    strong_ref<ui_test::recorder> r = make_ref<ui_test::recorder>(&log, "r");
    window* w = open(r.get());
    ASSERT_TRUE(w);
    w->focus_widget(r.get());
    log.clear();
    backend.character(0xD83D);  // U+1F600 as two units
    backend.character(0xDE00);
    backend.character(0xDE00);  // a lone low half
    backend.character(0xD83D);  // a high half followed by no low one
    backend.character('a');
    backend.character(0x1F600);  // a whole code point passes as it is
    EXPECT_EQ(log, (std::vector<std::string>{"r char 128512", "r char 97", "r char 128512"}));
}
