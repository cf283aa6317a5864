// Commands of the image readers: image-decode and image-halve (PNG, GIF, BMP, JPEG). The reader is picked by
// the file's first bytes, so a misnamed file still decodes.
#include "framework/core/core_init.h"
#include "framework/core/logger.h"
#include "framework/core/string_builder.h"
#include "framework/graphics/bmp_read.h"
#include "framework/graphics/gif_read.h"
#include "framework/graphics/image.h"
#include "framework/graphics/jpeg_read.h"
#include "framework/graphics/png_read.h"
#include "framework/io/file.h"
#include "tests/check/check.h"
#include "tests/check/stderr_log.h"
#include "tests/check/pam_write.h"

#include <cstdio>
#include <cstring>

namespace check_image {

using namespace tessel;

// Reader messages go to stderr, one line each.
using check::stderr_log;

// Reads up to 8 bytes to pick a reader, then seeks back to 0 so the chosen reader sees the whole
// file. magic is zero-filled and each test checks done first, so a 3-byte file can still match BM
// or FF D8 but never PNG or GIF. A file matching no signature, or one that cannot be opened, read
// or rewound, gives false.
bool decode_file(const char* name, image& out)
{
    file in;
    if (!in.open(string(name), file_read, file_share_read))
        return false;
    uint8_t magic[8] = {};
    int32_t done = 0;
    if (!in.read(magic, 8, done) || !in.seek(0, stream::from_start))
        return false;
    if (done >= 8 && std::memcmp(magic, "\x89PNG\r\n\x1a\n", 8) == 0)
        return png_read::read(in, out);
    if (done >= 4 && std::memcmp(magic, "GIF8", 4) == 0)
        return gif_read(in, out);
    if (done >= 2 && magic[0] == 'B' && magic[1] == 'M')
        return bmp_read(in, out);
    if (done >= 2 && magic[0] == 0xFF && magic[1] == 0xD8)
        return jpeg_read(in, out);
    return false;
}

// argv[0] is the command name, so usage names image-decode or image-halve.
int run_image(int argc, char** argv, bool halve)
{
    if (argc != 3)
        return check::fail("usage: %s IN OUT.pam", argv[0]);
    image img;
    if (!decode_file(argv[1], img))
        return check::fail("cannot decode %s", argv[1]);
    // The reduction runs on the decoded image in place before it is written.
    if (halve)
        img.downsample_half(true);
    if (!check::write_pam(argv[2], img, true))
        return check::fail("cannot write %s", argv[2]);
    return 0;
}

// The core and drawing systems are started before decoding and stopped in reverse order. The
// stderr callback is added before the run and removed before shutdown, so reader messages printed
// during decoding appear on stderr.
int with_core(int argc, char** argv, bool halve)
{
    core_init();
    draw_init();
    stderr_log sink;
    log_callback callback;
    callback.bind_method<&stderr_log::receive>(&sink);
    logger::instance()->add_callback(callback);
    int result = run_image(argc, argv, halve);
    logger::instance()->remove_callback(callback);
    draw_shutdown();
    core_shutdown();
    return result;
}

int cmd_image_decode(int argc, char** argv) { return with_core(argc, argv, false); }
int cmd_image_halve(int argc, char** argv) { return with_core(argc, argv, true); }

CHECK_COMMAND("image-decode", "IN OUT.pam: decodes a PNG, GIF, BMP or JPEG file into a PAM file (RGB_ALPHA, 8 bits)",
              cmd_image_decode);
CHECK_COMMAND("image-halve", "IN OUT.pam: decodes IN and writes its half-size reduction in linear light",
              cmd_image_halve);

}  // namespace check_image
