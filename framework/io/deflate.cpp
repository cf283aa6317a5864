// deflate: input handling, the hash chains and the lazy parse of levels 0 to 10, the
// container header and trailer. Blocks are written by deflate_block.cpp, level 11 is
// parsed by deflate_optimal.cpp.
#include "framework/io/deflate.h"

#include "framework/core/stream.h"

#include <bit>
#include <cstring>

namespace tessel {

namespace {

// The largest match distance at level L is min(position, 32768) * factor[L] / 256.
constexpr int32_t distance_factor[deflate::max_level + 1] = {112, 128, 144, 160, 176, 192,
                                                              208, 224, 240, 256, 256, 256};
// Matches the 15 bits that hash3 produces.
constexpr int32_t hash_size = 32768;
// Marks a hash bucket that holds no position; slide also writes it for heads that drop out of the
// window.
constexpr uint16_t no_position = 0xFFFF;
// Bytes behind the window so hashing and word-wide comparisons near its end stay inside.
constexpr int32_t window_padding = 512;

// A processing step keeps this many bytes unparsed as lookahead for the next one.
constexpr int32_t step_lookahead = deflate::max_match;

inline uint32_t hash3(const uint8_t* p)
{
    uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    uint32_t h = (v ^ (v >> 11)) & 0xFFFF;
    // Folds the three bytes together and masks the result to 15 bits, an index into hash_heads_.
    return (h ^ (h << 7)) & 0x7FFF;
}

// Equal leading bytes of a and b, at most limit. Both may be read a word beyond limit.
inline int32_t match_length(const uint8_t* a, const uint8_t* b, int32_t limit)
{
    int32_t n = 0;
    while (n < limit) {
        uint64_t x;
        uint64_t y;
        // The eight-byte loads are why callers must leave a word of readable bytes past limit (the
        // window padding).
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        uint64_t diff = x ^ y;
        if (diff != 0) {
            // On little-endian loads the lowest set bit of the difference is in the first unequal
            // byte. Example: three equal bytes put that bit in 24..31, and >> 3 gives 3. The
            // result is capped because the last word may run past limit.
            n += std::countr_zero(diff) >> 3;
            return n < limit ? n : limit;
        }
        n += 8;
    }
    return limit;
}

}  // namespace

deflate::deflate(bool defer_init)
{
    // The symbol capacity is set even with defer_init; the tables and windows wait for init.
    symbols_.set_capacity(deflate_symbols::normal_capacity);
    if (!defer_init)
        init();
}

deflate::~deflate()
{
    // An unfinished, healthy stream is finished on destruction so the sink gets complete output;
    // the result is ignored.
    if (initialised_ && !finished_ && !failed_ && sink_)
        finish_stream();
    if (optimal_)
        free_optimal_state();
}

void deflate::init()
{
    uint8_t lengths[288];
    // The fixed Huffman literal lengths of DEFLATE: 0-143 take 8 bits, 144-255 take 9, 256-279
    // take 7 and 280-287 take 8; all 32 distance codes take 5 bits.
    for (int32_t s = 0; s < 288; ++s)
        lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    fixed_literal_.set_lengths(lengths, 288);
    for (int32_t s = 0; s < 32; ++s)
        lengths[s] = 5;
    fixed_distance_.set_lengths(lengths, 32);

    // Only window_ and previous_distances_ get the padding, because hashing and comparisons read
    // past the parse position in those two.
    window_.resize(window_size + window_padding);
    snapshot_.resize(window_size);
    scratch_.resize(window_size);
    previous_distances_.resize(window_size + window_padding);
    hash_heads_.resize(hash_size);
    // gzip_time is cleared in init but not in reset, so a time set between streams survives reset.
    gzip_time = 0;
    initialised_ = true;
    reset();
}

void deflate::reset()
{
    std::memset(window_.data, 0, size_t(window_.count));
    std::memset(snapshot_.data, 0, size_t(snapshot_.count));
    std::memset(previous_distances_.data, 0, size_t(previous_distances_.count) * sizeof(uint16_t));
    // Filling the heads with no_position keeps positions from an earlier stream from being
    // matched.
    for (int32_t i = 0; i < hash_heads_.count; ++i)
        hash_heads_.data[i] = no_position;
    total_input_ = 0;
    position_ = 0;
    lookahead_ = 0;
    unprocessed_ = 0;
    block_start_ = 0;
    stored_remainder_ = 0;
    stored_piece_ = 0;
    bits_.byte_count = 0;
    symbols_.reset();
    symbols_.final = false;
    pending_ = false;
    pending_distance_ = 0;
    pending_length_ = 0;
    pending_byte_ = 0;
    finished_ = false;
    failed_ = false;
    header_written_ = false;
    force_stored_ = false;
    emit_empty_stored_ = false;
    // checksum_function_ keeps what set_format chose; only the running value restarts.
    checksum_ = container_checksum_start(format_);
}

void deflate::set_sink(stream* sink)
{
    sink_ = sink;
    // set_stream first flushes the previous stream's partial byte; its result is not checked here.
    bits_.set_stream(sink);
}

void deflate::set_format(int32_t format)
{
    format_ = format;
    // Format 5 carries no checksum when compressing: its stream simply stops.
    checksum_function_ = format == format_stored_crc32 ? nullptr : container_checksum(format);
    checksum_ = container_checksum_start(format);
}

void deflate::set_level(int32_t level)
{
    level_ = level < 0 ? 0 : level > max_level ? max_level : level;
    int32_t capacity = level_ == max_level ? deflate_symbols::large_capacity : deflate_symbols::normal_capacity;
    // The capacity only changes while no symbols are buffered; the final flag is restored around
    // set_capacity.
    if (symbols_.capacity != capacity && symbols_.is_empty()) {
        bool final = symbols_.final;
        symbols_.set_capacity(capacity);
        symbols_.final = final;
    }
}

bool deflate::write(const void* data, int32_t n, int32_t& taken)
{
    taken = 0;
    if (n < 0 || finished_ || failed_ || !initialised_)
        return false;
    if (n == 0)
        return true;
    if (!data)
        return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // The checksum covers all n bytes at once, before any of them are copied into the window.
    if (checksum_function_)
        checksum_ = checksum_function_(p, size_t(n), checksum_);
    for (;;) {
        // The room left in the window after position_, past the lookahead and the bytes not yet
        // processed.
        int32_t take = history_size - lookahead_ - unprocessed_;
        if (take > n)
            take = n;
        std::memcpy(window_.data + position_ + lookahead_ + unprocessed_, p, size_t(take));
        unprocessed_ += take;
        taken += take;
        n -= take;
        p += take;
        // Once the room is full, a whole history's worth of bytes is processed and the room frees
        // up again.
        if (lookahead_ + unprocessed_ == history_size) {
            if (!process_input(history_size)) {
                failed_ = true;
                return false;
            }
            unprocessed_ = 0;
        }
        // The loop only ends on a pass that takes nothing, which happens once n is used up.
        if (take == 0)
            break;
    }
    return true;
}

bool deflate::process_input(int32_t available)
{
    // Only bytes new to this step are counted: the carried lookahead was counted in the step
    // before. Example: lookahead 258 and available 32768 add 32510.
    total_input_ += uint64_t(available - lookahead_);
    // max_match bytes stay unparsed so that a match starting near the end can reach its full
    // length in the next step.
    int32_t count = available > step_lookahead ? available - step_lookahead : 0;
    lookahead_ = available - count;
    if (count == 0)
        return true;
    int32_t start = position_;
    // compress can parse past count into the lookahead when a match runs over the end, so
    // lookahead_ is worked out again from the count it returns.
    if (!compress(count, available - count))
        return false;
    if (position_ >= history_size)
        slide(start + available);
    lookahead_ = available - count;
    return true;
}

void deflate::slide(int32_t valid_end)
{
    // The shift brings position_ back to history_size. Example: position 40000 with a history of
    // 32768 gives a shift of 7232.
    int32_t shift = position_ - history_size;
    int32_t kept = valid_end - shift;
    std::memmove(window_.data, window_.data + shift, size_t(kept));
    std::memmove(previous_distances_.data, previous_distances_.data + shift, size_t(kept) * sizeof(uint16_t));
    for (int32_t i = 0; i < kept; ++i) {
        // A chain step that reaches before the new start of the window becomes 0, which ends the
        // chain there.
        if (previous_distances_.data[i] > i)
            previous_distances_.data[i] = 0;
    }
    for (int32_t i = 0; i < hash_size; ++i) {
        uint16_t h = hash_heads_.data[i];
        if (h != no_position)
            hash_heads_.data[i] = int32_t(h) < shift ? no_position : uint16_t(h - shift);
    }
    position_ -= shift;
}

void deflate::insert_hash(int32_t p)
{
    uint32_t h = hash3(window_.data + p);
    uint16_t old = hash_heads_.data[h];
    hash_heads_.data[h] = uint16_t(p);
    int32_t distance = old == no_position ? 0 : p - int32_t(old);
    // Chains are kept as distances: each entry is the step back to the last earlier position with
    // the same hash, and 0 ends the chain (also for distances beyond history_size).
    previous_distances_.data[p] = distance > 0 && distance <= history_size ? uint16_t(distance) : 0;
}

void deflate::insert_hashes(int32_t start, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        insert_hash(start + i);
}

int32_t deflate::max_distance() const
{
    int32_t reach = position_ < history_size ? position_ : history_size;
    // Example: level 0 at position 10000 allows 10000 * 112 / 256 = 4375.
    return reach * distance_factor[level_] / 256;
}

bool deflate::find_match(int32_t max_distance, int32_t max_length, int32_t& length, int32_t& distance)
{
    if (max_length < min_match)
        return false;
    int32_t p = position_;
    insert_hash(p);
    int32_t best = 0;
    int32_t best_distance = 0;
    if (pending_)
        best = max_length < pending_length_ - 1 ? max_length : pending_length_ - 1;
    // Level 10 and up walk up to 65536 candidates; a pending match of full length leaves room for
    // one, otherwise 256 are tried.
    int32_t chain_limit = level_ >= 10 ? 65536 : (pending_ && pending_length_ == max_match ? 1 : 256);
    const uint8_t* here = window_.data + p;
    int32_t step = previous_distances_.data[p];
    // Step 0: no earlier position has this hash.
    if (step == 0)
        return false;
    int32_t candidate = p - step;
    for (int32_t tried = 0; p - candidate <= max_distance && tried < chain_limit; ++tried) {
        const uint8_t* there = window_.data + candidate;
        if (max_length <= best)
            break;  // no candidate can be longer
        // A candidate that differs at index best cannot be longer than best, so the full
        // comparison is skipped.
        if (best == 0 || there[best] == here[best]) {
            int32_t n = match_length(here, there, max_length);
            if (n > best) {
                best = n;
                best_distance = p - candidate;
                if (n == max_length)
                    break;
            }
        }
        step = previous_distances_.data[candidate];
        if (step == 0)
            break;
        candidate -= step;
    }
    // best_distance stays 0 when nothing beat the bound taken from the pending match.
    if (best < min_match || best_distance == 0)
        return false;
    length = best;
    distance = best_distance;
    return true;
}

bool deflate::compress(int32_t& count, int32_t lookahead)
{
    // The header goes out before the first parsed symbol.
    if (count >= 0 && !header_written_ && !write_header())
        return false;
    if (level_ == max_level)
        return compress_optimal(count, lookahead);

    int32_t consumed = 0;
    int32_t capacity = symbols_.capacity;
    while (consumed < count) {
        // A match may reach into the lookahead, up to max_match.
        int32_t max_length = count - consumed + lookahead;
        if (max_length > max_match)
            max_length = max_match;
        int32_t length = 0;
        int32_t distance = 0;
        bool found = find_match(max_distance(), max_length, length, distance);
        // Lazy parsing: a match found here is held back one byte to see whether the next position
        // offers a longer one.
        if (found && !pending_) {
            pending_ = true;
            pending_length_ = uint16_t(length);
            pending_distance_ = uint16_t(distance);
            pending_byte_ = window_.data[position_];
            ++position_;
        } else if (found && length > pending_length_) {
            // A longer match starts one byte later: the pending one's first byte goes
            // out as a literal.
            symbols_.add_literal(pending_byte_);
            pending_length_ = uint16_t(length);
            pending_distance_ = uint16_t(distance);
            pending_byte_ = window_.data[position_];
            ++position_;
        } else if (pending_) {
            int32_t pending_length = pending_length_;
            symbols_.add_match(pending_distance_, pending_length);
            // The match began at position_ - 1 and position_ is already hashed, so its remaining
            // inner positions are hashed. Example: length 5 from p - 1 hashes p + 1 to p + 3 and
            // leaves position_ at p + 4.
            insert_hashes(position_ + 1, pending_length - 2);
            pending_ = false;
            position_ += pending_length - 1;
            // With the ++consumed below and the one from when the match went pending, consumed
            // grows by the full length.
            consumed += pending_length - 2;
        } else {
            symbols_.add_literal(window_.data[position_]);
            ++position_;
        }
        if (symbols_.is_full() ||
            (symbols_.input_bytes() >= capacity / 2 && symbols_.literal_count >= capacity / 16)) {
            if (!flush_block())
                return false;
        }
        ++consumed;
    }
    // The count handed back can exceed the one given, when the last match ran into the lookahead.
    count = consumed;
    return true;
}

bool deflate::write_header()
{
    if (format_ == format_zlib) {
        // zlib's CMF and FLG bytes; 0x78DA is a multiple of 31, as the zlib header check requires.
        static constexpr uint8_t zlib_header[2] = {0x78, 0xDA};
        if (!bits_.align() || !bits_.write_bytes(zlib_header, 2))
            return false;
    } else if (format_ == format_gzip) {
        // Texts end at their first zero byte: the header has no room for more.
        const char* name = gzip_name.c_str();
        const char* comment = gzip_comment.c_str();
        size_t name_length = std::strlen(name);
        size_t comment_length = std::strlen(comment);
        // The gzip FNAME (8) and FCOMMENT (16) flags, set only for non-empty texts.
        uint8_t flags = uint8_t((name_length ? 8 : 0) | (comment_length ? 16 : 0));
        // Magic 31 and 139, method 8, the flags, the modification time least significant byte
        // first, extra flags 2 and operating system 255.
        uint8_t head[10] = {31,
                            139,
                            8,
                            flags,
                            uint8_t(gzip_time),
                            uint8_t(gzip_time >> 8),
                            uint8_t(gzip_time >> 16),
                            uint8_t(gzip_time >> 24),
                            2,
                            255};
        if (!bits_.align() || !bits_.write_bytes(head, 10))
            return false;
        // The length + 1 writes the terminating zero byte as well.
        if (name_length && !bits_.write_bytes(name, int32_t(name_length + 1)))
            return false;
        if (comment_length && !bits_.write_bytes(comment, int32_t(comment_length + 1)))
            return false;
    }
    header_written_ = true;
    return true;
}

bool deflate::finish_stream()
{
    // A finish that failed half way must not be reported as done the second time.
    if (failed_)
        return false;
    if (finished_)
        return true;
    if (!sink_ || !initialised_)
        return false;
    // Any step that fails below leaves the stream unusable.
    failed_ = true;
    // At the end, the unprocessed bytes join the lookahead and everything is parsed with no
    // lookahead kept back.
    lookahead_ += unprocessed_;
    total_input_ += uint64_t(unprocessed_);
    unprocessed_ = 0;
    int32_t count = lookahead_;
    lookahead_ = 0;
    if (!compress(count, 0))
        return false;
    if (pending_) {
        // No lookahead is left, so the pending match is written out as it is.
        symbols_.add_match(pending_distance_, pending_length_);
        pending_ = false;
    }
    symbols_.final = true;
    if (format_ == format_stored_crc32) {
        // The data ends in a non-final empty stored block, so more could follow.
        symbols_.final = false;
        // The data goes out as a non-final block; the flush_block below then writes the forced
        // empty stored block.
        if (!flush_block())
            return false;
        symbols_.reset();
        force_stored_ = true;
        emit_empty_stored_ = true;
    }
    finished_ = true;
    // bits_.flush byte-aligns the output, so the trailer starts on a byte boundary.
    if (!flush_block() || !bits_.flush())
        return false;
    uint8_t trailer[8];
    if (format_ == format_gzip) {
        // The gzip size is the input length modulo 2^32; both trailer fields are written least
        // significant byte first.
        uint32_t size = uint32_t(total_input_);
        for (int i = 0; i < 4; ++i) {
            trailer[i] = uint8_t(checksum_ >> (8 * i));
            trailer[4 + i] = uint8_t(size >> (8 * i));
        }
        if (!bits_.write_bytes(trailer, 8))
            return false;
    } else if (format_ == format_zlib || format_ == format_raw_adler32) {
        for (int i = 0; i < 4; ++i)
            trailer[i] = uint8_t(checksum_ >> (24 - 8 * i));
        if (!bits_.write_bytes(trailer, 4))
            return false;
    }
    if (!sink_->flush())
        return false;
    // failed_ is cleared only once every step has succeeded.
    failed_ = false;
    return true;
}

}  // namespace tessel
