// deflate: writing one block. The block's symbols are counted, Huffman codes and the
// run-length coded code-length header are built from the counts, and the block goes
// out stored, with the fixed codes or with its own codes, whichever costs fewest
// bits. Before coding, matches that cost more bits than their bytes as literals are
// marked and sent as literals.
//
// Several steps need the bytes a block stands for. They are regenerated from the
// symbols in the scratch ring: a copy of the window as it was when the previous block
// was written (the snapshot), continued from the block start, so blocks of any length
// can be walked again without keeping their input.
#include "framework/io/deflate.h"

#include "framework/io/deflate_tables.h"

#include <cstring>

namespace tessel {

using namespace deflate_tables;

namespace {

// The scratch ring is window_size (65536) bytes, a power of two, so masking a free-running uint32
// cursor with 65535 wraps it.
constexpr uint32_t ring_mask = deflate::window_size - 1;
constexpr int32_t end_of_block = 256;
constexpr int32_t max_code_length = 15;
constexpr int32_t max_code_length_code_length = 7;
// LEN of a stored block is 16 bits, so a stored block carries at most 65535 bytes and longer
// blocks go out as several stored pieces.
constexpr int32_t max_stored_piece = 65535;

// The order in which the code-length code's lengths are sent.
constexpr uint8_t code_length_order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
// Extra bits of the code-length symbols 16, 17 and 18.
inline int32_t code_length_extra(int32_t symbol)
{
    // 16 repeats the previous length 3 to 6 times (2 extra bits), 17 writes 3 to 10 zeros (3
    // bits), 18 writes 11 to 138 zeros (7 bits); symbols 0 to 15 carry no extra bits.
    return symbol == 16 ? 2 : symbol == 17 ? 3 : symbol == 18 ? 7 : 0;
}

// Copies a match inside the ring byte by byte, so an overlap repeats bytes.
inline void ring_copy(uint8_t* ring, uint32_t& cursor, int32_t distance, int32_t length)
{
    // With distance 1 and length 4 after an "a", each step reads the byte just written, giving
    // "aaaa"; a block copy would read bytes not yet written.
    for (int32_t i = 0; i < length; ++i, ++cursor)
        ring[cursor & ring_mask] = ring[(cursor - uint32_t(distance)) & ring_mask];
}

}  // namespace

// Each walk over the block refills the scratch from the snapshot, so every walk starts from the
// same bytes whatever an earlier walk wrote; the returned cursor is an unmasked window position.
uint32_t deflate::begin_regenerate()
{
    std::memcpy(scratch_.data, snapshot_.data, size_t(window_size));
    return uint32_t(block_start_);
}

bool deflate::flush_block()
{
    // The stream header is written before the first block's bits.
    if (!header_written_ && !write_header())
        return false;
    // Earlier marks are dropped so the counts and the choice of block type describe the plain
    // symbol list.
    symbols_.clear_literalised();
    compute_counts(symbols_);
    block_type type = analyze();
    bool ok;
    if (type == block_stored) {
        ok = write_stored();
    } else {
        // BFINAL, then the two-bit BTYPE (1 fixed, 2 dynamic); stored pieces write their own
        // headers in emit_stored_piece.
        ok = bits_.write_bits(symbols_.final ? 1 : 0, 1) && bits_.write_bits(uint32_t(type), 2);
        if (ok && type == block_fixed)
            ok = compress_block(fixed_literal_, fixed_distance_, false);
        else if (ok)
            ok = compress_block(dynamic_literal_, dynamic_distance_, true);
    }
    // On failure the snapshot, block start and symbols keep their old values.
    if (!ok)
        return false;
    // The next block regenerates from the window as it is now, which holds this block's bytes as
    // its history.
    std::memcpy(snapshot_.data, window_.data, size_t(window_size));
    // A pending lazy match's first byte belongs to the next block.
    block_start_ = pending_ ? position_ - 1 : position_;
    symbols_.reset();
    return true;
}

void deflate::compute_counts(const deflate_symbols& list)
{
    std::memset(literal_counts_, 0, sizeof(literal_counts_));
    std::memset(distance_counts_, 0, sizeof(distance_counts_));
    // End-of-block occurs once in every block, so it is counted up front and always gets a code.
    literal_counts_[end_of_block] = 1;
    int32_t extra = 0;
    deflate_symbol_reader reader(list);
    // Without marks the bytes are never needed, so the symbols are counted without regenerating
    // the block.
    if (!list.any_literalised()) {
        while (!reader.at_end()) {
            int32_t length;
            int32_t value;
            reader.next(length, value);
            if (length == 0) {
                ++literal_counts_[value];
                continue;
            }
            int32_t ls = length_symbol(length);
            int32_t ds = distance_symbol(value);
            ++literal_counts_[257 + ls];
            ++distance_counts_[ds];
            extra += length_extra[ls] + distance_extra[ds];
        }
    } else {
        // Marked matches count their bytes, so the bytes are needed: only the current
        // block carries marks.
        TESSEL_ASSERT(&list == &symbols_);
        uint8_t* ring = scratch_.data;
        uint32_t cursor = begin_regenerate();
        while (!reader.at_end()) {
            int32_t index = reader.index;
            int32_t length;
            int32_t value;
            reader.next(length, value);
            if (length == 0) {
                ring[cursor++ & ring_mask] = uint8_t(value);
                ++literal_counts_[value];
                continue;
            }
            ring_copy(ring, cursor, value, length);
            if (list.is_literalised(index)) {
                // A marked match goes out as its bytes, so each regenerated byte counts as a
                // literal and the match adds no length or distance count.
                for (int32_t i = length; i > 0; --i)
                    ++literal_counts_[ring[(cursor - uint32_t(i)) & ring_mask]];
                continue;
            }
            int32_t ls = length_symbol(length);
            int32_t ds = distance_symbol(value);
            ++literal_counts_[257 + ls];
            ++distance_counts_[ds];
            extra += length_extra[ls] + distance_extra[ds];
        }
    }
    extra_bits_ = extra;
    // Both codes are limited to 15-bit lengths; the header built from them is the one priced in
    // analyze and written for a dynamic block.
    dynamic_literal_.build(literal_counts_, 288, max_code_length);
    dynamic_distance_.build(distance_counts_, 30, max_code_length);
    build_header();
}

void deflate::build_header()
{
    code_length_header& h = header_;
    h.hlit = 288;
    // HLIT is at least 257 and HDIST at least 1, so trailing unused symbols are trimmed only down
    // to those floors.
    while (h.hlit > 257 && dynamic_literal_.length(h.hlit - 1) == 0)
        --h.hlit;
    h.hdist = 30;
    while (h.hdist > 1 && dynamic_distance_.length(h.hdist - 1) == 0)
        --h.hdist;
    std::memset(h.lengths, 0, sizeof(h.lengths));
    for (int32_t s = 0; s < h.hlit; ++s)
        h.lengths[s] = dynamic_literal_.length(s);
    for (int32_t s = 0; s < h.hdist; ++s)
        h.lengths[h.hlit + s] = dynamic_distance_.length(s);

    // Run-length code the lengths; a run may cross from the literal/length lengths
    // into the distance lengths.
    h.items.clear();
    int32_t total = h.hlit + h.hdist;
    for (int32_t i = 0; i < total;) {
        uint8_t v = h.lengths[i];
        int32_t k = 1;
        while (i + k < total && h.lengths[i + k] == v)
            ++k;
        i += k;
        // E.g. 150 zeros become an 18 for 138 (extra 127) and an 18 for 12 (extra 1); a leftover
        // of 1 or 2 zeros goes as plain 0 items, as 17 needs at least 3.
        if (v == 0) {
            while (k >= 3) {
                int32_t r = k < 138 ? k : 138;
                if (r <= 10)
                    h.items.push(run_item{17, uint8_t(r - 3), 0, 0});
                else
                    h.items.push(run_item{18, uint8_t(r - 11), 0, 0});
                k -= r;
            }
            for (; k > 0; --k)
                h.items.push(run_item{0, 0, 0, 0});
            continue;
        }
        // A nonzero length is sent once plainly, then 16 repeats it 3 to 6 times: a run of eight
        // 5s gives 5, a 16 with extra 3 (six copies), then one plain 5.
        h.items.push(run_item{v, 0, 0, 0});
        int32_t rest = k - 1;
        while (rest >= 3) {
            int32_t r = rest < 6 ? rest : 6;
            h.items.push(run_item{16, uint8_t(r - 3), 0, 0});
            rest -= r;
        }
        for (; rest > 0; --rest)
            h.items.push(run_item{v, 0, 0, 0});
    }

    std::memset(code_length_counts_, 0, sizeof(code_length_counts_));
    for (const run_item& item : h.items)
        ++code_length_counts_[item.symbol];
    // HCLEN counts the code-length lengths sent in code_length_order; trailing zero counts are
    // trimmed, but at least 4 are sent.
    h.hclen = 19;
    while (h.hclen > 4 && code_length_counts_[code_length_order[h.hclen - 1]] == 0)
        --h.hclen;

    // A short repeat item may cost more than the plain copies it stands for: turn
    // such items into copies until the code-length code stops changing.
    for (;;) {
        // Limited to 7 bits because these lengths are sent in 3-bit fields; rebuilt each round
        // from the updated counts.
        code_length_code_.build(code_length_counts_, 19, max_code_length_code_length);
        bool changed = false;
        // previous is the length a 16 repeats; 17 and 18 stand for zeros, so after them it is 0.
        int32_t previous = 0;
        for (run_item& item : h.items) {
            // Converted items are skipped and conversions are never undone, so each round either
            // converts at least one more item or ends the loop.
            if (item.repeat_count != 0)
                continue;
            if (item.symbol <= 15)
                previous = item.symbol;
            else if (item.symbol >= 17)
                previous = 0;
            if (item.symbol != 16 && item.symbol != 17)
                continue;
            int32_t value_length = code_length_code_.length(previous);
            int32_t copies = item.extra + 3;
            int32_t item_bits = code_length_code_.length(item.symbol) + code_length_extra(item.symbol);
            // Ties convert: a 16 of 3 copies costing a 5-bit code plus 2 extra bits, against a
            // value coded in 2 bits, gives 6 <= 7. A value with no code (length 0) cannot be sent
            // as plain copies.
            if (value_length > 0 && copies * value_length <= item_bits) {
                // The counts move from the repeat symbol to the copied value so the next build
                // prices the new mix.
                --code_length_counts_[item.symbol];
                code_length_counts_[previous] += copies;
                item.repeated = uint8_t(previous);
                item.repeat_count = uint8_t(copies);
                changed = true;
            }
        }
        if (!changed)
            break;
    }
}

int32_t deflate::header_run_bits() const
{
    int32_t bits = 0;
    for (const run_item& item : header_.items) {
        if (item.repeat_count != 0)
            bits += item.repeat_count * code_length_code_.length(item.repeated);
        else
            bits += code_length_code_.length(item.symbol) + code_length_extra(item.symbol);
    }
    return bits;
}

deflate::block_type deflate::analyze()
{
    // The block has no marks here, so the counts are exactly its symbols.
    int64_t fixed = extra_bits_;
    int64_t dynamic = extra_bits_;
    // Only symbols below 286 are summed, and end-of-block is left out of both totals.
    for (int32_t s = 0; s < 286; ++s) {
        if (s == end_of_block || literal_counts_[s] == 0)
            continue;
        fixed += int64_t(literal_counts_[s]) * fixed_literal_.length(s);
        dynamic += int64_t(literal_counts_[s]) * dynamic_literal_.length(s);
    }
    for (int32_t s = 0; s < 30; ++s) {
        // Every fixed distance code is 5 bits long.
        fixed += int64_t(distance_counts_[s]) * 5;
        dynamic += int64_t(distance_counts_[s]) * dynamic_distance_.length(s);
    }
    // The dynamic total adds 3 bits per code-length length sent, a constant, and the run-length
    // items.
    dynamic += 3 * header_.hclen + 26 + header_run_bits();
    int64_t bytes = symbols_.input_bytes();
    // Each stored piece adds 4 bytes of LEN and NLEN, plus a constant 8 bits: 100000 bytes need 2
    // pieces, (100000 + 8) * 8 + 8 = 800072 bits.
    int64_t stored = (bytes + 4 * ((bytes + max_stored_piece - 1) / max_stored_piece)) * 8 + 8;
    if (force_stored_)
        return block_stored;
    // force_stored_ overrides the sizes; on ties stored wins, then fixed.
    if (stored <= fixed && stored <= dynamic)
        return block_stored;
    return fixed <= dynamic ? block_fixed : block_dynamic;
}

// Returns whether any match was newly marked; compress_block rebuilds the counts and codes and
// calls again until none is.
bool deflate::optimize_block(const huffman_code& literal_code, const huffman_code& distance_code)
{
    bool marked = false;
    uint8_t* ring = scratch_.data;
    uint32_t cursor = begin_regenerate();
    deflate_symbol_reader reader(symbols_);
    while (!reader.at_end()) {
        int32_t index = reader.index;
        int32_t length;
        int32_t value;
        reader.next(length, value);
        if (length == 0) {
            ring[cursor++ & ring_mask] = uint8_t(value);
            continue;
        }
        ring_copy(ring, cursor, value, length);
        if (symbols_.is_literalised(index))
            continue;
        int32_t literal_bits = 0;
        bool codable = true;
        for (int32_t i = length; i > 0; --i) {
            // A byte whose literal has no code (length 0) cannot be sent as a literal, so such a
            // match stays a match.
            int32_t bits = literal_code.length(ring[(cursor - uint32_t(i)) & ring_mask]);
            if (bits == 0) {
                codable = false;
                break;
            }
            literal_bits += bits;
        }
        if (!codable)
            continue;
        int32_t ls = length_symbol(length);
        int32_t ds = distance_symbol(value);
        int32_t match_bits =
            literal_code.length(257 + ls) + length_extra[ls] + distance_code.length(ds) + distance_extra[ds];
        // E.g. a length-3 match at distance 1000 with a 7-bit length code, no length extra, a
        // 5-bit distance code and 8 distance extra bits costs 20 bits; bytes coded in 6, 7 and 7
        // bits also cost 20, so the match is marked.
        if (literal_bits <= match_bits) {
            symbols_.set_literalised(index);
            marked = true;
        }
    }
    return marked;
}

bool deflate::compress_block(const huffman_code& literal_code, const huffman_code& distance_code, bool dynamic)
{
    // Marks are only added here, so the loop ends. For a dynamic block the codes passed are
    // dynamic_literal_ and dynamic_distance_, which compute_counts rebuilds, so each round prices
    // with the latest codes; the fixed codes never change.
    while (optimize_block(literal_code, distance_code))
        compute_counts(symbols_);

    if (dynamic) {
        const code_length_header& h = header_;
        // HLIT - 257 and HDIST - 1 in 5 bits each, HCLEN - 4 in 4 bits.
        if (!bits_.write_bits(uint32_t(h.hlit - 257), 5) || !bits_.write_bits(uint32_t(h.hdist - 1), 5) ||
            !bits_.write_bits(uint32_t(h.hclen - 4), 4))
            return false;
        for (int32_t i = 0; i < h.hclen; ++i) {
            if (!bits_.write_bits(code_length_code_.length(code_length_order[i]), 3))
                return false;
        }
        for (const run_item& item : h.items) {
            if (item.repeat_count != 0) {
                const huffman_code::entry& e = code_length_code_[item.repeated];
                for (int32_t r = 0; r < item.repeat_count; ++r) {
                    if (!bits_.write_bits(e.code, e.length))
                        return false;
                }
                continue;
            }
            const huffman_code::entry& e = code_length_code_[item.symbol];
            int32_t extra_bits = code_length_extra(item.symbol);
            // One write sends the code with its extra bits placed above the code's bits.
            if (!bits_.write_bits(e.code | uint32_t(item.extra) << e.length, e.length + extra_bits))
                return false;
        }
    }

    uint8_t* ring = scratch_.data;
    uint32_t cursor = begin_regenerate();
    deflate_symbol_reader reader(symbols_);
    while (!reader.at_end()) {
        int32_t index = reader.index;
        int32_t length;
        int32_t value;
        reader.next(length, value);
        if (length == 0) {
            // Literals are written into the ring too, so later matches, marked or not, regenerate
            // the right bytes.
            ring[cursor++ & ring_mask] = uint8_t(value);
            const huffman_code::entry& e = literal_code[value];
            if (!bits_.write_bits(e.code, e.length))
                return false;
            continue;
        }
        ring_copy(ring, cursor, value, length);
        if (symbols_.is_literalised(index)) {
            for (int32_t i = length; i > 0; --i) {
                const huffman_code::entry& e = literal_code[ring[(cursor - uint32_t(i)) & ring_mask]];
                if (!bits_.write_bits(e.code, e.length))
                    return false;
            }
            continue;
        }
        int32_t ls = length_symbol(length);
        const huffman_code::entry& le = literal_code[257 + ls];
        // The length's offset from its symbol's base follows the code as extra bits: length 20
        // under the symbol for 19 to 22 sends 1 in 2 bits.
        uint32_t length_bits = le.code | uint32_t(length - length_base[ls]) << le.length;
        if (!bits_.write_bits(length_bits, le.length + length_extra[ls]))
            return false;
        int32_t ds = distance_symbol(value);
        const huffman_code::entry& de = distance_code[ds];
        uint32_t distance_bits = de.code | uint32_t(value - distance_base[ds]) << de.length;
        if (!bits_.write_bits(distance_bits, de.length + distance_extra[ds]))
            return false;
    }
    const huffman_code::entry& eob = literal_code[end_of_block];
    return bits_.write_bits(eob.code, eob.length);
}

bool deflate::write_stored()
{
    // stored_remainder_ is the block's bytes still to be sent; emit_stored_piece compares each
    // piece with it to find the last piece.
    stored_remainder_ = symbols_.input_bytes();
    stored_piece_ = 0;
    uint8_t* ring = scratch_.data;
    uint32_t cursor = begin_regenerate();
    deflate_symbol_reader reader(symbols_);
    while (!reader.at_end()) {
        int32_t length;
        int32_t value;
        reader.next(length, value);
        if (length == 0) {
            ring[cursor++ & ring_mask] = uint8_t(value);
            if (++stored_piece_ == max_stored_piece && !emit_stored_piece(cursor))
                return false;
            continue;
        }
        for (int32_t i = 0; i < length; ++i, ++cursor) {
            ring[cursor & ring_mask] = ring[(cursor - uint32_t(value)) & ring_mask];
            // The loop increments the cursor only after this check, so cursor + 1 is the end of
            // the piece just filled.
            if (++stored_piece_ == max_stored_piece && !emit_stored_piece(cursor + 1))
                return false;
        }
    }
    // Sends the rest, which may be empty; an empty piece is skipped unless emit_empty_stored_ is
    // set.
    return emit_stored_piece(cursor);
}

bool deflate::emit_stored_piece(uint32_t cursor)
{
    int32_t piece = stored_piece_;
    if (piece == 0 && !emit_empty_stored_)
        return true;
    // Only the piece covering the remaining bytes of a final block sets BFINAL: 100000 bytes go as
    // 65535 (not final), then 34465 (final).
    bool final = symbols_.final && piece == stored_remainder_;
    stored_remainder_ -= piece;
    if (!bits_.write_bits(final ? 1 : 0, 1) || !bits_.write_bits(0, 2) || !bits_.align())
        return false;
    // LEN in the low 16 bits, NLEN (its one's complement) in the high 16.
    uint32_t lengths = uint32_t(piece) | uint32_t(piece ^ 0xFFFF) << 16;
    if (!bits_.write_bits(lengths, 32))
        return false;
    uint32_t start = (cursor - uint32_t(piece)) & ring_mask;
    int32_t first = piece;
    // A piece may cross the ring's end: one starting at 65000 with 1000 bytes is sent as 536
    // bytes, then 464 from the ring's start.
    if (start + uint32_t(piece) > uint32_t(window_size))
        first = int32_t(uint32_t(window_size) - start);
    if (!bits_.write_bytes(scratch_.data + start, first) ||
        !bits_.write_bytes(scratch_.data, piece - first))
        return false;
    stored_piece_ = 0;
    return true;
}

// Prices the list as one dynamic block only. It overwrites the counts, the dynamic codes and
// header_, which flush_block rebuilds through compute_counts; a list carrying marks must be
// symbols_.
int32_t deflate::estimate_block_bits(const deflate_symbols& list)
{
    compute_counts(list);
    int64_t bits = extra_bits_;
    for (int32_t s = 0; s < 286; ++s) {
        if (s != end_of_block)
            bits += int64_t(literal_counts_[s]) * dynamic_literal_.length(s);
    }
    for (int32_t s = 0; s < 30; ++s)
        bits += int64_t(distance_counts_[s]) * dynamic_distance_.length(s);
    bits += 3 * header_.hclen + 17 + header_run_bits();
    // Saturates at INT32_MAX rather than truncating the int64 total.
    return bits > INT32_MAX ? INT32_MAX : int32_t(bits);
}

}  // namespace tessel
