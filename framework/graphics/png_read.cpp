// The PNG reader. Chunks are read front to back with every CRC checked; the IDAT data
// is collected and then inflated row by row, so the inflater never produces more than
// the header's sizes imply: a small file cannot expand into a huge allocation.
#include "framework/graphics/png_read.h"

#include "framework/core/crc32.h"
#include "framework/core/memory_stream.h"
#include "framework/core/profile_zone.h"
#include "framework/graphics/image.h"
#include "framework/io/container_format.h"
#include "framework/io/inflate.h"

#include <cstring>

namespace tessel {

namespace {

// The eight bytes every PNG stream must open with, compared whole against the first eight bytes
// read.
constexpr uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// A chunk whose length field exceeds 2^31 - 1 is refused before any of its data is read.
constexpr uint32_t max_chunk_length = 0x7FFFFFFF;
// Chunk bytes kept for the chunks whose contents are used (IHDR, PLTE, tRNS).
constexpr int32_t kept_chunk_bytes = 1024;
// Compressed data beyond this cannot belong to an image of the largest allowed size.
constexpr int64_t max_idat_bytes = 0x7FFF0000;
// The most that DEFLATE can expand its input (1032 to 1, with room for the headers).
constexpr int64_t max_deflate_ratio = 1040;

// Colour type codes as they appear in byte 9 of IHDR; any other value fails header_valid.
enum : int32_t {
    colour_grey = 0,
    colour_rgb = 2,
    colour_palette = 3,
    colour_grey_alpha = 4,
    colour_rgba = 6,
};

// Packs four characters big-endian, the same value be32 gives for a chunk's type field, so names
// compare as integers.
constexpr uint32_t type_code(const char* t)
{
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
           uint32_t(uint8_t(t[3]));
}

// Chunk names compared with the case bits of all four letters cleared.
constexpr uint32_t case_bits = 0x20202020;
constexpr uint32_t chunk_ihdr = type_code("IHDR");
constexpr uint32_t chunk_plte = type_code("PLTE");
constexpr uint32_t chunk_idat = type_code("IDAT");
constexpr uint32_t chunk_iend = type_code("IEND");
constexpr uint32_t chunk_trns = type_code("tRNS") & ~case_bits;

// Fields in IHDR byte order: width at 0, height at 4, then the five single bytes at 8 to 12.
struct png_header {
    uint32_t width;
    uint32_t height;
    uint8_t depth;
    uint8_t colour_type;
    uint8_t compression;
    uint8_t filter;
    uint8_t interlace;
};

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// Samples per pixel; grey and palette images both have one, a palette index counting as one
// sample.
int32_t channel_count(int32_t colour_type)
{
    switch (colour_type) {
    case colour_rgb: return 3;
    case colour_grey_alpha: return 2;
    case colour_rgba: return 4;
    default: return 1;
    }
}

bool header_valid(const png_header& h)
{
    // Keeping both sizes below 0x7FFFFFFF lets later code cast them to int32_t without change of
    // sign.
    if (h.width >= 0x7FFFFFFF || h.height >= 0x7FFFFFFF || !image_size_ok(h.width, h.height))
        return false;
    if (h.compression != 0 || h.filter != 0 || h.interlace > 1)
        return false;
    // Only the bit depths PNG allows for each colour type pass; palette images cannot be 16-bit.
    switch (h.colour_type) {
    case colour_grey: return h.depth == 1 || h.depth == 2 || h.depth == 4 || h.depth == 8 || h.depth == 16;
    case colour_rgb:
    case colour_grey_alpha:
    case colour_rgba: return h.depth == 8 || h.depth == 16;
    case colour_palette: return h.depth == 1 || h.depth == 2 || h.depth == 4 || h.depth == 8;
    default: return false;
    }
}

// What the row converters need besides the pixels.
struct convert_context {
    // 256 ARGB entries, opaque from PLTE unless tRNS replaced their alpha.
    const uint32_t* palette;
    int32_t palette_count;
    // The transparent sample from tRNS in sample units; for grey all three hold the same value.
    uint16_t key[3];
    int32_t grey_scale;  // multiplier widening a grey sample below 8 bits to a byte
};

using convert_fn = void (*)(const convert_context& c, uint32_t* out, const uint8_t* in, int32_t n, int32_t step);

// Copies g into the red, green and blue bytes, e.g. 0x80 gives 0xFF808080; g must not exceed 255.
uint32_t opaque_grey(uint32_t g) { return 0xFF000000u | g * 0x010101u; }

// Grey samples of up to 8 bits, one byte per pixel (unpacked before).
template <bool keyed>
void convert_grey8(const convert_context& c, uint32_t* out, const uint8_t* in, int32_t n, int32_t step)
{
    for (int32_t i = 0; i < n; ++i, out += step) {
        // A 4-bit sample 0xA times grey_scale 0x11 gives 0xAA; the key is tested on the unscaled
        // sample, the units tRNS uses.
        uint32_t p = opaque_grey(uint32_t(in[i]) * uint32_t(c.grey_scale));
        if (keyed && in[i] == c.key[0])
            p &= 0x00FFFFFFu;
        *out = p;
    }
}

template <bool keyed>
void convert_grey16(const convert_context& c, uint32_t* out, const uint8_t* in, int32_t n, int32_t step)
{
    for (int32_t i = 0; i < n; ++i, in += 2, out += step) {
        // Only the high byte of each big-endian sample is kept, but the key is matched against the
        // full 16-bit value.
        uint32_t p = opaque_grey(in[0]);
        if (keyed && be16(in) == c.key[0])
            p &= 0x00FFFFFFu;
        *out = p;
    }
}

template <bool keyed>
void convert_rgb8(const convert_context& c, uint32_t* out, const uint8_t* in, int32_t n, int32_t step)
{
    for (int32_t i = 0; i < n; ++i, in += 3, out += step) {
        uint32_t p = 0xFF000000u | uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
        if (keyed && in[0] == c.key[0] && in[1] == c.key[1] && in[2] == c.key[2])
            p &= 0x00FFFFFFu;
        *out = p;
    }
}

template <bool keyed>
void convert_rgb16(const convert_context& c, uint32_t* out, const uint8_t* in, int32_t n, int32_t step)
{
    for (int32_t i = 0; i < n; ++i, in += 6, out += step) {
        // The high bytes of the three 16-bit samples sit at offsets 0, 2 and 4.
        uint32_t p = 0xFF000000u | uint32_t(in[0]) << 16 | uint32_t(in[2]) << 8 | in[4];
        if (keyed && be16(in) == c.key[0] && be16(in + 2) == c.key[1] && be16(in + 4) == c.key[2])
            p &= 0x00FFFFFFu;
        *out = p;
    }
}

void convert_palette(const convert_context& c, uint32_t* out, const uint8_t* in, int32_t n, int32_t step)
{
    // An index at or past palette_count gives 0, fully transparent black.
    for (int32_t i = 0; i < n; ++i, out += step)
        *out = in[i] < c.palette_count ? c.palette[in[i]] : 0u;
}

void convert_grey_alpha8(const convert_context&, uint32_t* out, const uint8_t* in, int32_t n, int32_t step)
{
    for (int32_t i = 0; i < n; ++i, in += 2, out += step)
        *out = uint32_t(in[1]) << 24 | uint32_t(in[0]) * 0x010101u;
}

void convert_grey_alpha16(const convert_context&, uint32_t* out, const uint8_t* in, int32_t n, int32_t step)
{
    // Alpha is the high byte of the second 16-bit sample, at offset 2.
    for (int32_t i = 0; i < n; ++i, in += 4, out += step)
        *out = uint32_t(in[2]) << 24 | uint32_t(in[0]) * 0x010101u;
}

void convert_rgba8(const convert_context&, uint32_t* out, const uint8_t* in, int32_t n, int32_t step)
{
    for (int32_t i = 0; i < n; ++i, in += 4, out += step)
        *out = uint32_t(in[3]) << 24 | uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
}

void convert_rgba16(const convert_context&, uint32_t* out, const uint8_t* in, int32_t n, int32_t step)
{
    for (int32_t i = 0; i < n; ++i, in += 8, out += step)
        *out = uint32_t(in[6]) << 24 | uint32_t(in[0]) << 16 | uint32_t(in[2]) << 8 | in[4];
}

// The keyed choice only matters for grey and RGB; other colour types ignore tRNS keys here.
convert_fn pick_converter(const png_header& h, bool keyed)
{
    bool wide = h.depth == 16;
    switch (h.colour_type) {
    case colour_grey:
        if (wide)
            return keyed ? convert_grey16<true> : convert_grey16<false>;
        return keyed ? convert_grey8<true> : convert_grey8<false>;
    case colour_rgb:
        if (wide)
            return keyed ? convert_rgb16<true> : convert_rgb16<false>;
        return keyed ? convert_rgb8<true> : convert_rgb8<false>;
    case colour_palette: return convert_palette;
    case colour_grey_alpha: return wide ? convert_grey_alpha16 : convert_grey_alpha8;
    default: return wide ? convert_rgba16 : convert_rgba8;
    }
}

// The Paeth predictor written without branches (p - a = b - c, p - b = a - c), so the
// choice compiles to conditional moves; ties go to a, then b.
inline int32_t paeth(int32_t a, int32_t b, int32_t c)
{
    // For a = 10, b = 20, c = 15: pa = 5, pb = 5, pc = |5 - 5| = 0, so c is smallest and 15 is
    // returned, as with p = a + b - c.
    int32_t pa = b - c;
    int32_t pb = a - c;
    int32_t pc = pa + pb;
    pa = pa < 0 ? -pa : pa;
    pb = pb < 0 ? -pb : pb;
    pc = pc < 0 ? -pc : pc;
    int32_t bc = pb <= pc ? b : c;
    return pa <= pb && pa <= pc ? a : bc;
}

// Paeth over whole pixels of a fixed size, the channels of a pixel side by side.
template <int32_t bpp>
void unpaeth_pixels(uint8_t* row, const uint8_t* prior, int32_t n)
{
    int32_t left[bpp];
    int32_t upper_left[bpp];
    for (int32_t k = 0; k < bpp; ++k) {
        // The first pixel has no left or upper-left neighbour, and Paeth of (0, up, 0) is up, so
        // only prior is added.
        left[k] = row[k] = uint8_t(row[k] + prior[k]);
        upper_left[k] = prior[k];
    }
    // Assumes n is a whole number of pixels; a trailing partial pixel would stay unfiltered.
    for (int32_t i = bpp; i + bpp <= n; i += bpp) {
        for (int32_t k = 0; k < bpp; ++k) {
            int32_t up = prior[i + k];
            int32_t v = uint8_t(row[i + k] + paeth(left[k], up, upper_left[k]));
            row[i + k] = uint8_t(v);
            left[k] = v;
            upper_left[k] = up;
        }
    }
}

// Undoes one row's filter in place; `prior` is the unfiltered previous row (zeros for
// the first row of a pass).
bool unfilter(int32_t type, uint8_t* row, const uint8_t* prior, int32_t n, int32_t bpp)
{
    // Types 0 to 4 are None, Sub, Up, Average and Paeth; any other filter byte fails the decode.
    switch (type) {
    case 0: return true;
    case 1:
        for (int32_t i = bpp; i < n; ++i)
            row[i] = uint8_t(row[i] + row[i - bpp]);
        return true;
    case 2:
        for (int32_t i = 0; i < n; ++i)
            row[i] = uint8_t(row[i] + prior[i]);
        return true;
    case 3: {
        // Bytes without a left neighbour take 0 for it, so Average adds only half of prior; first
        // stays within n when the row is shorter than a pixel.
        int32_t first = bpp < n ? bpp : n;
        for (int32_t i = 0; i < first; ++i)
            row[i] = uint8_t(row[i] + (prior[i] >> 1));
        for (int32_t i = bpp; i < n; ++i)
            row[i] = uint8_t(row[i] + ((uint32_t(row[i - bpp]) + prior[i]) >> 1));
        return true;
    }
    case 4: {
        // Rows always hold whole pixels of 3, 4, 6 or 8 bytes at these sizes.
        if (n >= bpp) {
            switch (bpp) {
            case 3: unpaeth_pixels<3>(row, prior, n); return true;
            case 4: unpaeth_pixels<4>(row, prior, n); return true;
            case 6: unpaeth_pixels<6>(row, prior, n); return true;
            case 8: unpaeth_pixels<8>(row, prior, n); return true;
            default: break;
            }
        }
        // The generic path serves one- and two-byte pixels, including every depth below 8 where
        // bpp is 1.
        int32_t first = bpp < n ? bpp : n;
        for (int32_t i = 0; i < first; ++i)
            row[i] = uint8_t(row[i] + prior[i]);
        for (int32_t i = bpp; i < n; ++i)
            row[i] = uint8_t(row[i] + paeth(row[i - bpp], prior[i], prior[i - bpp]));
        return true;
    }
    default: return false;
    }
}

// Reads exactly n inflated bytes.
bool inflate_exact(inflate& decoder, uint8_t* out, int32_t n)
{
    while (n > 0) {
        int32_t done = 0;
        // A read that makes no progress counts as failure, so truncated data ends the loop instead
        // of spinning.
        if (!decoder.read(out, n, done) || done <= 0)
            return false;
        out += done;
        n -= done;
    }
    return true;
}

// The Adam7 passes: origin x, origin y, step x, step y.
constexpr int32_t adam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                 {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// Bytes of the filtered rows of all passes.
int64_t inflated_size(const png_header& h)
{
    int64_t bits_per_pixel = int64_t(h.depth) * channel_count(h.colour_type);
    int64_t width = h.width;
    int64_t height = h.height;
    // One filter byte per row: 100 x 10 RGBA8 gives 10 * (1 + 400) = 4010 bytes.
    if (!h.interlace)
        return height * (1 + (width * bits_per_pixel + 7) / 8);
    int64_t total = 0;
    for (const auto& pass : adam7) {
        // A pass whose origin lies outside the image has no rows and no filter bytes, as
        // process_scanlines also skips it.
        if (pass[0] >= width || pass[1] >= height)
            continue;
        // Width 5 in pass 1 (origin 4, step 8) gives (5 - 4 + 7) / 8 = 1 pixel.
        int64_t pixels = (width - pass[0] + pass[2] - 1) / pass[2];
        int64_t rows = (height - pass[1] + pass[3] - 1) / pass[3];
        total += rows * (1 + (pixels * bits_per_pixel + 7) / 8);
    }
    return total;
}

bool process_scanlines(const png_header& h, const convert_context& context, convert_fn convert, inflate& decoder,
                       image& destination)
{
    profile_zone zone(2, "png_read::process_scanlines");
    // A non-interlaced image is handled as a single pass with origin 0 and step 1.
    static constexpr int32_t single[1][4] = {{0, 0, 1, 1}};
    const int32_t(*passes)[4] = h.interlace ? adam7 : single;
    int32_t pass_count = h.interlace ? 7 : 1;
    int32_t width = int32_t(h.width);
    int32_t height = int32_t(h.height);
    int32_t channels = channel_count(h.colour_type);
    int32_t bits_per_pixel = h.depth * channels;
    // Filters work on bytes: bpp is bytes per whole pixel, rounded up to 1 below 8 bits, e.g. 8
    // for 16-bit RGBA.
    int32_t bpp = bits_per_pixel < 8 ? 1 : bits_per_pixel / 8;
    // A full row plus its filter byte; the image cap keeps this well inside 32 bits.
    int64_t max_row_bytes = (int64_t(width) * bits_per_pixel + 7) / 8;
    array<uint8_t> buffers;
    // One buffer holds the current row with its filter byte, the prior row, and for sub-byte
    // depths a byte per pixel.
    buffers.resize(int32_t(max_row_bytes * 2 + 2 + (h.depth < 8 ? width : 0)));
    uint8_t* row = buffers.data;                       // filter byte, then the row
    uint8_t* prior = buffers.data + max_row_bytes + 1;
    uint8_t* unpacked = prior + max_row_bytes + 1;     // one byte per pixel for depths below 8
    for (int32_t pass = 0; pass < pass_count; ++pass) {
        int32_t x0 = passes[pass][0], y0 = passes[pass][1], dx = passes[pass][2], dy = passes[pass][3];
        if (x0 >= width || y0 >= height)
            continue;
        int32_t pixels = (width - x0 + dx - 1) / dx;
        int32_t rows = (height - y0 + dy - 1) / dy;
        int32_t row_bytes = int32_t((int64_t(pixels) * bits_per_pixel + 7) / 8);
        // Each pass's first row is filtered against zeros, so prior is cleared for every pass.
        std::memset(prior, 0, size_t(row_bytes));
        for (int32_t r = 0; r < rows; ++r) {
            if (!inflate_exact(decoder, row, row_bytes + 1))
                return false;
            uint8_t* data = row + 1;
            if (!unfilter(row[0], data, prior, row_bytes, bpp))
                return false;
            const uint8_t* samples = data;
            if (h.depth < 8) {
                int32_t depth = h.depth;
                uint32_t mask = (1u << depth) - 1;
                for (int32_t k = 0; k < pixels; ++k) {
                    // At depth 2, pixel 5 starts at bit 10: byte 1 shifted right by 8 - 2 - 2 = 4
                    // and masked with 3.
                    int32_t bit = k * depth;
                    unpacked[k] = uint8_t((data[bit >> 3] >> (8 - depth - (bit & 7))) & mask);
                }
                samples = unpacked;
            }
            // Writing with step dx scatters a pass's pixels into their interlaced columns of row
            // y0 + r * dy.
            convert(context, destination.row(y0 + r * dy) + x0, samples, pixels, dx);
            // The unfiltered bytes become the prior row for the next row of the same pass.
            std::memcpy(prior, data, size_t(row_bytes));
        }
    }
    return true;
}

// Reads a chunk's data, continuing the CRC over it. IDAT data is appended to `idat`;
// the first kept_chunk_bytes of other chunks land in `kept`, the rest is only checked.
bool read_chunk_data(stream& source, uint32_t length, uint32_t& crc, array<uint8_t>* idat, uint8_t* kept)
{
    uint8_t buffer[stream::copy_chunk];
    uint32_t offset = 0;
    while (offset < length) {
        // Reads in pieces no larger than the local buffer, so a chunk's declared length is never
        // allocated in one step.
        int32_t n = int32_t(length - offset < sizeof(buffer) ? length - offset : sizeof(buffer));
        uint8_t* target = buffer;
        if (idat) {
            // The buffer grows only with data that really arrived.
            int32_t at = idat->count;
            idat->resize(at + n);
            target = idat->data + at;
        }
        if (!stream::read_exact(source, target, n))
            return false;
        crc = crc32_update(target, size_t(n), crc);
        // Only the first kept_chunk_bytes are copied; longer chunks are CRC-checked but their tail
        // is dropped, which still covers a full 768-byte PLTE.
        if (!idat && kept && offset < uint32_t(kept_chunk_bytes)) {
            uint32_t keep = uint32_t(kept_chunk_bytes) - offset;
            std::memcpy(kept + offset, buffer, size_t(keep < uint32_t(n) ? keep : uint32_t(n)));
        }
        offset += uint32_t(n);
    }
    return true;
}

bool read_internal(stream& source, image& destination)
{
    profile_zone zone(2, "png_read::read_internal");
    // Cleared first so that any failure before the image is allocated leaves it 0 x 0.
    destination.resize(0, 0, 0u);
    uint8_t signature[8];
    if (!stream::read_exact(source, signature, 8) || std::memcmp(signature, png_signature, 8) != 0)
        return false;

    png_header header = {};
    uint32_t palette[256] = {};
    int32_t palette_count = 0;
    uint16_t key[3] = {0, 0, 0};
    bool keyed = false;
    bool first_chunk = true;
    bool palette_seen = false;
    bool in_idat = false;
    bool idat_ended = false;
    array<uint8_t> idat;
    uint8_t kept[kept_chunk_bytes];

    for (;;) {
        uint8_t head[8];
        if (!stream::read_exact(source, head, 8))
            return false;
        uint32_t length = be32(head);
        uint32_t type = be32(head + 4);
        if (length > max_chunk_length)
            return false;
        // The CRC covers the type and data, not the length.
        uint32_t crc = crc32_update(head + 4, 4, 0);
        bool is_idat = (type & ~case_bits) == chunk_idat;
        // The running IDAT total is capped before its data is read or stored.
        if (is_idat && int64_t(idat.count) + length > max_idat_bytes)
            return false;
        if (!read_chunk_data(source, length, crc, is_idat ? &idat : nullptr, kept))
            return false;
        uint8_t crc_bytes[4];
        if (!stream::read_exact(source, crc_bytes, 4) || be32(crc_bytes) != crc)
            return false;
        if (type & 0x2000)  // the reserved bit (third letter in lower case)
            return false;
        uint32_t name = type & ~case_bits;
        if (first_chunk) {
            // IHDR must come first and hold at least the 13 bytes decoded below.
            if (name != chunk_ihdr || length < 13)
                return false;
            header = {be32(kept), be32(kept + 4), kept[8], kept[9], kept[10], kept[11], kept[12]};
            if (!header_valid(header))
                return false;
            first_chunk = false;
            continue;
        }
        if (name == chunk_idat) {
            // IDAT chunks must be consecutive, and a palette image needs its PLTE before the first
            // of them.
            if (idat_ended || (header.colour_type == colour_palette && !palette_seen))
                return false;
            in_idat = true;
            continue;
        }
        // Any chunk other than IDAT after an IDAT run closes it, so a later IDAT fails.
        if (in_idat) {
            in_idat = false;
            idat_ended = true;
        }
        if (name == chunk_iend)
            break;
        if (name == chunk_ihdr)
            return false;
        if (name == chunk_plte) {
            // One PLTE at most, before the image data, for colour types that can use it, of whole
            // entries and at most 256 of them.
            if (palette_seen || idat_ended || header.colour_type == colour_grey ||
                header.colour_type == colour_grey_alpha || length % 3 != 0 || length > 768)
                return false;
            palette_seen = true;
            palette_count = int32_t(length / 3);
            for (int32_t i = 0; i < palette_count; ++i)
                palette[i] = 0xFF000000u | uint32_t(kept[3 * i]) << 16 | uint32_t(kept[3 * i + 1]) << 8 | kept[3 * i + 2];
            continue;
        }
        if (name == chunk_trns) {
            switch (header.colour_type) {
            case colour_grey:
                if (length < 2)
                    return false;
                // The grey key is copied into all three slots so the context carries one layout
                // for every colour type.
                key[0] = key[1] = key[2] = be16(kept);
                keyed = true;
                break;
            case colour_rgb:
                if (length < 6)
                    return false;
                key[0] = be16(kept);
                key[1] = be16(kept + 2);
                key[2] = be16(kept + 4);
                keyed = true;
                break;
            case colour_palette:
                // Each tRNS byte replaces the alpha of the palette entry at the same index;
                // entries past length stay opaque.
                if (length > uint32_t(palette_count))
                    return false;
                for (uint32_t i = 0; i < length; ++i)
                    palette[i] = (palette[i] & 0x00FFFFFFu) | uint32_t(kept[i]) << 24;
                break;
            default: return false;
            }
            continue;
        }
        // Unknown ancillary chunks (first letter lower case) are skipped, their data already
        // consumed and CRC-checked.
        if (!(type & 0x20000000))  // an unknown critical chunk
            return false;
    }
    if (first_chunk)
        return false;

    // The inflater reads the collected IDAT bytes through compressed, which must outlive it.
    memory_stream compressed(idat.data, idat.count);
    inflate decoder(&compressed, nullptr);
    decoder.set_format(format_zlib);
    // A zero-sized image succeeds with destination left 0 x 0 and no data inflated.
    if (header.width == 0 || header.height == 0)
        return true;
    // DEFLATE expands by at most about 1032 to 1: a header asking for more rows than the
    // compressed data could ever hold fails before the image is allocated.
    if (inflated_size(header) > int64_t(idat.count) * max_deflate_ratio + 1024)
        return false;
    // Allocated only after the expansion check, so the pixel buffer never exceeds what the data
    // could fill.
    if (!destination.resize(int32_t(header.width), int32_t(header.height), 0u))
        return false;
    convert_context context = {palette, palette_count, {key[0], key[1], key[2]}, 1};
    // Multipliers that stretch the top sample value to 255: 1 * 255, 3 * 0x55 and 15 * 0x11 all
    // give 0xFF.
    if (header.colour_type == colour_grey && header.depth < 8)
        context.grey_scale = header.depth == 1 ? 255 : header.depth == 2 ? 0x55 : 0x11;
    return process_scanlines(header, context, pick_converter(header, keyed), decoder, destination);
}

}  // namespace

bool png_read::read(stream& source, image& destination)
{
    // read_internal can fail after allocating the image, during scanline decoding, so the image is
    // cleared again on failure.
    if (read_internal(source, destination))
        return true;
    destination.resize(0, 0, 0u);
    return false;
}

}  // namespace tessel
