// Drawing commands: svg-render draws an SVG document scaled to a size, text-render one
// line of text; both through the canvas, as a window draws, into a PAM file.
#include "framework/core/core_init.h"
#include "framework/core/logger.h"
#include "framework/core/string.h"
#include "framework/graphics/canvas.h"
#include "framework/graphics/font_face.h"
#include "framework/graphics/glyph_run_options.h"
#include "framework/graphics/image.h"
#include "framework/graphics/svg_document.h"
#include "framework/io/file.h"
#include "tests/check/check.h"
#include "tests/check/stderr_log.h"
#include "tests/check/pam_write.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace check_render {

using namespace tessel;

// The fill colour every output image starts from, used by both commands before anything is drawn.
constexpr uint32_t white = 0xFFFFFFFFu;
// The upper bound on each image side, shared by parse_side and the text command's measured-size
// check, so no output is wider or taller than 16384 pixels.
constexpr int32_t largest_side = 16384;

// Reader messages go to stderr, one line each.
using check::stderr_log;

// The drawing layer with reader messages on stderr, for the life of a command.
struct drawing_session {
    // The callback is bound to this sink by address, so the sink lives as long as the session that
    // registers it.
    stderr_log sink;
    log_callback callback;
    // Starts the drawing layer before registering the callback, so reader messages from the very
    // first draw already reach stderr.
    drawing_session()
    {
        draw_init();
        callback.bind_method<&stderr_log::receive>(&sink);
        logger::instance()->add_callback(callback);
    }
    // Undoes the constructor in reverse order: the logger stops calling into the sink before the
    // drawing layer shuts down and before the members are destroyed.
    ~drawing_session()
    {
        logger::instance()->remove_callback(callback);
        draw_shutdown();
    }
};

// Accepts only a whole decimal number in 1..largest_side with nothing after it; for example "640"
// gives 640, while "0", "20000", "64px" and "" fail, and out is left unchanged on failure.
bool parse_side(const char* text, int32_t& out)
{
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    // The check end == text rejects text with no digits at all.
    if (end == text || *end != 0 || v < 1 || v > largest_side)
        return false;
    out = int32_t(v);
    return true;
}

int run_svg_render(int argc, char** argv)
{
    const char* usage = "usage: svg-render IN.svg WIDTH HEIGHT OUT.pam";
    int32_t width = 0, height = 0;
    // The argument count is tested first, so argv[2] and argv[3] are only read when they exist;
    // image_size_ok then limits the pair together.
    if (argc != 5 || !parse_side(argv[2], width) || !parse_side(argv[3], height) || !image_size_ok(width, height))
        return check::fail(usage);
    file in;
    if (!in.open(string(argv[1]), file_read, file_share_read))
        return check::fail("cannot open %s", argv[1]);
    strong_ref<svg_document> document = make_ref<svg_document>();
    if (!document || !document->parse(in, string(argv[1])))
        return check::fail("cannot read the SVG document %s", argv[1]);
    // The view box is read as a minimum corner in [0],[1] and a maximum corner in [2],[3]; for
    // example {0, 0, 100, 50} gives 100 x 50.
    const double* box = document->view_box;
    double box_width = box[2] - box[0], box_height = box[3] - box[1];
    // The form !(x > 0) rejects NaN as well as zero and negative sizes, and isfinite rejects
    // infinities, so the view box matrix never scales by a degenerate box.
    if (document->view_box_empty() || !(box_width > 0) || !(box_height > 0) || !std::isfinite(box_width) ||
        !std::isfinite(box_height))
        return check::fail("the document %s has no size", argv[1]);

    image img;
    uint32_t background = white;
    // Fills every pixel with the background, so whatever the document leaves uncovered is written
    // as white.
    if (!img.resize(width, height, background))
        return check::fail("out of memory");
    // The canvas draws through a bottom-up view of img, as into a window target, while the PAM is
    // written from img itself.
    image view = bottom_up_view(img);
    canvas c(width, height, rasteriser_options{});
    c.set_target(&view);
    // Maps the view box onto width x height; each axis is scaled on its own, so the box is
    // stretched rather than letterboxed.
    matrix3 to_device = svg_view_box_matrix(*document, width, height);
    // The mask is attached only around draw_svg and detached before the image is written.
    c.attach_mask();
    c.draw_svg(*document, to_device);
    c.detach_mask();
    if (!check::write_pam(argv[4], img, false))
        return check::fail("cannot write %s", argv[4]);
    return 0;
}

