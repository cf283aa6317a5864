/*
 * Plays a mood definition as an endless stream of 16-bit frames. load buffers the definition text
 * in memory, parses chunk and start entries into chunks_ and start_mask_, seeds the generator and
 * calls next_chunk with the start mask. next_chunk turns the current recording into tail_, draws a
 * successor allowed by both the given mask and the current chunk's successor mask, opens it and
 * sets how many frames it leads for. read splits requests into blocks, and read_block fills each
 * block from the leading chunk, switches chunks when play_left_ runs out, and mixes the tail under
 * it.
 */
#include "framework/audio/mood_player.h"

#include "framework/audio/qvx_file.h"
#include "framework/audio/sample_format.h"
#include "framework/core/clock.h"
#include "framework/core/lexer.h"
#include "framework/core/logger.h"
#include "framework/core/memory_stream.h"
#include "framework/io/file.h"
#include "framework/io/vfs.h"

#include <cstring>

namespace tessel {

namespace {

// Largest number of frames read_block is asked for at once; read splits larger requests, so 600
// frames become blocks of 256, 256 and 88.
constexpr int32_t block_frames = 256;
// A definition is a short text; anything longer is no mood.
constexpr int32_t max_definition_bytes = 1 << 20;
constexpr int32_t vfs_share_all = file_share_read | file_share_write | file_share_delete;

}  // namespace

mood_player::mood_player() = default;

mood_player::~mood_player() = default;

int32_t mood_player::sample_rate() const
{
    // With no chunk playing the format falls back to 44100 Hz and two channels; it can change
    // whenever a chunk with a different format starts.
    return playing_ ? int32_t(playing_->sample_rate()) : 44100;
}

int32_t mood_player::channels() const
{
    return playing_ ? playing_->channels() : 2;
}

bool mood_player::parse_numbers(lexer& lex, const string& name, uint64_t& set)
{
    // Each number sets one bit; integers of 64 or more and reals outside 0..64 are read but set
    // nothing. Example: "1, 2" gives 0b110 = 6, and "3.7" sets bit 3 because the real is
    // truncated.
    set = 0;
    lexer_token t;
    for (;;) {
        int32_t kind = lex.next(t);
        if (kind != lex_integer && kind != lex_real) {
            log_printf_level(0, "expected number at line %d in file %s", t.line, name.c_str());
            return false;
        }
        if (kind == lex_integer) {
            if (t.integer < 64)
                set |= uint64_t(1) << t.integer;
        } else if (t.real >= 0.0 && t.real < 64.0) {
            set |= uint64_t(1) << int(t.real);
        }
        lexer_token ahead;
        // A comma continues the list; any other token is left for the caller, which reads it as
        // the next item.
        if (lex.peek(ahead) != lex_comma)
            return true;
        lex.skip();
    }
}

bool mood_player::parse_chunk(lexer& lex, const string& name)
{
    lexer_token t;
    if (lex.next(t) != lex_brace_open) {
        log_printf_level(0, "expected `{' at line %d in file %s", t.line, name.c_str());
        return false;
    }
    // A chunk's number is its position in chunks_, so the order of the definition fixes the
    // numbers that mask, exclude and start refer to.
    chunks_.emplace();
    const int32_t index = chunks_.count - 1;
    for (;;) {
        int32_t kind = lex.next(t);
        if (kind == lex_brace_close)
            return true;
        // An item is known by its text alone: a quoted "full" is the word full.
        text_ref word = t.view();
        if (word.equals_cstr("file")) {
            if (lex.next(t) != lex_string) {
                log_printf_level(0, "expected string at line %d in file %s", t.line, name.c_str());
                return false;
            }
            chunks_[index].path = string::from_chars(t.text(), t.length);
            // Opened once here so that the file system reports a missing file early.
            strong_ref<vfs_file> probe = make_ref<vfs_file>();
            // A file that fails to open does not fail the parse; next_chunk meets the failure when
            // the chunk is picked.
            if (probe->open(chunks_[index].path, file_read, vfs_share_all)) {
                uint8_t byte;
                int32_t done = 0;
                probe->read(&byte, 1, done);
            }
        } else if (word.equals_cstr("mask")) {
            // mask replaces the whole set because parse_numbers starts from 0, while exclude only
            // clears bits, so "exclude 1 mask 1" still allows chunk 1.
            if (!parse_numbers(lex, name, chunks_[index].successor_mask))
                return false;
        } else if (word.equals_cstr("exclude")) {
            uint64_t excluded = 0;
            if (!parse_numbers(lex, name, excluded))
                return false;
            chunks_[index].successor_mask &= ~excluded;
        } else if (word.equals_cstr("full")) {
            chunks_[index].full = true;
        } else {
            log_printf_level(0, "unexpected token at line %d in file %s", t.line, name.c_str());
            return false;
        }
    }
}

bool mood_player::load(stream& source, const string& name)
{
    // The whole source is copied first, so the lexer works on a seekable memory stream and an
    // oversized definition is refused before parsing starts.
    strong_ref<memory_stream> copy = make_ref<memory_stream>();
    uint8_t piece[stream::copy_chunk];
    for (;;) {
        int32_t got = 0;
        if (!source.read(piece, int32_t(sizeof piece), got))
            return false;
        if (got <= 0)
            break;
        if (copy->length() + got > max_definition_bytes) {
            log_printf_level(4, "mood definition %s is larger than 1 MB", name.c_str());
            return false;
        }
        if (!stream::write_exact(*copy, piece, got))
            return false;
    }
    if (!copy->seek(0, stream::from_start))
        return false;
    lexer lex(6);
    if (!lex.attach(*copy, name))
        return false;
    lexer_token t;
    for (;;) {
        int32_t kind = lex.next(t);
        if (kind == lex_end)
            break;
        // Top-level words that the lexer classes as keywords are turned back into identifiers so
        // they still reach the word tests below.
        t.keyword_as_identifier();
        if (t.kind != lex_identifier) {
            log_printf_level(0, "expected identitifier at line %d in file %s", t.line, name.c_str());
            return false;
        }
        text_ref word = t.view();
        if (word.equals_cstr("chunk")) {
            if (!parse_chunk(lex, name))
                return false;
        } else if (word.equals_cstr("start")) {
            if (!parse_numbers(lex, name, start_mask_))
                return false;
        } else {
            log_printf_level(0, "unexpected token at line %d in file %s", t.line, name.c_str());
            return false;
        }
    }
    if (chunks_.count > 0) {
        // A seed from set_seed makes the chunk order repeatable; otherwise the clock's
        // milliseconds choose it.
        generator_.seed(has_fixed_seed_ ? fixed_seed_ : uint64_t(clock::now_ms()));
        draw_ = rng64_range(generator_, 0, chunks_.count);
        // On a fresh player successor_mask_ is still all ones, so only the start mask limits the
        // first chunk.
        next_chunk(start_mask_);
    }
    return true;
}

void mood_player::next_chunk(uint64_t allowed)
{
    // The chunk being replaced becomes the tail and keeps sounding under the new one; any earlier
    // tail is dropped.
    tail_ = playing_;
    const int32_t n = chunks_.count;
    if (n > 0) {
        // limited keeps only the bits of existing chunks (all bits from 64 chunks up), so the draw
        // loop runs only when some existing chunk passes both masks. Example: 3 chunks, allowed
        // all ones, successor mask 0b1010: limited & mask is 0b10, and draws repeat until one
        // gives 1.
        uint64_t limited = n >= 64 ? allowed : allowed & ((uint64_t(1) << n) - 1);
        if (limited & successor_mask_) {
            for (;;) {
                int32_t index = int32_t(draw_.next());
                if ((allowed & successor_mask_) >> (index & 63) & 1) {
                    pending_.push(index);
                    break;
                }
            }
        }
    }
    // With no allowed successor nothing leads any more; read_block still mixes the tail into its
    // buffer but reports 0 frames, so read stops.
    if (pending_.count == 0) {
        playing_.reset();
        return;
    }
    const int32_t c = pending_[0];
    pending_.remove_at(0);
    // From here the new chunk's successor mask governs the next switch, which read_block requests
    // with every chunk allowed.
    successor_mask_ = chunks_[c].successor_mask;
    if (on_chunk_start)
        on_chunk_start(on_chunk_context, c);
    strong_ref<vfs_file> f = make_ref<vfs_file>();
    bool opened = f->open(chunks_[c].path, file_read, vfs_share_all);
    playing_ = make_ref<qvx_file>();
    // A file that fails to open or that open_holding rejects leaves nothing playing, with the same
    // effect as having no successor.
    if (!opened || !playing_->open_holding(strong_ref<stream>(f.get()))) {
        playing_.reset();
        return;
    }
    // A header may claim any length: the conversion is kept within int64.
    double frames = double(playing_->duration()) * double(playing_->sample_rate());
    int64_t length = frames >= 9.2e18 ? INT64_C(9200000000000000000) : frames > 0 ? int64_t(frames) : 0;
    // Example: a 10 s chunk at 44100 Hz has 441000 frames and leads for 220500 of them unless
    // marked full; the rest of it plays as the tail.
    play_left_ = length / (chunks_[c].full ? 1 : 2);
}

int32_t mood_player::read_block(int16_t* p, int32_t m, int32_t channels)
{
    int32_t delivered = 0;
    bool just_started = false;
    for (;;) {
        mix_buffer_.resize(m * channels);
        int32_t g = 0;
        if (playing_) {
            // A failed read counts as no frames.
            if (!playing_->read(p, m, channels, g, sample_int16))
                g = 0;
            delivered += g;
            play_left_ -= g;
            // The leading part is used up: the rest of this block is filled from the successor,
            // with the old chunk mixed under it as the new tail.
            if (play_left_ <= 0) {
                // A chunk that has just started and gives nothing ends the block, so a
                // run of chunks without frames cannot keep this loop turning.
                if (just_started && g == 0)
                    return delivered;
                next_chunk(~uint64_t(0));
                just_started = true;
                m -= g;
                p += size_t(g) * size_t(channels);
                if (m < 1)
                    return delivered;
                continue;
            }
        }
        // Frames the leading chunk did not give are silence under the tail.
        std::memset(p + size_t(g) * size_t(channels), 0, size_t(m - g) * size_t(channels) * 2);
        // Only the g2 frames the tail gave are mixed in; a failed or empty tail read ends the
        // tail.
        if (tail_) {
            int32_t g2 = 0;
            if (tail_->read(mix_buffer_.data, m, channels, g2, sample_int16) && g2 > 0) {
                const int16_t* t = mix_buffer_.data;
                for (int32_t i = 0; i < g2 * channels; ++i) {
                    int32_t sum = int32_t(p[i]) + t[i];
                    // Sums are clamped to the 16-bit range, so 30000 + 10000 gives 32767.
                    p[i] = int16_t(sum > 32767 ? 32767 : sum < -32768 ? -32768 : sum);
                }
            } else {
                tail_.reset();
            }
        }
        // delivered counts only frames given by leading chunks, so a block that has only a tail
        // reports 0.
        return delivered;
    }
}

bool mood_player::read(void* out, int32_t frames, int32_t channels, int32_t& delivered, int32_t format)
{
    delivered = 0;
    // Any valid request returns true; delivered may fall short of frames once the chunks run out.
    if (format != sample_int16 || frames < 0 || channels < 1 || (frames > 0 && !out))
        return false;
    int16_t* p = static_cast<int16_t*>(out);
    while (frames > 0) {
        int32_t m = frames < block_frames ? frames : block_frames;
        int32_t got = read_block(p, m, channels);
        delivered += got;
        frames -= got;
        p += size_t(got) * size_t(channels);
        // A block that gave nothing ends the request, since no chunk leads any more.
        if (got == 0)
            break;
    }
    return true;
}

}  // namespace tessel
