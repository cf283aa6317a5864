// JPEG marker segments and entropy decoding: frame, table, restart and scan headers,
// and the Huffman decoding of baseline and progressive (successive approximation)
// blocks. Segments arrive unstuffed and without their marker bytes.
#include "framework/graphics/jpeg_decoder.h"

#include "framework/core/logger.h"

#include <cstring>

namespace tessel {

// Maps the i-th coefficient in zigzag order to its row-major index in an 8 x 8 block. It is used
// for quantisation tables and progressive coefficients.
const uint8_t jpeg_zigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// Gives the same order as column-major indices, with row and column swapped. Baseline blocks and
// the dequant tables both use this layout, so block[z] and dq[z] always pair up.
const uint8_t jpeg_zigzag_transposed[64] = {
    0,  8,  1,  2,  9,  16, 24, 17, 10, 3,  4,  11, 18, 25, 32, 40, 33, 26, 19, 12, 5,  6,
    13, 20, 27, 34, 41, 48, 56, 49, 42, 35, 28, 21, 14, 7,  15, 22, 29, 36, 43, 50, 57, 58,
    51, 44, 37, 30, 23, 31, 38, 45, 52, 59, 60, 53, 46, 39, 47, 54, 61, 62, 55, 63,
};

namespace {

// Marker codes (the byte after 0xFF) that handle_marker acts on.
enum : int32_t {
    marker_sof0 = 0xC0,
    marker_sof2 = 0xC2,
    marker_dht = 0xC4,
    marker_rst0 = 0xD0,
    marker_rst7 = 0xD7,
    marker_dnl = 0xDC,
    marker_dqt = 0xDB,
    marker_sos = 0xDA,
    marker_dri = 0xDD,
};

// A segment's bytes read front to back; reads past the end give -1.
struct segment_cursor {
    const uint8_t* p;
    int32_t left;

