/*
 * Decodes DEFLATE data, either bare or wrapped in zlib, gzip, or a CRC-checked raw or stored form,
 * into a linear window that keeps 32768 bytes of history ahead of the output area. advance is the
 * state machine. Each call may first slide the window, then runs the header, block and trailer
 * states until the output area fills or the stream ends, and finally folds the new bytes into the
 * running checksum. read, read_byte and process hand out bytes from read_index_ up to
 * write_index_, and they call advance only once everything produced so far has been handed out.
 * decode_block keeps the bit reader's cursor, buffer and count in locals and writes them back when
 * it stops.
 */
#include "framework/io/inflate.h"

#include "framework/core/crc32.h"
#include "framework/core/stream.h"

#include <cstring>

namespace tessel {
namespace {

// Room behind the output area: a match that starts just before its end (258 bytes)
// plus the overshoot of the 8-byte copies.
constexpr int32_t window_slack = 258 + 32;
// With history_size 32768 and output_area 98304 this comes to 32768 + 98304 + 290 = 131362 bytes.
constexpr int32_t window_capacity = inflate::history_size + inflate::output_area + window_slack;
// A step starts at the window's front again once this much of the area is used.
constexpr int32_t slide_at = inflate::history_size + inflate::output_area / 2;

// The order in which the 3-bit lengths of the code-length code arrive in a dynamic block header;
// read_dynamic_tables stores the i-th value at this index and leaves the ones not sent at zero.
constexpr uint8_t inflate_code_length_order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// The two identification bytes that must open a gzip member; method_deflate is the method value
// checked in both the zlib and the gzip header.
constexpr uint8_t gzip_id1 = 31;
constexpr uint8_t gzip_id2 = 139;
constexpr uint8_t method_deflate = 8;
// Flag bits of gzip header byte 3: header CRC, extra field, file name and comment; any of the
// three reserved top bits makes the header invalid.
constexpr uint8_t gzip_fhcrc = 0x2;
constexpr uint8_t gzip_fextra = 0x4;
constexpr uint8_t gzip_fname = 0x8;
constexpr uint8_t gzip_fcomment = 0x10;
constexpr uint8_t gzip_reserved_flags = 0xE0;
// Set in the zlib FLG byte when a 4-byte dictionary identifier follows the two header bytes.
constexpr uint8_t zlib_fdict = 0x20;

// Both targets are little-endian x86-64: a word load gives the next 8 input bytes in
// DEFLATE's bit order.
inline uint64_t load_word(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

inflate::inflate()
{
    // The entry arrays are sized once here and the tables only point into them, so every later
    // build, fixed or dynamic, reuses this storage.
    window_.resize(window_capacity);
    litlen_entries_.resize(huffman_table::litlen_capacity);
    distance_entries_.resize(huffman_table::distance_capacity);
    litlen_.entries = litlen_entries_.data;
    distance_.entries = distance_entries_.data;
    reset();
}

inflate::inflate(stream* source, stream* sink) : inflate()
{
    // With remember false, rewind rewinds the source instead of seeking to a saved position.
    set_source(source, false);
    sink_ = sink;
}

inflate::~inflate() = default;

void inflate::reset()
{
    start_position_ = -1;
    expected_checksum_ = 0;
    output_limit_ = INT64_MAX;
    // After reset the format is raw with no checksum function until set_format is called again.
    format_ = format_raw;
    checksum_fn_ = nullptr;
    state_ = state_start;
    fixed_tables_loaded_ = false;
    // Zeroing the history makes a distance that reaches before the first output byte read zeros;
    // both indices start just past it, so nothing is pending.
    std::memset(window_.data, 0, size_t(history_size));
    write_index_ = history_size;
    read_index_ = history_size;
}

void inflate::set_format(int32_t format)
{
    format_ = format;
    checksum_fn_ = container_checksum(format);
}

bool inflate::set_source(stream* source, bool remember)
{
    if (!bits_.set_stream(source))
        return false;
    // The stored input limit is passed on after every attach, here and in rewind.
    bits_.set_input_limit(input_limit_);
    source_ = source;
    start_position_ = remember && source ? source->tell() : -1;
    return true;
}

void inflate::set_input_limit(int64_t limit)
{
    input_limit_ = limit;
    bits_.set_input_limit(limit);
}

void inflate::detach()
{
    bits_.finish(true);
    source_ = nullptr;
}

bool inflate::fail()
{
    // Every failure in advance ends here; advance and read then refuse to continue until rewind or
    // reset sets another state.
    state_ = state_error;
    return false;
}

bool inflate::rewind()
{
    // Format, expected checksum, known size and input limit are kept; only the decoding state and
    // the history start over, and the fixed-table flag is cleared so the next fixed block rebuilds
    // its tables.
    state_ = state_start;
    fixed_tables_loaded_ = false;
    std::memset(window_.data, 0, size_t(history_size));
    write_index_ = history_size;
    read_index_ = history_size;
    if (!source_)
        return true;
    if (!bits_.set_stream(source_))
        return false;
    bits_.set_input_limit(input_limit_);
    // A saved position is sought to; without one the source itself is rewound.
    if (start_position_ >= 0)
        return source_->seek(start_position_, stream::from_start);
    return source_->rewind();
}

void inflate::slide_window()
{
    // Keeps the last 32768 bytes before write_index_ as history at the front. advance calls this
    // only after everything was handed out, so the pending range is empty and both indices can
    // restart at history_size.
    std::memmove(window_.data, window_.data + write_index_ - history_size, size_t(history_size));
    write_index_ = history_size;
    read_index_ = history_size;
}

void inflate::update_checksum(int32_t from)
{
    // total_out_ counts every byte output in the member; the checksum is updated only when the
    // format has a function.
    int32_t n = write_index_ - from;
    if (n <= 0)
        return;
    total_out_ += uint64_t(n);
    if (checksum_fn_)
        checksum_ = checksum_fn_(window_.data + from, size_t(n), checksum_);
}

// One step: decodes until the output area is used up, the stream is done, or an error.
// Called only when every produced byte has been handed out.
bool inflate::advance()
{
    if (state_ == state_error)
        return false;
    if (state_ == state_done)
        return true;
    // Sliding once write_index_ reaches slide_at (32768 + 49152 = 81920), rather than only at the
    // area's end, leaves every step more than 49152 bytes of room; below that point the step
    // simply continues after the bytes already there.
    if (write_index_ >= slide_at)
        slide_window();

    const int32_t out_end = history_size + output_area;
    // `from` marks the first byte not yet folded into the checksum.
    int32_t from = write_index_;
    while (write_index_ < out_end && state_ != state_done) {
        switch (state_) {
        case state_start:
            gzip_name_.clear();
            gzip_comment_.clear();
            gzip_time_ = 0;
            total_out_ = 0;
            // A new member starts from the format's initial checksum and a zero count; next_state_
            // tells where a finished stored run or block leads.
            checksum_ = container_checksum_start(format_);
            next_state_ = state_block_header;
            if (format_ == format_zlib) {
                state_ = state_zlib_header;
            } else if (format_ == format_gzip) {
                state_ = state_gzip_header;
            } else if (format_ == format_stored_crc32) {
                // The stored form is one run of known_size_ bytes with no block headers, followed
                // by the trailer check; a known size of 0 goes to the trailer at once.
                stored_remaining_ = known_size_;
                next_state_ = state_trailer;
                state_ = state_stored_bytes;
            } else {
                state_ = state_block_header;
            }
            break;
        case state_zlib_header:
            if (!read_zlib_header())
                return fail();
            state_ = state_block_header;
            break;
        case state_gzip_header:
            if (!read_gzip_header())
                return fail();
            state_ = state_block_header;
            break;
        case state_block_header:
            if (!read_block_header())
                return fail();
            break;
        case state_compressed_block:
            if (!decode_block(out_end))
                return fail();
            break;
        case state_stored_header:
            if (!read_stored_header())
                return fail();
            state_ = state_stored_bytes;
            break;
        case state_stored_bytes:
            if (!copy_stored(out_end))
                return fail();
            if (stored_remaining_ == 0)
                state_ = next_state_;
            break;
        case state_trailer:
            // The checksum must cover every byte before the trailer compares it, so the bytes so
            // far are folded in first and `from` moves past them; the call after the loop then
            // adds nothing twice.
            update_checksum(from);
            from = write_index_;
            if (!read_trailer())
                return fail();
            state_ = state_done;
            break;
        default:
            return fail();
        }
    }
    // Folds in what this step produced before the caller hands it out.
    update_checksum(from);
    return true;
}

bool inflate::read_zlib_header()
{
    uint32_t cmf = 0;
    uint32_t flg = 0;
    if (!bits_.read_bits(cmf, 8) || !bits_.read_bits(flg, 8))
        return false;
    // The low nibble of CMF must be 8, the window field at most 7, and CMF * 256 + FLG a multiple
    // of 31; for example 0x78 0x9C gives 30720 + 156 = 30876 = 31 * 996.
    if ((cmf & 0xF) != method_deflate || (cmf >> 4) > 7 || (cmf * 256 + flg) % 31 != 0)
        return false;
    // No preset dictionary is ever used: its identifier is skipped.
    uint32_t dictionary_id = 0;
    if ((flg & zlib_fdict) && !bits_.read_bits_wide(dictionary_id, 32))
        return false;
    return true;
}

bool inflate::read_header_byte(uint8_t& byte, uint32_t& header_crc)
{
    if (!bits_.read_byte(byte))
        return false;
    // Every gzip header byte passes through here, so the FHCRC check covers all of them.
    header_crc = crc32_update(&byte, 1, header_crc);
    return true;
}

bool inflate::read_gzip_text(string& out, uint32_t& header_crc)
{
    // Collects bytes up to the terminating zero, which is not kept; input that ends first fails
    // the header.
    array<char> text;
    for (;;) {
        uint8_t b = 0;
        if (!read_header_byte(b, header_crc))
            return false;
        if (b == 0)
            break;
        text.push(char(b));
    }
    out = string::from_chars(text.data, text.count);
    return true;
}

bool inflate::read_gzip_header()
{
    uint32_t crc = 0;
    uint8_t h[10];
    for (uint8_t& b : h) {
        if (!read_header_byte(b, crc))
            return false;
    }
    // Bytes 0 to 2 are the identification and method, byte 3 the flags, bytes 4 to 7 the
    // little-endian modification time; bytes 8 and 9 enter the CRC but are not used.
    uint8_t flags = h[3];
    if (h[0] != gzip_id1 || h[1] != gzip_id2 || h[2] != method_deflate || (flags & gzip_reserved_flags))
        return false;
    gzip_time_ = uint32_t(h[4]) | uint32_t(h[5]) << 8 | uint32_t(h[6]) << 16 | uint32_t(h[7]) << 24;
    if (flags & gzip_fextra) {
        uint8_t x[2];
        if (!read_header_byte(x[0], crc) || !read_header_byte(x[1], crc))
            return false;
        // The extra field's length is little-endian; its bytes are skipped, but they still count
        // in the header CRC.
        uint32_t xlen = uint32_t(x[0]) | uint32_t(x[1]) << 8;
        for (uint32_t i = 0; i < xlen; ++i) {
            uint8_t b;
            if (!read_header_byte(b, crc))
                return false;
        }
    }
    if ((flags & gzip_fname) && !read_gzip_text(gzip_name_, crc))
        return false;
    if ((flags & gzip_fcomment) && !read_gzip_text(gzip_comment_, crc))
        return false;
    if (flags & gzip_fhcrc) {
        uint32_t stored = 0;
        // The stored value is the low 16 bits of the CRC-32 over every header byte before it, and
        // is not itself added.
        if (!bits_.read_bits(stored, 16) || stored != (crc & 0xFFFF))
            return false;
    }
    return true;
}

bool inflate::read_block_header()
{
    uint32_t header = 0;
    if (!bits_.read_bits(header, 3))
        return false;
    // Bit 0 marks the final block, whose end leads to the trailer; bits 1 and 2 give the type, and
    // type 3 is rejected.
    next_state_ = (header & 1) ? state_trailer : state_block_header;
    switch (header >> 1) {
    case 0:
        // A stored block's length fields start at the next byte boundary.
        bits_.align_input();
        state_ = state_stored_header;
        return true;
    case 1:
        if (!load_fixed_tables())
            return false;
        state_ = state_compressed_block;
        return true;
    case 2:
        // The dynamic tables overwrite the storage the fixed ones were built in, so the flag is
        // cleared and the next fixed block rebuilds them.
        fixed_tables_loaded_ = false;
        if (!read_dynamic_tables())
            return false;
        state_ = state_compressed_block;
        return true;
    default:
        return false;
    }
}

bool inflate::load_fixed_tables()
{
    if (fixed_tables_loaded_)
        return true;
    // Fixed code: literal/length symbols 0-143 take 8 bits, 144-255 take 9, 256-279 take 7 and
    // 280-287 take 8; all 32 distance symbols take 5 and follow the 288 others in the same array.
    uint8_t lengths[288 + 32];
    std::memset(lengths, 8, 144);
    std::memset(lengths + 144, 9, 112);
    std::memset(lengths + 256, 7, 24);
    std::memset(lengths + 280, 8, 8);
    std::memset(lengths + 288, 5, 32);
    if (!litlen_.build(alphabet_litlen, lengths, 288) || !distance_.build(alphabet_distance, lengths + 288, 32))
        return false;
    fixed_tables_loaded_ = true;
    return true;
}

bool inflate::read_dynamic_tables()
{
    uint32_t hlit = 0;
    uint32_t hdist = 0;
    uint32_t hclen = 0;
    // These give 257-288 literal/length codes, 1-32 distance codes and 4-19 code-length codes; for
    // example hlit 29 and hdist 29 mean 286 + 30 = 316 lengths, within the 320 of `lengths`.
    if (!bits_.read_bits(hlit, 5) || !bits_.read_bits(hdist, 5) || !bits_.read_bits(hclen, 4))
        return false;
    uint8_t code_lengths[19] = {};
    for (uint32_t i = 0; i < hclen + 4; ++i) {
        uint32_t v = 0;
        if (!bits_.read_bits(v, 3))
            return false;
        code_lengths[inflate_code_length_order[i]] = uint8_t(v);
    }
    // The code-length table lives in the distance table's storage until the distance
    // lengths are known.
    if (!distance_.build(alphabet_code_length, code_lengths, 19))
        return false;
    uint8_t lengths[320] = {};
    int32_t nlit = int32_t(hlit) + 257;
    int32_t ndist = int32_t(hdist) + 1;
    // Literal/length and distance lengths are read as one sequence, so a repeat may run from the
    // last literal/length code into the distances.
    if (!read_code_lengths(lengths, nlit + ndist))
        return false;
    return litlen_.build(alphabet_litlen, lengths, nlit) && distance_.build(alphabet_distance, lengths + nlit, ndist);
}

bool inflate::read_code_lengths(uint8_t* lengths, int32_t n)
{
    // Only the main table of the code-length table is consulted; an exceptional entry, or a code
    // longer than the bits present, fails.
    const uint32_t mask = (1u << distance_.main_bits) - 1;
    int32_t i = 0;
    uint8_t previous = 0;
    while (i < n) {
        bits_.ensure(huffman_table::code_length_main_bits);  // a shortfall shows below
        uint32_t entry = distance_.entries[bits_.bit_buffer & mask];
        uint32_t len = entry & huff_length_mask;
        if ((entry & huff_exceptional) || len > bits_.bit_count)
            return false;
        bits_.bit_buffer >>= len;
        bits_.bit_count -= len;
        uint32_t symbol = entry >> 16;
        // Symbols 0-15 are lengths themselves and become the value that a later 16 repeats.
        if (symbol < 16) {
            lengths[i++] = uint8_t(symbol);
            previous = uint8_t(symbol);
            continue;
        }
        uint32_t repeat = 0;
        uint8_t value = 0;
        // 16 repeats the previous length 3-6 times, 17 writes 3-10 zeros and 18 writes 11-138
        // zeros; both zero runs also make zero the length that a following 16 repeats.
        if (symbol == 16) {
            if (!bits_.read_bits(repeat, 2))
                return false;
            repeat += 3;
            value = previous;
        } else if (symbol == 17) {
            if (!bits_.read_bits(repeat, 3))
                return false;
            repeat += 3;
            previous = 0;
        } else if (symbol == 18) {
            if (!bits_.read_bits(repeat, 7))
                return false;
            repeat += 11;
            previous = 0;
        } else {
            return false;
        }
        // A run that would pass the declared count is invalid rather than cut short.
        if (repeat > uint32_t(n - i))
            return false;
        std::memset(lengths + i, value, repeat);
        i += int32_t(repeat);
    }
    return true;
}

bool inflate::read_stored_header()
{
    uint32_t len = 0;
    uint32_t nlen = 0;
    // NLEN must be the one's complement of LEN; LEN 5 needs NLEN 0xFFFA.
    if (!bits_.read_bits(len, 16) || !bits_.read_bits(nlen, 16) || len != (~nlen & 0xFFFF))
        return false;
    stored_remaining_ = len;
    return true;
}

bool inflate::copy_stored(int32_t out_end)
{
    bits_.give_back();  // byte-aligned here, so the bit buffer is now empty
    // Copies straight from the bit reader's byte buffer. Each pass is limited by the bytes
    // buffered, the bytes left in the block and the room before out_end, and a fill that brings
    // nothing is truncation.
    while (stored_remaining_ > 0 && write_index_ < out_end) {
        if (bits_.cursor == bits_.end && bits_.fill() <= 0)
            return false;
        uint32_t n = uint32_t(bits_.end - bits_.cursor);
        if (n > stored_remaining_)
            n = stored_remaining_;
        if (n > uint32_t(out_end - write_index_))
            n = uint32_t(out_end - write_index_);
        std::memcpy(window_.data + write_index_, bits_.cursor, n);
        bits_.cursor += n;
        write_index_ += int32_t(n);
        stored_remaining_ -= n;
    }
    return true;
}

bool inflate::decode_block(int32_t out_end)
{
    uint8_t* const window = window_.data;
    uint8_t* out = window + write_index_;
    uint8_t* const out_stop = window + out_end;
    // The bit reader's cursor, end, buffer and count are worked on as locals; every exit goes
    // through the write-back below, which also records the output position.
    const uint8_t* in = bits_.cursor;
    const uint8_t* in_end = bits_.end;
    uint64_t bitbuf = bits_.bit_buffer;
    uint32_t bitcount = bits_.bit_count;
    const uint32_t* const lit = litlen_.entries;
    const uint32_t* const dist = distance_.entries;
    const uint32_t lit_mask = (1u << litlen_.main_bits) - 1;
    const uint32_t dist_mask = (1u << distance_.main_bits) - 1;
    bool ok = false;

    for (;;) {
        // A full output area ends the step with the block still open; the next call continues it.
        if (out >= out_stop) {
            ok = true;
            break;
        }
        // Refill: a word at a time while 8 bytes are buffered, which leaves at least 56
        // bits, enough for a length and a distance with their extra bits. Near the end
        // of the buffer more input is read; at the end of the input byte by byte, and
        // every take below is checked against the bits present.
        if (in_end - in >= 8) {
            // The word is ORed in above the bits present, then only the whole bytes that fit are
            // consumed: with bitcount 10, (63 - 10) >> 3 = 6 bytes are taken and the count becomes
            // 10 | 56 = 58, the same as 10 + 48.
            bitbuf |= load_word(in) << bitcount;
            in += (63 - bitcount) >> 3;
            bitcount |= 56;
        } else if (!bits_.input_ended()) {
            bits_.cursor = in;
            bits_.bit_buffer = bitbuf;
            bits_.bit_count = bitcount;
            // Near the buffer's end the state goes back to the bit reader to fill more input and
            // the loop restarts; a negative result is a read failure and leaves ok false.
            int32_t got = bits_.fill();
            in = bits_.cursor;
            in_end = bits_.end;
            bitbuf = bits_.bit_buffer;
            bitcount = bits_.bit_count;
            if (got < 0)
                break;
            continue;
        } else {
            // At the end of input the last bytes are added one at a time; fewer than 56 bits may
            // remain, which the checks below catch.
            while (bitcount < 56 && in < in_end) {
                bitbuf |= uint64_t(*in++) << bitcount;
                bitcount += 8;
            }
        }

        // An entry holds the code length in its low bits, a count of extra or subtable bits in
        // bits 8-15, and a value from bit 16 up.
        uint32_t entry = lit[bitbuf & lit_mask];
        if (entry & huff_subtable) {
            uint32_t main = entry & huff_length_mask;
            if (bitcount < main)
                break;
            bitbuf >>= main;
            bitcount -= main;
            // For a long code the main entry gives the subtable's offset from bit 16 and its index
            // width in bits 8-15; the next bits then select the final entry.
            entry = lit[(entry >> 16) + (bitbuf & ((1u << ((entry >> 8) & 0xFF)) - 1))];
        }
        uint32_t len = entry & huff_length_mask;
        if (bitcount < len)
            break;
        bitbuf >>= len;
        bitcount -= len;
        // A literal's byte value is in bits 16 and up.
        if (entry & huff_literal) {
            *out++ = uint8_t(entry >> 16);
            continue;
        }
        if (entry & huff_exceptional) {
            // An exceptional entry whose value is 1 ends the block and moves to next_state_; any
            // other value is an invalid code and leaves ok false.
            if ((entry >> 16) == 1) {
                state_ = next_state_;
                ok = true;
            }
            break;
        }

        uint32_t extra = (entry >> 8) & 0xFF;
        if (bitcount < extra)
            break;
        // A length is the entry's base plus the extra bits; for example a base of 11 with one
        // extra bit set gives 12.
        uint32_t length = (entry >> 16) + uint32_t(bitbuf & ((1u << extra) - 1));
        bitbuf >>= extra;
        bitcount -= extra;

        entry = dist[bitbuf & dist_mask];
        if (entry & huff_subtable) {
            uint32_t main = entry & huff_length_mask;
            if (bitcount < main)
                break;
            bitbuf >>= main;
            bitcount -= main;
            entry = dist[(entry >> 16) + (bitbuf & ((1u << ((entry >> 8) & 0xFF)) - 1))];
        }
        len = entry & huff_length_mask;
        extra = (entry >> 8) & 0xFF;
        // The code and its extra bits are checked together before any of them are taken.
        if ((entry & huff_exceptional) || bitcount < len + extra)
            break;
        bitbuf >>= len;
        uint32_t distance = (entry >> 16) + uint32_t(bitbuf & ((1u << extra) - 1));
        bitbuf >>= extra;
        bitcount -= len + extra;

        // The window holds 32768 bytes before every output position (zeros before the
        // first byte), and no distance is longer, so the source is always inside it.
        const uint8_t* src = out - distance;
        uint8_t* const stop = out + length;
        // At distance 8 or more, each 8-byte copy reads only bytes written before it, so
        // overlapping copies still repeat correctly.
        if (distance >= 8) {
            do {
                std::memcpy(out, src, 8);
                out += 8;
                src += 8;
            } while (out < stop);
        } else if (distance == 1) {
            // Distance 1 repeats one byte: multiplying by 0x0101010101010101 puts it into all 8
            // bytes of the word.
            uint64_t v = 0x0101010101010101ull * src[0];
            do {
                std::memcpy(out, &v, 8);
                out += 8;
            } while (out < stop);
        } else {
            // Distances 2 to 7 overlap within one word, so bytes are copied one at a time and each
            // read sees the bytes just written.
            do {
                *out++ = *src++;
            } while (out < stop);
        }
        // Bytes written past stop by the word copies are dropped here; the next symbol overwrites
        // them.
        out = stop;
    }

    // The write-back lets the bit reader's own calls continue exactly where decoding stopped,
    // whether the block ended, the area filled or the data failed.
    bits_.cursor = in;
    bits_.end = in_end;
    bits_.bit_buffer = bitbuf;
    bits_.bit_count = bitcount;
    write_index_ = int32_t(out - window);
    return ok;
}

bool inflate::read_be32(uint32_t& value)
{
    // The Adler-32 trailer is big-endian: each byte shifts the earlier ones up, so 0x12 0x34 0x56
    // 0x78 gives 0x12345678.
    value = 0;
    for (int i = 0; i < 4; ++i) {
        uint32_t b = 0;
        if (!bits_.read_bits(b, 8))
            return false;
        value = value << 8 | b;
    }
    return true;
}

bool inflate::read_le32(uint32_t& value)
{
    return bits_.read_bits_wide(value, 32);
}

bool inflate::read_trailer()
{
    // The trailer starts at a byte boundary after the final block.
    bits_.align_input();
    uint32_t stored = 0;
    switch (format_) {
    // These forms have no trailer in the data; the checksum is compared with the value given by
    // set_expected_checksum.
    case format_raw_crc32:
    case format_stored_crc32:
        return checksum_ == expected_checksum_;
    case format_raw_adler32:
    case format_zlib:
        return read_be32(stored) && stored == checksum_;
    case format_gzip: {
        uint32_t size = 0;
        // gzip stores the CRC-32 and then the output size modulo 2^32, both little-endian.
        return read_le32(stored) && stored == checksum_ && read_le32(size) && size == uint32_t(total_out_);
    }
    default:
        // Plain raw data has nothing to check.
        return true;
    }
}

bool inflate::hand_out(uint8_t* buffer, int32_t n, int32_t& done)
{
    // Copies at most the pending bytes and at most the room left in the buffer; false when nothing
    // was copied.
    int32_t k = write_index_ - read_index_;
    if (k > n - done)
        k = n - done;
    if (k <= 0)
        return false;
    std::memcpy(buffer + done, window_.data + read_index_, size_t(k));
    read_index_ += k;
    done += k;
    return true;
}

bool inflate::read(void* buffer, int32_t n, int32_t& done)
{
    done = 0;
    if (state_ == state_error)
        return false;
    // A zero request succeeds with nothing read; a negative one fails.
    if (n <= 0)
        return n == 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    // Bytes left from an earlier step go out before any decoding.
    hand_out(out, n, done);
    while (done < n) {
        if (state_ == state_done)
            break;
        // Bytes produced before a fault are still handed out, so `done` counts them when false is
        // returned.
        bool ok = advance();
        bool produced = hand_out(out, n, done);
        if (!ok)
            return false;
        // A step that produced nothing without failing means the data ended.
        if (!produced)
            break;
    }
    return true;
}

int inflate::read_byte()
{
    // Loops because a step can finish with no new bytes; a step that neither produced bytes nor
    // ended the data returns -1 instead of trying again.
    while (read_index_ == write_index_) {
        if (state_ == state_done || !advance())
            return -1;
        if (read_index_ == write_index_ && state_ != state_done)
            return -1;
    }
    return window_.data[read_index_++];
}

bool inflate::process(int64_t limit)
{
    // Needs both streams; a finished decoder returns true without writing.
    if (!source_ || !sink_)
        return false;
    if (state_ == state_done)
        return true;
    output_limit_ = limit;
    for (;;) {
        bool ok = advance();
        int32_t n = write_index_ - read_index_;
        if (n > 0) {
            // A failed write, or output beyond the remaining limit, puts the decoder in
            // state_error; for example a limit of 100000 leaves 1696 after a first step of 98304
            // bytes, and a larger second step fails.
            if (n > output_limit_ || !stream::write_exact(*sink_, window_.data + read_index_, n))
                return fail();
            output_limit_ -= n;
            read_index_ = write_index_;
        }
        // Bytes from a step that failed in decoding are written before false is returned.
        if (!ok)
            return false;
        if (state_ == state_done)
            return true;
    }
}

}  // namespace tessel
