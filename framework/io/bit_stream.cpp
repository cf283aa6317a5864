/*
 * Reading pulls bytes from the source into the 8192-byte buffer through fill, moves them into the
 * 64-bit bit buffer in ensure, and read_bits takes them off its low end. Writing packs bits into
 * pending_byte_ and hands every completed byte to the stream through emit, which also counts the
 * bytes. give_back has to run before any byte-level move of the cursor, or the whole bytes already
 * loaded into the bit buffer would be skipped. set_stream flushes the partial output byte before
 * it switches streams, then clears both halves.
 */
#include "framework/io/bit_stream.h"

#include "framework/core/stream.h"

#include <cstring>

namespace tessel {

bit_stream::bit_stream()
{
    // The buffer is sized once here; cursor and end point into it, so resizing it later would
    // leave them dangling.
    buffer.resize(buffer_size);
    reset_buffers();
}

bit_stream::bit_stream(stream* s) : bit_stream()
{
    stream_ = s;
}

void bit_stream::reset_buffers()
{
    cursor = buffer.data;
    end = buffer.data;
    bit_buffer = 0;
    bit_count = 0;
    pending_byte_ = 0;
    pending_bits_ = 0;
    byte_count = 0;
    input_ended_ = false;
    input_failed_ = false;
}

bool bit_stream::set_stream(stream* s)
{
    if (!flush())
        return false;
    stream_ = s;
    // The input limit is cleared here and not in reset_buffers, so set_input_limit has to be
    // called after set_stream.
    input_left_ = -1;
    reset_buffers();
    return true;
}

int32_t bit_stream::fill()
{
    give_back();
    int32_t kept = int32_t(end - cursor);
    // Moving the unread bytes to the front leaves buffer_size - kept bytes free for the read
    // below.
    if (cursor != buffer.data && kept > 0)
        std::memmove(buffer.data, cursor, size_t(kept));
    cursor = buffer.data;
    end = buffer.data + kept;
    // Without a stream, or after the end or a failure, the buffer is still compacted but the
    // stream is not asked again: the result is -1 once it has failed, 0 otherwise.
    if (!stream_ || input_ended_ || input_failed_)
        return input_failed_ ? -1 : 0;
    int32_t want = buffer_size - kept;
    // Example: input_left_ 100 and kept 10 turn a want of 8182 into 100.
    if (input_left_ >= 0 && input_left_ < want)
        want = int32_t(input_left_);
    // An exhausted limit counts as the end of the input, with no read.
    if (want == 0) {
        input_ended_ = true;
        return 0;
    }
    int32_t got = 0;
    // A read that reports a count outside 0..want is treated like a failed read.
    if (!stream_->read(buffer.data + kept, want, got) || got < 0 || got > want) {
        input_failed_ = true;
        return -1;
    }
    if (got == 0)
        input_ended_ = true;
    if (input_left_ >= 0)
        input_left_ -= got;
    end += got;
    return got;
}

bool bit_stream::ensure(int n)
{
    while (int(bit_count) < n) {
        // fill gives the bit buffer's whole bytes back first, so at the end of the
        // input they are loaded again below and the shortfall stays visible.
        if (cursor == end && fill() <= 0) {
            // At the end of the input, fill has put the bit buffer's whole bytes back, so they are
            // loaded again here along with whatever else remains.
            while (int(bit_count) < n && cursor < end) {
                // Each byte goes above the bits already held, which keeps the least significant
                // bit first.
                bit_buffer |= uint64_t(*cursor++) << bit_count;
                bit_count += 8;
            }
            return int(bit_count) >= n;
        }
        bit_buffer |= uint64_t(*cursor++) << bit_count;
        bit_count += 8;
    }
    return true;
}

bool bit_stream::read_bits(uint32_t& value, int n)
{
    if (n == 0) {
        value = 0;
        return true;
    }
    if (!ensure(n))
        return false;
    // The mask is built in 64 bits, so n = 32 gives 0xFFFFFFFF without an out-of-range shift.
    value = uint32_t(bit_buffer & ((uint64_t(1) << n) - 1));
    bit_buffer >>= n;
    bit_count -= uint32_t(n);
    return true;
}

bool bit_stream::read_bits_wide(uint32_t& value, int n)
{
    if (n <= 24)
        return read_bits(value, n);
    uint32_t low = 0;
    uint32_t high = 0;
    if (!read_bits(low, 24) || !read_bits(high, n - 24))
        return false;
    // Example: n = 32 reads 24 low bits, then 8 bits that land at bits 24 to 31.
    value = low | high << 24;
    return true;
}

bool bit_stream::read_byte(uint8_t& byte)
{
    uint32_t v = 0;
    if (!read_bits(v, 8))
        return false;
    byte = uint8_t(v);
    return true;
}

bool bit_stream::skip_buffered(int32_t n)
{
    // Giving back first makes the whole bytes of the bit buffer count as buffered, so the check
    // and the skip both start at the true read position.
    give_back();
    if (n < 0 || end - cursor < n)
        return false;
    // The partial byte's bits stay; only whole bytes behind them are skipped.
    if (bit_count != 0)
        return false;
    cursor += n;
    return true;
}

bool bit_stream::emit(const uint8_t* bytes, int32_t n)
{
    if (n <= 0)
        return true;
    // byte_count only grows after a complete write.
    if (!stream_ || !stream::write_exact(*stream_, bytes, n))
        return false;
    byte_count += uint64_t(n);
    return true;
}

bool bit_stream::write_bits(uint32_t value, int n)
{
    uint8_t collected[8];
    int32_t count = 0;
    // Byte-aligned fast path: whole bytes go straight out. Example: n = 13 emits the low byte and
    // leaves 5 bits for the loop.
    if (pending_bits_ == 0 && n >= 8) {
        int whole = n / 8;
        for (int i = 0; i < whole; ++i)
            collected[count++] = uint8_t(value >> (8 * i));
        if (!emit(collected, count))
            return false;
        count = 0;
        // With whole == 4 a shift by 32 would be undefined, so value becomes 0 directly.
        value = whole == 4 ? 0 : value >> (8 * whole);
        n -= 8 * whole;
    }
    while (n > 0) {
        int room = 8 - pending_bits_;
        int take = n < room ? n : room;
        // New bits fill the pending byte upward from its lowest free bit. Example: 3 bits pending
        // and n = 10 take 5 bits to complete the byte, then 5 more start the next one.
        pending_byte_ |= uint8_t((value & ((1u << take) - 1)) << pending_bits_);
        pending_bits_ = uint8_t(pending_bits_ + take);
        value = take == 32 ? 0 : value >> take;
        n -= take;
        if (pending_bits_ == 8) {
            collected[count++] = pending_byte_;
            pending_byte_ = 0;
            pending_bits_ = 0;
            // Sending out every four collected bytes keeps collected within its eight slots.
            if (count == 4) {
                if (!emit(collected, count))
                    return false;
                count = 0;
            }
        }
    }
    // Sends the bytes still collected; a count of 0 writes nothing and succeeds.
    return emit(collected, count);
}

bool bit_stream::write_byte(uint8_t byte)
{
    return write_bits(byte, 8);
}

bool bit_stream::write_bytes(const void* data, int32_t n)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // On a byte boundary the bytes pass through unchanged; otherwise each one is shifted in
    // through write_bits.
    if (pending_bits_ == 0)
        return emit(p, n);
    for (int32_t i = 0; i < n; ++i) {
        if (!write_bits(p[i], 8))
            return false;
    }
    return true;
}

bool bit_stream::align()
{
    align_input();
    if (pending_bits_ == 0)
        return true;
    uint8_t b = pending_byte_;
    pending_byte_ = 0;
    pending_bits_ = 0;
    // The unused high bits are already zero, because pending_byte_ starts at 0 and bits are only
    // ORed in.
    return emit(&b, 1);
}

bool bit_stream::flush()
{
    if (!stream_)
        return true;
    // align pads a partial output byte with zero bits, so anything written after a flush starts on
    // a new byte.
    if (!align())
        return false;
    return stream_->flush();
}

bool bit_stream::finish(bool force)
{
    bool ok = flush();
    // With force the stream is dropped even though its flush failed.
    if (ok || force)
        stream_ = nullptr;
    return ok;
}

}  // namespace tessel
