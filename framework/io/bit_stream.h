// bit_stream: DEFLATE's bit order over a stream, least significant bit first.
//
// The reading half keeps up to 8192 bytes read ahead from its source and a 64-bit bit
// buffer. Bits above `bit_count` in the buffer are either zero or the very next bits
// of the input, so loading a byte twice (the inflater's word-wide refill) is harmless,
// and the whole bytes held in the bit buffer can always be given back to the byte
// buffer (`give_back`) before byte-aligned reads. The inflater works on the fields
// directly in its hot loop.
//
// The writing half packs bits into bytes for the deflater; it keeps no buffer of its
// own, so the sink sees many small writes.
#pragma once

#include "framework/core/array.h"

namespace tessel {

class stream;

class bit_stream {
public:
    static constexpr int32_t buffer_size = 8192;

    bit_stream();
    explicit bit_stream(stream* s);

    // Flushes the old stream (failure: false, nothing changes), then attaches the new one
    // with empty buffers and a zero byte count.
    bool set_stream(stream* s);
    stream* get_stream() const { return stream_; }

    // Reading. The source is never asked for more than `limit` bytes in all (negative:
    // no limit); the count restarts with set_stream.
    void set_input_limit(int64_t limit) { input_left_ = limit; }
    // Tries to hold at least n bits (n <= 56) in the bit buffer; false when the input
    // ends or fails first (whatever there was is loaded).
    bool ensure(int n);
    // n up to 32; false when fewer bits are left.
    bool read_bits(uint32_t& value, int n);
    // 24 bits and then the rest, n up to 32.
    bool read_bits_wide(uint32_t& value, int n);
    bool read_byte(uint8_t& byte);
    // Moves the read cursor by n bytes when n bytes are buffered; false otherwise.
    bool skip_buffered(int32_t n);
    // Drops the bits of a partly consumed byte (reading side of align).
    void align_input()
    {
        int drop = bit_count & 7;
        bit_buffer >>= drop;
        bit_count -= drop;
    }
    // Puts the whole bytes of the bit buffer back in front of the cursor.
    void give_back()
    {
        cursor -= bit_count >> 3;
        bit_count &= 7;
        bit_buffer &= (uint64_t(1) << bit_count) - 1;
    }
    // Gives back, moves the unread bytes to the front and reads more from the source.
    // The count of new bytes (0 at the end of the input), or -1 when the source failed.
    int32_t fill();
    bool input_ended() const { return input_ended_; }
    bool input_failed() const { return input_failed_; }

    // Writing.
    bool write_bits(uint32_t value, int n);
    bool write_byte(uint8_t byte);
    bool write_bytes(const void* data, int32_t n);
    // Drops the bits of a partly read byte and writes out a pending partial byte (its
    // unused high bits zero).
    bool align();
    // align, then the stream's flush; true without a stream.
    bool flush();
    // flush, and forget the stream when the flush succeeded or `force` is set.
    bool finish(bool force);

    uint64_t byte_count = 0;  // bytes written to the sink

    // Reader state, used directly by the inflater.
    array<uint8_t> buffer;
    const uint8_t* cursor = nullptr;
    const uint8_t* end = nullptr;
    uint64_t bit_buffer = 0;
    uint32_t bit_count = 0;

private:
    void reset_buffers();
    bool emit(const uint8_t* bytes, int32_t n);

    stream* stream_ = nullptr;
    int64_t input_left_ = -1;
    bool input_ended_ = false;
    bool input_failed_ = false;
    uint8_t pending_byte_ = 0;
    uint8_t pending_bits_ = 0;
};

}  // namespace tessel