    int32_t byte()
    {
        if (left <= 0)
            return -1;
        --left;
        return *p++;
    }
    // Reads big-endian, as JPEG header fields are. With one byte left it fails without consuming
    // that byte.
    int32_t u16()
    {
        if (left < 2)
            return -1;
        left -= 2;
        int32_t v = p[0] << 8 | p[1];
        p += 2;
        return v;
    }
    // A skip that is too long moves nothing and returns false.
    bool skip(int32_t n)
    {
        if (left < n)
            return false;
        left -= n;
        p += n;
        return true;
    }
};

// Rounds up for positive a and b: ceil_div(20, 8) is 3.
int32_t ceil_div(int32_t a, int32_t b) { return (a + b - 1) / b; }

// T.81 EXTEND: an s-bit value below 2^(s-1) stands for value - 2^s + 1.
int32_t extend(uint32_t v, int32_t s)
{
    // Example with s = 3: v = 2 gives 2 - 8 + 1 = -5, and v = 5 stays 5. Callers only pass s from
    // 1 to 15, so the shift is defined and the result is never zero.
    return v < (1u << (s - 1)) ? int32_t(v) - (1 << s) + 1 : int32_t(v);
}

// Fills the table of AC symbols decoded in one look-up, value included.
void build_fast_ac(jpeg_huffman& t)
{
    // A fast entry holds the code length in its high byte and the run/size symbol in its low byte.
    // When the code and its s magnitude bits together fit in fast_bits, the look-up index already
    // contains the magnitude: shifting out the len code bits and keeping the top s bits of what
    // remains yields it. The packed entry is value * 256 + run * 16 + total bits. Values outside
    // -128..127 would not fit the high byte and keep 0, which means no fast path. A stored entry
    // is never 0, since len + s is at least 2.
    constexpr int32_t bits = jpeg_huffman::fast_bits;
    for (int32_t i = 0; i < (1 << bits); ++i) {
        t.fast_ac[i] = 0;
        int32_t f = t.fast[i];
        if (!f)
            continue;
        int32_t len = f >> 8, rs = f & 255;
        int32_t run = rs >> 4, s = rs & 15;
        if (s == 0 || len + s > bits)
            continue;
        uint32_t magnitude = uint32_t(i << len & ((1 << bits) - 1)) >> (bits - s);
        int32_t value = extend(magnitude, s);
        if (value < -128 || value > 127)
            continue;
        t.fast_ac[i] = int16_t(value * 256 + (run << 4) + len + s);
    }
}

}  // namespace

jpeg_decoder::jpeg_decoder()
{
    // A zeroed table has defined false, so any block that uses a table no DHT segment has filled
    // is rejected.
    std::memset(huffman, 0, sizeof huffman);
}

bool jpeg_decoder::handle_marker(int32_t code, const uint8_t* data, int32_t n)
{
    // Returns false only when a segment handler fails; markers it does not know are accepted and
    // ignored.
    switch (code) {
    case marker_sof0:
        return read_frame(data, n, false);
    case marker_sof2:
        return read_frame(data, n, true);
    case marker_dht:
        return read_huffman_tables(data, n);
    case marker_dqt:
        return read_quant_tables(data, n);
    case marker_sos:
        return read_scan(data, n);
    case marker_dri:
        return read_restart_interval(data, n);
    case marker_dnl:
        return read_line_count(data, n);
    // Other frame types are logged and skipped. With no frame, has_frame stays false and the first
    // scan then fails with scan before frame.
    case 0xC1: case 0xC3: case 0xC5: case 0xC6: case 0xC7:
    case 0xC9: case 0xCA: case 0xCB: case 0xCD: case 0xCE: case 0xCF:
        log_printf_level(4, "unsupported sof marker: %02x", code);
        return true;
    default:
        // A restart segment carries the entropy data of the next interval and is decoded only
        // while a scan is active; otherwise it is dropped.
        if (code >= marker_rst0 && code <= marker_rst7)
            return scan_active ? decode_interval(data, n) : true;
        return true;  // SOI, EOI, APPn, COM, DAC, ...
    }
}

bool jpeg_decoder::read_frame(const uint8_t* data, int32_t n, bool is_progressive)
{
    segment_cursor c{data, n};
    // This is cleared first, so any frame header, accepted or not, ends the current scan.
    scan_active = false;
    // A file holds one frame. A second header would size (and fill) every plane anew,
    // so a small file of repeated headers could keep the largest picture busy.
    if (has_frame)
        return fail("second frame header");
    // The first two bytes are the segment length.
    if (!c.skip(2))
        return fail("short frame header");
    int32_t p = c.byte();
    int32_t y = c.u16();
    int32_t x = c.u16();
    int32_t nf = c.byte();
    if (nf < 0)
        return fail("short frame header");
    // Samples are shifted right by precision - 8; other precisions make no sense.
    if (p < 8 || p > 16)
        return fail("unsupported sample precision");
    if (nf < 1 || nf > 4)
        return fail("bad component count");
    int32_t hmax = 1, vmax = 1;
    for (int32_t i = 0; i < nf; ++i) {
        int32_t id = c.byte();
        int32_t hv = c.byte();
        int32_t tq = c.byte();
        // These reads are all single bytes, and once the segment runs short every later byte() is
        // -1, so checking tq catches a short component list.
        if (tq < 0)
            return fail("short frame header");
        int32_t h = hv >> 4, v = hv & 15;
        if (h < 1 || h > 4 || v < 1 || v > 4) {
            log_printf_level(5, "unsupported component sampling: %d x %d", h, v);
            return fail("unsupported component sampling");
        }
        if (tq > 3)
            return fail("bad quantisation table number");
        jpeg_component& comp = components[i];
        comp.id = uint8_t(id);
        comp.h = uint8_t(h);
        comp.v = uint8_t(v);
        comp.tq = uint8_t(tq);
        hmax = h > hmax ? h : hmax;
        vmax = v > vmax ? v : vmax;
    }
    // max_pixels is the decoder's own limit, and the product is taken in 64 bits.
    if (int64_t(x) * y > max_pixels)
        return fail("image too large");
    // Slots past nf lose any plane and coefficients they still held.
    for (int32_t i = nf; i < 4; ++i) {
        components[i].plane.resize(0, 0, 0);
        components[i].coefficients.destroy();
    }
    // The frame fields are written only after the header has passed its checks. has_frame is set
    // only if the planes could also be sized.
    progressive = is_progressive;
    precision = p;
    width = x;
    height = y;
    component_count = nf;
    max_h = hmax;
    max_v = vmax;
    if (!size_frame())
        return false;
    has_frame = true;
    return true;
}

// Sizes the planes (and coefficient blocks) of every component for the frame's size;
// samples already decoded stay where they are.
bool jpeg_decoder::size_frame()
{
    // Example with width 20 and max_h 2: there are 3 blocks, so 2 MCUs across. A component with h
    // 2 gets 4 blocks across but a grid of 3; one with h 1 gets 2 and 2. The blocks_* counts
    // include MCU padding and size the planes, while grid_* counts only the blocks that cover the
    // image, which are the units of a one-component scan.
    mcus_across = ceil_div(ceil_div(width, 8), max_h);
    mcus_down = ceil_div(ceil_div(height, 8), max_v);
    // A negative data_bytes skips this check. Otherwise the frame may claim at most eight blocks
    // per byte of data, so a small file cannot make the decoder allocate planes for a huge
    // declared size.
    if (data_bytes >= 0) {
        int64_t blocks = 0;
        for (int32_t i = 0; i < component_count; ++i) {
            const jpeg_component& comp = components[i];
            const int64_t across = ceil_div(ceil_div(width * comp.h, max_h), 8);
            blocks += across * ceil_div(ceil_div(height * comp.v, max_v), 8);
        }
        if (blocks > 8 * data_bytes)
            return fail("image larger than its data");
    }
    for (int32_t i = 0; i < component_count; ++i) {
        jpeg_component& comp = components[i];
        comp.blocks_across = mcus_across * comp.h;
        comp.blocks_down = mcus_down * comp.v;
        comp.grid_across = ceil_div(ceil_div(width * comp.h, max_h), 8);
        comp.grid_down = ceil_div(ceil_div(height * comp.v, max_v), 8);
        int64_t samples = int64_t(comp.blocks_across) * comp.blocks_down * 64;
        if (!image_size_ok(int64_t(comp.blocks_across) * 8, int64_t(comp.blocks_down) * 8) ||
            !comp.plane.resize(comp.blocks_across * 8, comp.blocks_down * 8, 0))
            return fail("image too large");
        // Progressive scans refine coefficients over several passes, so all of them are kept as
        // int16, 64 per block. Baseline blocks go straight to samples and need none.
        if (progressive) {
            if (samples > INT32_MAX)
                return fail("image too large");
            comp.coefficients.resize_fill(int32_t(samples), 0);
        } else {
            comp.coefficients.destroy();
        }
    }
    return true;
}

bool jpeg_decoder::read_huffman_tables(const uint8_t* data, int32_t n)
{
    segment_cursor c{data, n};
    if (!c.skip(2))
        return fail("short huffman table");
    // One segment may hold several tables back to back.
    while (c.left > 0) {
        int32_t tc_th = c.byte();
        int32_t tc = tc_th >> 4, th = tc_th & 15;
        // tc 0 is a DC table and 1 an AC table; th picks one of four slots.
        if (tc > 1 || th > 3)
            return fail("bad huffman table number");
        uint8_t counts[17] = {};
        int32_t total = 0;
        for (int32_t len = 1; len <= 16; ++len) {
            int32_t k = c.byte();
            if (k < 0)
                return fail("short huffman table");
            counts[len] = uint8_t(k);
            total += k;
        }
        if (total > 256)
            return fail("too many huffman codes");
        if (c.left < total)
            return fail("short huffman table");
        jpeg_huffman& t = huffman[tc][th];
        // Clearing the slot first means a redefined table keeps no fast entries or max codes from
        // its earlier contents.
        std::memset(&t, 0, sizeof t);
        std::memcpy(t.symbols, c.p, size_t(total));
        c.skip(total);
        // Canonical codes: each length continues from the last code of the one before,
        // shifted left; codes must fit their length.
        int32_t code = 0, index = 0;
        for (int32_t len = 1; len <= 16; ++len) {
            // Example: 0 codes of length 1 and 3 of length 2 give codes 00, 01 and 10. code is
            // then 3, shifted to 6, so length 3 starts at 110. symbol_offset turns a code of a
            // given length into its symbol index, and max_code -1 makes an empty length match
            // nothing.
            t.symbol_offset[len] = index - code;
            t.max_code[len] = counts[len] ? code + counts[len] - 1 : -1;
            if (code + counts[len] > (1 << len))
                return fail("bad huffman code lengths");
            for (int32_t i = 0; i < counts[len]; ++i, ++code, ++index) {
                // Every fast index whose top len bits equal the code gets the entry, 2^(fast_bits
                // - len) indices in all. The entry is nonzero because len is at least 1, so 0
                // marks codes longer than fast_bits.
                if (len <= jpeg_huffman::fast_bits) {
                    int32_t shift = jpeg_huffman::fast_bits - len;
                    uint16_t entry = uint16_t(len << 8 | t.symbols[index]);
                    for (int32_t f = code << shift; f < (code + 1) << shift; ++f)
                        t.fast[f] = entry;
                }
            }
            code <<= 1;
        }
        t.defined = total > 0;
        // Only AC tables get the combined symbol-and-value table.
        if (tc == 1)
            build_fast_ac(t);
    }
    return true;
}

bool jpeg_decoder::read_quant_tables(const uint8_t* data, int32_t n)
{
    segment_cursor c{data, n};
    if (!c.skip(2))
        return fail("short quantisation table");
    while (c.left > 0) {
        int32_t pq_tq = c.byte();
        // A nonzero pq means 16-bit entries.
        int32_t pq = pq_tq >> 4, tq = pq_tq & 15;
        if (tq > 3)
            return fail("bad quantisation table number");
        for (int32_t i = 0; i < 64; ++i) {
            int32_t v = pq ? c.u16() : c.byte();
            if (v < 0)
                break;  // values missing at the end keep their old value
            // Entries arrive in zigzag order and are stored row-major.
            quant[tq][jpeg_zigzag[i]] = uint16_t(v);
        }
        // Each step is scaled by the row and column factors of jpeg_prescale and stored
        // transposed, matching the layout baseline blocks are built in.
        for (int32_t i = 0; i < 64; ++i)
            dequant[tq][(i & 7) * 8 + (i >> 3)] = float(quant[tq][i]) * jpeg_prescale[i >> 3] * jpeg_prescale[i & 7];
        quant_defined[tq] = true;
    }
    return true;
}

bool jpeg_decoder::read_restart_interval(const uint8_t* data, int32_t n)
{
    segment_cursor c{data, n};
    // The length is skipped unchecked; a segment shorter than the length field then fails at the
    // u16 read.
    c.skip(2);
    int32_t ri = c.u16();
    if (ri < 0)
        return fail("short restart interval");
    // Zero means no restart markers, and decode_interval then treats the whole scan as one
    // interval.
    restart_interval = ri;
    return true;
}

bool jpeg_decoder::read_line_count(const uint8_t* data, int32_t n)
{
    segment_cursor c{data, n};
    c.skip(2);
    int32_t lines = c.u16();
    // Zero lines and a short segment (-1) are both rejected.
    if (lines <= 0)
        return fail("bad line count");
    // Before any frame there is nothing to resize, so the count is ignored.
    if (!has_frame)
        return true;
    if (line_count_seen)
        return fail("second line count");
    line_count_seen = true;
    if (int64_t(width) * lines > max_pixels)
        return fail("image too large");
    // The line count ends the scan it follows; later intervals would address the old grid.
    scan_active = false;
    // size_frame resizes the planes for the new height and keeps the rows already decoded.
    height = lines;
    return size_frame();
}

bool jpeg_decoder::read_scan(const uint8_t* data, int32_t n)
{
    segment_cursor c{data, n};
    scan_active = false;
    if (!has_frame)
        return fail("scan before frame");
    if (!c.skip(2))
        return fail("short scan header");
    int32_t ns = c.byte();
    if (ns < 1 || ns > 4)
        return fail("bad scan component count");
    for (int32_t i = 0; i < ns; ++i) {
        int32_t id = c.byte();
        int32_t tables = c.byte();
        if (tables < 0)
            return fail("short scan header");
        // If two frame components share an id, the later one is taken.
        int32_t found = -1;
        for (int32_t k = 0; k < component_count; ++k)
            if (components[k].id == id)
                found = k;
        if (found < 0)
            return fail("scan names no frame component");
        if ((tables >> 4) > 3 || (tables & 15) > 3)
            return fail("bad huffman table number");
        // The predictor starts at 0 and is reset again at each interval.
        scan[i] = {found, tables >> 4, tables & 15, 0};
    }
    ss = c.byte();
    se = c.byte();
    // ss, se and a are single bytes, so a short header shows up here as a == -1.
    int32_t a = c.byte();
    if (a < 0)
        return fail("short scan header");
    ah = a >> 4;
    al = a & 15;
    // A baseline scan must cover the whole band 0-63 in one pass.
    if (progressive) {
        if (ss > 63 || se > 63 || ss > se)
            return fail("bad spectral selection");
    } else if (ss != 0 || se != 63 || ah != 0 || al != 0) {
        return fail("bad spectral selection");
    }
    scan_count = ns;
    // A scan of one component covers that component's own block grid, one block per
    // unit; several components go MCU by MCU.
    if (ns == 1) {
        const jpeg_component& comp = components[scan[0].component];
        // Example: a component with a 3 x 2 grid gives 6 units.
        scan_units = comp.grid_across * comp.grid_down;
    } else {
        scan_units = mcus_across * mcus_down;
    }
    scan_position = 0;
    eob_run = 0;
    scan_active = true;
    // The bytes after the header form the scan's first interval; later intervals arrive as restart
    // segments.
    return decode_interval(c.p, c.left);
}

int32_t jpeg_decoder::decode_symbol(const jpeg_huffman& t)
{
    jpeg_bit_reader& r = reader;
    // Bits sit left-aligned in the 64-bit buffer, so its top 16 bits are the next code bits.
    if (r.count < 16)
        r.refill();
    uint32_t peek = uint32_t(r.bits >> 48);
    uint32_t f = t.fast[peek >> (16 - jpeg_huffman::fast_bits)];
    if (f) {
        int32_t len = int32_t(f >> 8);
        r.bits <<= len;
        r.count -= len;
        return int32_t(f & 255);
    }
    // Longer codes are tried by length. A prefix of length len is a code when it does not exceed
    // max_code[len]. -1 means the bits match no code in the table.
    for (int32_t len = jpeg_huffman::fast_bits + 1; len <= 16; ++len) {
        int32_t code = int32_t(peek >> (16 - len));
        if (code <= t.max_code[len]) {
            r.bits <<= len;
            r.count -= len;
            return t.symbols[(code + t.symbol_offset[len]) & 255];
        }
    }
    return -1;
}

bool jpeg_decoder::decode_interval(const uint8_t* data, int32_t n)
{
    // Each interval restarts the bit reader, the DC predictors and the end-of-band run.
    reader.start(data, n);
    for (int32_t i = 0; i < scan_count; ++i)
        scan[i].predictor = 0;
    eob_run = 0;
    // scan_position carries over between calls, so each interval resumes where the last one
    // stopped.
    int32_t count = restart_interval > 0 ? restart_interval : scan_units;
    // Only a first AC pass over one component skips a run wholesale. Refinement passes still read
    // correction bits for blocks inside a run.
    bool band_first_pass = progressive && scan_count == 1 && ss > 0 && ah == 0;
    for (int32_t i = 0; i < count && scan_position < scan_units; ++i) {
        if (band_first_pass && eob_run > 0) {
            // Blocks inside an end-of-band run take nothing from the data.
            int32_t skip = count - i < scan_units - scan_position ? count - i : scan_units - scan_position;
            skip = skip < eob_run ? skip : eob_run;
            eob_run -= skip;
            scan_position += skip;
            i += skip - 1;
            continue;
        }
        // Data that ran out leaves the rest of the interval as it is: zero bits would
        // only repeat the last block, at the cost of a pass over the whole image.
        if (reader.exhausted())
            return true;
        if (!decode_unit(scan_position))
            return false;
        ++scan_position;
    }
    return true;
}

bool jpeg_decoder::decode_unit(int32_t unit)
{
    if (scan_count == 1) {
        jpeg_scan_component& sc = scan[0];
        const jpeg_component& comp = components[sc.component];
        // Single-component units run row-major over the grid, so padding blocks outside the image
        // are never coded in such scans.
        int32_t bx = unit % comp.grid_across;
        int32_t by = unit / comp.grid_across;
        return progressive ? decode_progressive_block(sc, bx, by) : decode_baseline_block(sc, bx, by);
    }
    int32_t mx = unit % mcus_across;
    int32_t my = unit / mcus_across;
    for (int32_t i = 0; i < scan_count; ++i) {
        jpeg_scan_component& sc = scan[i];
        const jpeg_component& comp = components[sc.component];
        // An MCU holds the h x v blocks of each component in raster order. With h = v = 2, MCU (1,
        // 0) covers blocks (2,0), (3,0), (2,1) and (3,1).
        for (int32_t j = 0; j < comp.h * comp.v; ++j) {
            int32_t bx = mx * comp.h + j % comp.h;
            int32_t by = my * comp.v + j / comp.h;
            bool ok = progressive ? decode_progressive_block(sc, bx, by) : decode_baseline_block(sc, bx, by);
            if (!ok)
                return false;
        }
    }
    return true;
}

bool jpeg_decoder::decode_baseline_block(jpeg_scan_component& sc, int32_t bx, int32_t by)
{
    const jpeg_huffman& dc = huffman[0][sc.dc_table];
    const jpeg_huffman& ac = huffman[1][sc.ac_table];
    if (!dc.defined || !ac.defined)
        return fail("missing huffman table");
    jpeg_component& comp = components[sc.component];
    const float* dq = dequant[comp.tq];
    alignas(16) float block[64];
    std::memset(block, 0, sizeof block);

    int32_t s = decode_symbol(dc);
    if (s < 0 || s > 15)
        return fail("bad huffman code");
    int32_t diff = s ? extend(reader.take(s), s) : 0;
    // Adding as unsigned wraps instead of overflowing a signed int on large accumulated
    // differences.
    sc.predictor = int32_t(uint32_t(sc.predictor) + uint32_t(diff));
    block[0] = float(sc.predictor) * dq[0];
    int32_t last = 0;
    jpeg_bit_reader& r = reader;
    for (int32_t k = 1; k < 64;) {
        // A symbol and its magnitude take at most 31 bits.
        if (r.count < 32)
            r.refill();
        // The entry unpacks as the value in the high byte (f >> 8 keeps its sign), the run in bits
        // 4-7 and the bits consumed in bits 0-3.
        int32_t f = ac.fast_ac[r.bits >> (64 - jpeg_huffman::fast_bits)];
        if (f) {
            k += f >> 4 & 15;
            r.bits <<= f & 15;
            r.count -= f & 15;
            if (k > 63)
                return fail("coefficient index past 63");
            int32_t z = jpeg_zigzag_transposed[k];
            block[z] = float(f >> 8) * dq[z];
            last = k;
            ++k;
            continue;
        }
        int32_t rs = decode_symbol(ac);
        if (rs < 0)
            return fail("bad huffman code");
        int32_t run = rs >> 4;
        s = rs & 15;
        // Size 0 with run 15 skips 16 zero coefficients; any other run ends the block early.
        if (s == 0) {
            if (run != 15)
                break;
            k += 16;
            continue;
        }
        k += run;
        if (k > 63)
            return fail("coefficient index past 63");
        int32_t z = jpeg_zigzag_transposed[k];
        block[z] = float(extend(reader.take(s), s)) * dq[z];
        last = k;
        ++k;
    }
    uint8_t* out = comp.plane.row(by * 8) + bx * 8;
    if (!quant_defined[comp.tq]) {
        // Without a quantisation table the block has no samples to show.
        for (int32_t y = 0; y < 8; ++y)
            std::memset(out + int64_t(y) * comp.plane.stride, 0, 8);
        return true;
    }
    // For 8-bit data the shift is 0 and 128 is added to the DC term. 12-bit data adds 2048 and
    // shifts the results down by 4 to fit the byte plane.
    int32_t shift = precision - 8;
    block[0] += float(1 << (precision - 1));
    // last 0 means no AC coefficient was placed, so the block is one flat value and the IDCT is
    // skipped.
    if (last == 0)
        jpeg_fill_block(block[0], out, comp.plane.stride, shift);
    else
        idct_8x8(block, out, comp.plane.stride, shift);
    return true;
}

bool jpeg_decoder::decode_progressive_block(jpeg_scan_component& sc, int32_t bx, int32_t by)
{
    jpeg_component& comp = components[sc.component];
    // Coefficient blocks are laid out by blocks_across, the padded width, not by the grid.
    int16_t* coef = comp.coefficients.data + (int64_t(by) * comp.blocks_across + bx) * 64;
    jpeg_bit_reader& r = reader;

    if (ss == 0) {
        if (ah == 0) {
            const jpeg_huffman& dc = huffman[0][sc.dc_table];
            if (!dc.defined)
                return fail("missing huffman table");
            int32_t s = decode_symbol(dc);
            if (s < 0 || s > 15)
                return fail("bad huffman code");
            int32_t diff = s ? extend(r.take(s), s) : 0;
            sc.predictor = int32_t(uint32_t(sc.predictor) + uint32_t(diff));
            // The DC value is stored pre-scaled by 2^al, and the product is formed in 64 bits
            // before narrowing to int16.
            coef[0] = int16_t(int64_t(sc.predictor) * (int64_t(1) << al));
        } else if (r.take(1)) {
            coef[0] = int16_t(coef[0] | (1 << al));
        }
        return true;
    }

    const jpeg_huffman& ac = huffman[1][sc.ac_table];
    if (!ac.defined)
        return fail("missing huffman table");
    if (ah == 0) {
        // First pass of a band.
        if (eob_run > 0) {
            --eob_run;
            return true;
        }
        for (int32_t k = ss; k <= se;) {
            int32_t rs = decode_symbol(ac);
            if (rs < 0)
                return fail("bad huffman code");
            int32_t run = rs >> 4, s = rs & 15;
            if (s == 0) {
                if (run < 15) {
                    // Run r encodes 2^r plus r extra bits empty blocks, this one included, so the
                    // counter keeps only the later ones. r 2 with bits 01 gives 3 + 1 = 4 further
                    // empty blocks.
                    eob_run = (1 << run) - 1;
                    if (run)
                        eob_run += int32_t(r.take(run));
                    break;
                }
                k += 16;
                continue;
            }
            k += run;
            if (k > 63)
                return fail("coefficient index past 63");
            // First-pass values are scaled by 2^al, leaving the lower bits to refinement passes.
            coef[jpeg_zigzag[k]] = int16_t(extend(r.take(s), s) * (1 << al));
            ++k;
        }
        return true;
    }

    // Refinement of a band: every nonzero coefficient gets a correction bit, new
    // coefficients of magnitude 1 << al land on zero ones.
    int32_t p1 = 1 << al, m1 = -(1 << al);
    // A set correction bit moves the magnitude 2^al further from zero, unless that bit is already
    // set.
    auto refine = [&](int16_t& v) {
        if (r.take(1) && (v & p1) == 0)
            v = int16_t(v + (v >= 0 ? p1 : m1));
    };
    int32_t k = ss;
    if (eob_run == 0) {
        for (; k <= se;) {
            int32_t rs = decode_symbol(ac);
            if (rs < 0)
                return fail("bad huffman code");
            int32_t run = rs >> 4, s = rs & 15;
            int32_t value = 0;
            if (s != 0) {
                // A new coefficient has magnitude 1 << al, and one bit gives its sign.
                value = r.take(1) ? p1 : m1;
            } else if (run != 15) {
                // Unlike the first pass, this count includes the current block. Its remaining band
                // is refined below before the count drops.
                eob_run = 1 << run;
                if (run)
                    eob_run += int32_t(r.take(run));
                break;
            }
            // Skip `run` zero coefficients, correcting the nonzero ones on the way,
            // then place the new value on the next zero one.
            while (k <= se) {
                int16_t& v = coef[jpeg_zigzag[k]];
                ++k;
                if (v != 0) {
                    refine(v);
                } else if (run == 0) {
                    if (value)
                        v = int16_t(value);
                    break;
                } else {
                    --run;
                }
            }
        }
    }
    // Blocks inside a run, and the rest of the block that started one, still take a correction bit
    // for each nonzero coefficient.
    if (eob_run > 0) {
        for (; k <= se; ++k) {
            int16_t& v = coef[jpeg_zigzag[k]];
            if (v != 0)
                refine(v);
        }
        --eob_run;
    }
    return true;
}

}  // namespace tessel
