// Helpers of the control tests: the Noto faces in the font slots, pointer actions in
// window coordinates (y up) and a frame.
#pragma once

#include "framework/graphics/font_face.h"
#include "framework/io/file.h"
#include "framework/ui/font.h"
#include "framework/ui/tests/ui_fixture.h"

#include <string>

namespace ui_test {

class controls_fixture : public app_fixture {
protected:
    // Slots 0 and 1 get Noto Sans regular and bold; false where the fonts are missing.
    bool load_fonts()
    {
        const char* names[2] = {"NotoSans-Regular.ttf", "NotoSans-Bold.ttf"};
        for (int slot = 0; slot < 2; ++slot) {
            bool loaded = false;
            for (std::string prefix : {"", "Z:"}) {
                std::string path = prefix + "/usr/share/fonts/truetype/noto/" + names[slot];
                tessel::strong_ref<tessel::file> in = tessel::make_ref<tessel::file>(tessel::string(path.c_str()), 1, 7);
                if ((in->caps() & tessel::stream_open) == 0)
                    continue;
                tessel::strong_ref<tessel::font_face> face = tessel::make_ref<tessel::font_face>();
                if (face->load(*in)) {
                    app.set_font(slot, tessel::font::make(face, 0));
                    loaded = true;
                    break;
                }
            }
            if (!loaded)
                return false;
        }
        return true;
    }

    // Window coordinates, y up.
    void move(tessel::window* w, double x, double y) { backend.mouse_move(w, x, w->height() - 1 - y); }
    void press(tessel::window* w, uint8_t state = 1) { backend.mouse_button(w, 1, state); }
    void release(tessel::window* w) { backend.mouse_button(w, 1, 0); }
    void click(tessel::window* w, double x, double y)
    {
        move(w, x, y);
        press(w);
        release(w);
    }
    void frame() { app.frame(1.0f / 150.0f); }
};

}  // namespace ui_test
