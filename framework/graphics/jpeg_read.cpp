// Splits a JPEG stream into marker segments and hands each to the decoder.
//
// A byte 0xFF starts a marker: 0xFF 0x00 is a stuffed data byte 0xFF, any other pair
// is a marker code. Every byte up to the next marker belongs to the current marker's
// segment, header bytes and entropy-coded data alike, so segment lengths are never
// trusted to skip anything. A segment is handled when the next marker arrives; EOI
// ends the file, and a file that simply ends loses its last segment.
#include "framework/graphics/jpeg_read.h"

#include "framework/core/logger.h"
#include "framework/core/stream.h"
#include "framework/graphics/colour_tables.h"
#include "framework/graphics/jpeg_decoder.h"

#include <cstring>

namespace tessel {

namespace {

constexpr int32_t jpeg_read_piece = 4096;
constexpr int32_t marker_eoi = 0xD9;
// Zero bytes kept behind a segment for the bit reader's 8-byte loads.
constexpr int32_t segment_padding = 16;

}  // namespace

bool jpeg_read(stream& source, image& out) { return jpeg_read(source, out, image_max_pixels); }

bool jpeg_read(stream& source, image& out, int64_t max_pixels)
{
    uint8_t soi[2];
    if (!stream::read_exact(source, soi, 2) || soi[0] != 0xFF || soi[1] != 0xD8)
        return false;
    build_colour_tables();

    jpeg_decoder decoder;
    jpeg_decoder* d = &decoder;
    d->max_pixels = max_pixels < image_max_pixels ? max_pixels : image_max_pixels;
    // What is left of a stream of known size bounds the frame (the SOI is read).
    const int64_t total = source.size();
    const int64_t at = source.tell();
    if (total >= 0 && at >= 0)
        d->data_bytes = total - at + 2;
    array<uint8_t> segment;
    int32_t marker = -1;  // the marker whose segment is being collected
    bool after_ff = false;
    bool failed = false;
    bool ended = false;
    bool read_error = false;

    auto handle = [&](int32_t next) {
        if (marker >= 0) {
            int32_t n = segment.count;
            segment.grow(n + segment_padding);
            std::memset(segment.data + n, 0, segment_padding);
            if (!failed && !d->handle_marker(marker, segment.data, n))
                failed = true;
        }
        segment.clear();
        marker = next;
        if (next == marker_eoi)
            ended = true;
    };

    uint8_t buffer[jpeg_read_piece];
    while (!ended) {
        int32_t got = 0;
        if (!source.read(buffer, jpeg_read_piece, got)) {
            read_error = true;
            break;
        }
        if (got <= 0)
            break;
        int32_t i = 0;
        while (i < got && !ended) {
            if (after_ff) {
                after_ff = false;
                uint8_t code = buffer[i++];
                if (code == 0)
                    segment.push(0xFF);
                else
                    handle(code);
                continue;
            }
            const uint8_t* ff = static_cast<const uint8_t*>(std::memchr(buffer + i, 0xFF, size_t(got - i)));
            int32_t run = ff ? int32_t(ff - (buffer + i)) : got - i;
            segment.append(buffer + i, run);
            i += run;
            if (ff) {
                after_ff = true;
                ++i;
            }
        }
    }

    bool ok = false;
    if (read_error) {
        d->fail("stream read failed");
    } else if (!failed) {
        ok = d->finish(out);
    }
    if (!ok && d->error)
        log_printf_level(5, "jpeg: %s", d->error);
    return ok;
}

}  // namespace tessel
