// buffered_stream: a read buffer and a write buffer of fixed size in front of another
// stream, so byte-wise readers and small writes touch only memory and the inner stream
// sees reads and writes of the whole buffer size. The inner stream is not owned and no
// reference is held: its holder keeps it alive while the wrapper is used.
//
// Switching from reading to writing is expected to go through a seek; the buffered
// read-ahead is dropped on the way.
#pragma once

#include "framework/core/stream.h"

namespace tessel {

class buffered_stream : public stream {
public:
    // Every caller passes this size.
    static constexpr int32_t default_buffer_size = 8192;

    // A negative size gives no buffers: reads and writes then pass straight through.
    buffered_stream(stream* inner, int32_t buffer_size);
    // Writes the waiting bytes to the inner stream (its result is lost); leaves the
    // inner stream alone.
    ~buffered_stream() override;

    stream* inner() const { return inner_; }

    int32_t caps() const override;
    bool read(void* buffer, int32_t n, int32_t& done) override;
    bool write(const void* data, int32_t n, int32_t& done) override;
    int64_t tell() override;
    bool seek(int64_t offset, int origin) override;
    bool truncate() override;
    bool flush() override;
    // Flushes, then forgets the inner stream, which is neither closed nor flushed.
    bool close() override;
    // Answered from the read buffer while it holds bytes, without measuring the size.
    bool at_end() override;
    int read_byte() override;

private:
    // Flags beside the inner stream's capability bits, never reported by caps.
    static constexpr int32_t reading = 0x10000;
    static constexpr int32_t writing = 0x20000;

    bool write_waiting();

    int64_t position_ = 0;
    int32_t flags_ = 0;
    stream* inner_;
    int32_t buffer_size_;
    array<uint8_t> read_buffer_;
    int32_t read_index_ = 0;
    int32_t read_fill_ = 0;
    int32_t read_capacity_ = 0;
    array<uint8_t> write_buffer_;
    int32_t write_fill_ = 0;
    int32_t write_capacity_ = 0;
};

}  // namespace tessel
