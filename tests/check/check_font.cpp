// font-info: what the TrueType reader makes of a font file: its vertical metrics, its
// glyph count and, for the characters asked for, their glyphs and advances.
#include "framework/core/core_init.h"
#include "framework/core/logger.h"
#include "framework/core/string.h"
#include "framework/core/utf8_iterator.h"
#include "framework/graphics/font_face.h"
#include "framework/io/file.h"
#include "tests/check/check.h"
#include "tests/check/stderr_log.h"

#include <cstdio>
#include <cstring>

namespace check_font {

using namespace tessel;

// Reader messages go to stderr, one line each.
using check::stderr_log;

// One font name (the first argument not starting with '-') and an optional "--chars TEXT" are
// accepted. A second name, any other dash argument or a trailing "--chars" gives the usage
// failure. For example, "font-info a.ttf b.ttf" fails at b.ttf.
int run_font_info(int argc, char** argv)
{
    const char* chars = nullptr;
    const char* font_name = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--chars") == 0 && i + 1 < argc)
            chars = argv[++i];
        else if (!font_name && argv[i][0] != '-')
            font_name = argv[i];
        else
            return check::fail("usage: font-info FONT [--chars TEXT]");
    }
    if (!font_name)
        return check::fail("usage: font-info FONT [--chars TEXT]");

    file in;
    if (!in.open(string(font_name), file_read, file_share_read))
        return check::fail("cannot open %s", font_name);
    strong_ref<font_face> face = make_ref<font_face>();
    if (!face || !face->load(in))
        return check::fail("cannot read the font %s", font_name);

    // Every figure is in the font's own units, as the reader reports it.
    std::printf("units per em: %d\nascender: %d\ndescender: %d\nline gap: %d\nglyph count: %d\n",
                face->units_per_em(), face->ascent(), face->descent(), face->line_gap(), face->glyph_count());
    if (chars) {
        int32_t length = int32_t(std::strlen(chars));
        // The loop steps through UTF-8 code points, not bytes. Each line shows the code point with
        // at least four hex digits, the character's own bytes, the glyph index, and the advance (0
        // when glyph gives no outline). For example, "é" prints as U+00E9 followed by its two
        // bytes.
        for (utf8_iterator it = utf8_iterator::begin(chars, length); !it.at_end(); it.advance()) {
            int32_t g = face->glyph_index(it.code_point);
            const glyph_outline* outline = face->glyph(g);
            std::printf("U+%04X %.*s glyph %d advance %d\n", unsigned(it.code_point), int(it.length), it.current, g,
                        outline ? outline->advance : 0);
        }
    }
    return 0;
}

// The same session shape as vfs, with a default stderr_log: the core is started, the sink is
// attached, and both are undone in reverse order.
int cmd_font_info(int argc, char** argv)
{
    core_init();
    stderr_log sink;
    log_callback callback;
    callback.bind_method<&stderr_log::receive>(&sink);
    logger::instance()->add_callback(callback);
    int result = run_font_info(argc, argv);
    logger::instance()->remove_callback(callback);
    core_shutdown();
    return result;
}

CHECK_COMMAND("font-info", "FONT [--chars TEXT]: units per em, ascender, descender, line gap, "
                           "glyph count, and each character's glyph index and advance",
              cmd_font_info);

}  // namespace check_font
