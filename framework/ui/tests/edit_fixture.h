// Helpers of the text widget tests: an edit-like widget in a focused window, typing
// whole code points and key chords with modifiers.
#pragma once

#include "framework/ui/key_codes.h"
#include "framework/ui/tests/widget_set_fixture.h"

#include <initializer_list>
#include <string>

namespace ui_test {

class text_fixture : public controls_fixture {
protected:
    tessel::window* open_focused(tessel::widget* w, int32_t width = 200, int32_t height = 20)
    {
        tessel::window* win = open(w, width, height);
        backend.activate(win);
        w->set_focus();
        return win;
    }
    // Whole code points, as the window hands them on.
    void type(std::initializer_list<int32_t> code_points)
    {
        for (int32_t c : code_points)
            backend.character(c);
    }
    void type(const std::string& utf8)
    {
        tessel::string s(utf8.c_str());
        for (int32_t b = 0; b < s.length(); b += s.char_length_at(b))
            backend.character(s.code_point_at(b));
    }
    // Presses the modifiers (bits of modifier_shift, modifier_control, modifier_alt),
    // taps the key and lets them go.
    void key(int32_t code, int32_t mods = 0, int times = 1)
    {
        if (mods & tessel::modifier_shift)
            backend.key(tessel::key_shift, true);
        if (mods & tessel::modifier_control)
            backend.key(tessel::key_control, true);
        if (mods & tessel::modifier_alt)
            backend.key(tessel::key_alt, true);
        for (int i = 0; i < times; ++i) {
            backend.key(code, true);
            backend.key(code, false);
        }
        if (mods & tessel::modifier_alt)
            backend.key(tessel::key_alt, false);
        if (mods & tessel::modifier_control)
            backend.key(tessel::key_control, false);
        if (mods & tessel::modifier_shift)
            backend.key(tessel::key_shift, false);
    }
    void ctrl(int32_t code, int times = 1) { key(code, tessel::modifier_control, times); }
};

}  // namespace ui_test