int run_text_render(int argc, char** argv)
{
    const char* usage = "usage: text-render FONT SIZE TEXT OUT.pam [--subpixel rgb|bgr]";
    const char* positional[4] = {};
    int32_t count = 0;
    int subpixel = 0;  // 0 grayscale, 1 rgb, 2 bgr
    for (int i = 1; i < argc; ++i) {
        // An option value is consumed only when one follows: in "FONT 12 hi OUT.pam --subpixel",
        // the trailing "--subpixel" becomes a fifth positional argument, and the command fails
        // with the usage text.
        if (std::strcmp(argv[i], "--subpixel") == 0 && i + 1 < argc) {
            ++i;
            if (std::strcmp(argv[i], "rgb") == 0)
                subpixel = 1;
            else if (std::strcmp(argv[i], "bgr") == 0)
                subpixel = 2;
            else
                return check::fail(usage);
        } else if (count < 4) {
            positional[count++] = argv[i];
        } else {
            return check::fail(usage);
        }
    }
    if (count != 4)
        return check::fail(usage);
    char* end = nullptr;
    double size = std::strtod(positional[1], &end);
    // !(size > 0) also rejects NaN, and "12pt" fails because of the trailing characters.
    if (end == positional[1] || *end != 0 || !(size > 0) || size > 2048)
        return check::fail("the size must be a number of pixels per em above 0 and up to 2048");

    file in;
    if (!in.open(string(positional[0]), file_read, file_share_read))
        return check::fail("cannot open %s", positional[0]);
    strong_ref<font_face> face = make_ref<font_face>();
    // A face whose em_scale is zero is refused, because the line height below is multiplied by it
    // and would come out as zero.
    if (!face || !face->load(in) || face->em_scale() == 0)
        return check::fail("cannot read the font %s", positional[0]);

    text_ref text = text_ref::from_chars(positional[2], -1);
    glyph_run_options options;
    options.size_x = options.size_y = size;
    options.subpixel = subpixel != 0;
    text_extent extent;
    int32_t previous = 0;
    face->measure_text(extent, text, options, previous);
    // A margin takes the parts of glyphs that reach past their advance or the line box.
    int32_t margin = int32_t(std::ceil(size / 4)) + 1;
    // The line height in pixels, taken as an absolute value so the sign of the font's figure does
    // not matter.
    double line = std::fabs(double(face->line_height())) * face->em_scale() * size;
    // Worked example: at size 16 the margin is ceil(4) + 1 = 5, so a 100.3-pixel extent and an
    // 18.6-pixel line give an image of 111 x 29. The sums are done in double, so they cannot
    // overflow before the check.
    double width = std::ceil(extent.width) + 2.0 * margin, height = std::ceil(line) + 2.0 * margin;
    // The negated <= form rejects NaN sizes as well as sizes that are too large.
    if (!(width <= largest_side) || !(height <= largest_side))
        return check::fail("the text does not fit in %d pixels", int(largest_side));

    image img;
    uint32_t background = white;
    if (!img.resize(int32_t(width), int32_t(height), background))
        return check::fail("out of memory");
    image view = bottom_up_view(img);
    // The canvas takes its size from the resized image, so the two always agree.
    canvas c(img.width, img.height, rasteriser_options{});
    // BGR order is chosen only for "bgr"; whether sub-pixel rendering is used at all comes from
    // options.subpixel.
    c.set_subpixel_bgr(subpixel == 2);
    c.set_target(&view);
    // This is set only after measure_text, so it affects the drawing and not the measured extent.
    options.baseline_from_line_bottom = 1;
    text_style style;
    style.colour = 0xFF000000u;
    // The text is placed at (margin, margin), leaving room for glyph parts that reach past the
    // measured box.
    c.draw_text(*face, text, {double(margin), double(margin)}, options, style);
    if (!check::write_pam(positional[3], img, false))
        return check::fail("cannot write %s", positional[3]);
    return 0;
}

int cmd_svg_render(int argc, char** argv)
{
    // The session outlives the whole command, including early failure returns, so the logger
    // callback is removed on every path.
    drawing_session session;
    return run_svg_render(argc, argv);
}

int cmd_text_render(int argc, char** argv)
{
    drawing_session session;
    return run_text_render(argc, argv);
}

CHECK_COMMAND("svg-render",
              "IN.svg WIDTH HEIGHT OUT.pam: draws the document's view box stretched to WIDTH x HEIGHT on "
              "white into a PAM file (TUPLTYPE RGB, 8 bits)",
              cmd_svg_render);
CHECK_COMMAND("text-render",
              "FONT SIZE TEXT OUT.pam [--subpixel rgb|bgr]: draws one line of black text at SIZE pixels per em "
              "on white into a PAM file (TUPLTYPE RGB, 8 bits), in grayscale or with sub-pixel colour",
              cmd_text_render);

}  // namespace check_render
