// jpeg_decoder: the state of one JPEG decode, shared by the marker and entropy code
// (jpeg_decoder.cpp) and the transforms and colour output (jpeg_transform.cpp).
// jpeg_read.h is the public entry point.
#pragma once

#include "framework/core/array.h"
#include "framework/graphics/image.h"

namespace tessel {

// Natural (row-major) position of each zigzag index, and its transposed position
// (column-major), the order the transform takes.
extern const uint8_t jpeg_zigzag[64];
extern const uint8_t jpeg_zigzag_transposed[64];

struct jpeg_huffman {
    static constexpr int32_t fast_bits = 9;
    // Indexed by the next fast_bits bits: (code length << 8) | symbol for codes of up
    // to fast_bits bits, 0 where the code is longer.
    uint16_t fast[1 << fast_bits];
    // AC tables: when a code and its magnitude bits fit in fast_bits bits, the value
    // (a signed byte) << 8 | run << 4 | bits used; 0 otherwise.
    int16_t fast_ac[1 << fast_bits];
    // Per code length: the largest code of that length (-1 when none), and what to add
    // to a code of that length to get the index of its symbol.
    int32_t max_code[17];
    int32_t symbol_offset[17];
    uint8_t symbols[256];  // in code order
    bool defined;
};

// Reads the entropy-coded bytes of one segment most significant bit first. The bytes
// are already unstuffed; at least 8 readable zero bytes follow them. Past the end the
// reader yields zero bits and counts how far it went.
struct jpeg_bit_reader {
    const uint8_t* data = nullptr;
    int64_t length = 0;
    int64_t position = 0;  // next byte to load
    uint64_t bits = 0;     // held bits at the top
    int32_t count = 0;     // number of held bits

    void start(const uint8_t* bytes, int64_t n)
    {
        data = bytes;
        length = n;
        position = 0;
        bits = 0;
        count = 0;
    }

    void refill()
    {
        // Loads 8 bytes and keeps as many whole ones as fit; the bits below those are
        // the following bytes themselves, so loading them again later changes nothing.
        uint64_t v = 0;
        if (position <= length) {
            const uint8_t* p = data + position;
            v = uint64_t(p[0]) << 56 | uint64_t(p[1]) << 48 | uint64_t(p[2]) << 40 | uint64_t(p[3]) << 32 |
                uint64_t(p[4]) << 24 | uint64_t(p[5]) << 16 | uint64_t(p[6]) << 8 | uint64_t(p[7]);
        }
        bits |= v >> count;
        position += (63 - count) >> 3;
        count |= 56;
    }

    // n in 1..16.
    uint32_t take(int32_t n)
    {
        if (count < n)
            refill();
        uint32_t v = uint32_t(bits >> (64 - n));
        bits <<= n;
        count -= n;
        return v;
    }

    // True once more bits were used than the segment holds.
    bool exhausted() const { return position * 8 - count > length * 8; }
};

struct jpeg_component {
    uint8_t id = 0;
    uint8_t h = 1;
    uint8_t v = 1;
    uint8_t tq = 0;
    int32_t blocks_across = 0;  // padded block grid: h x MCUs across
    int32_t blocks_down = 0;
    int32_t grid_across = 0;    // the component's own block grid (scans of one component)
    int32_t grid_down = 0;
    array<int16_t> coefficients;  // progressive only: 64 per block, natural order
    byte_plane plane;
};

struct jpeg_scan_component {
    int32_t component = 0;  // index into the frame's components
    int32_t dc_table = 0;
    int32_t ac_table = 0;
    int32_t predictor = 0;
};

struct jpeg_decoder {
    uint16_t quant[4][64] = {};
    // Quantisation values times the transform's prescale, in transposed order.
    float dequant[4][64] = {};
    bool quant_defined[4] = {};
    jpeg_huffman huffman[2][4];  // [DC, AC][identifier]

    int64_t max_pixels = 0;
    // The bytes of the file when known (else negative). Every 8 x 8 block of every
    // component is coded with at least one bit, so a frame of more blocks than eight
    // per byte describes data the file does not hold: refused before its planes are
    // allocated.
    int64_t data_bytes = -1;
    bool has_frame = false;
    bool line_count_seen = false;
    bool progressive = false;
    int32_t width = 0;
    int32_t height = 0;
    int32_t precision = 8;
    int32_t component_count = 0;
    jpeg_component components[4];
    int32_t max_h = 1;
    int32_t max_v = 1;
    int32_t mcus_across = 0;
    int32_t mcus_down = 0;

    bool scan_active = false;
    int32_t scan_count = 0;  // components in the current scan
    jpeg_scan_component scan[4];
    int32_t ss = 0, se = 63, ah = 0, al = 0;
    int32_t scan_units = 0;     // MCUs, or blocks of a one-component scan
    int32_t scan_position = 0;  // next unit to decode
    int32_t eob_run = 0;
    int32_t restart_interval = 0;

    jpeg_bit_reader reader;
    const char* error = nullptr;  // the first failure

    jpeg_decoder();

    bool fail(const char* why)
    {
        if (!error)
            error = why;
        return false;
    }

    bool handle_marker(int32_t code, const uint8_t* data, int32_t n);
    bool read_frame(const uint8_t* data, int32_t n, bool is_progressive);
    bool read_huffman_tables(const uint8_t* data, int32_t n);
    bool read_quant_tables(const uint8_t* data, int32_t n);
    bool read_restart_interval(const uint8_t* data, int32_t n);
    bool read_line_count(const uint8_t* data, int32_t n);
    bool read_scan(const uint8_t* data, int32_t n);
    bool decode_interval(const uint8_t* data, int32_t n);
    bool size_frame();
    bool finish(image& out);

    // Entropy decoding of one block of a scan component.
    int32_t decode_symbol(const jpeg_huffman& table);
    bool decode_baseline_block(jpeg_scan_component& sc, int32_t bx, int32_t by);
    bool decode_progressive_block(jpeg_scan_component& sc, int32_t bx, int32_t by);
    bool decode_unit(int32_t unit);
};

// The inverse transform of one block of dequantised coefficients into 8 x 8 samples,
// `shift` = precision - 8. The coefficients are prescaled by the dequantisation
// tables, the level shift is already in the DC term, and they are in transposed
// order: entry v * 8 + u holds horizontal frequency v of vertical frequency u, so
// that both passes run down columns. `block` is overwritten.
void idct_8x8(float* block, uint8_t* out, int32_t stride, int32_t shift);

// A block of only a DC term (dequantised, level shift included): every sample alike.
void jpeg_fill_block(float dc, uint8_t* out, int32_t stride, int32_t shift);

// Prescale of coefficient (u, v) for idct_8x8: jpeg_prescale[u] * jpeg_prescale[v].
extern const float jpeg_prescale[8];

// Output row `row` of `plane` resampled to width x height, columns 0..count-1.
void jpeg_upsample_row(const byte_plane& plane, int32_t width, int32_t height, int32_t row, uint8_t* out,
                       int32_t count);

// One row of JFIF YCbCr samples as opaque pixels, the same as ycbcr_to_rgb gives.
void jpeg_ycbcr_row(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint32_t* out, int32_t count);

}  // namespace tessel
