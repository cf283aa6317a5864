// The Noto fonts for the benchmarks that draw: slots 0 regular, 1 bold, 2 monospaced,
// 3 monospaced bold, as Debian's fonts-noto-core and fonts-noto-mono install them. A
// missing file leaves its slot empty.
#pragma once

#include "framework/core/ref_counted.h"
#include "framework/core/string.h"
#include "framework/graphics/font_face.h"
#include "framework/io/file.h"
#include "framework/ui/app_base.h"
#include "framework/ui/font.h"

#include <string>

// Loads the first `slots` (1 to 4) font slots.
inline void bench_load_fonts(tessel::app_base& app, int slots)
{
    const char* names[4] = {"NotoSans-Regular.ttf", "NotoSans-Bold.ttf", "NotoSansMono-Regular.ttf",
                            "NotoSansMono-Bold.ttf"};
    for (int slot = 0; slot < slots && slot < 4; ++slot) {
        std::string path = std::string("/usr/share/fonts/truetype/noto/") + names[slot];
        tessel::strong_ref<tessel::file> in = tessel::make_ref<tessel::file>(tessel::string(path.c_str()), 1, 7);
        if ((in->caps() & tessel::stream_open) == 0)
            continue;
        tessel::strong_ref<tessel::font_face> face = tessel::make_ref<tessel::font_face>();
        if (face->load(*in))
            app.set_font(slot, tessel::font::make(face, 0));
    }
}
