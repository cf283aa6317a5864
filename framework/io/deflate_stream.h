// deflate_stream: a write-only stream that compresses everything written to it into a
// sink stream, in one of the containers of container_format.h. Close finishes the
// compressed data (last block, trailer) and flushes the sink; flush pushes nothing out.
// The sink is not owned: its holder keeps it alive until this stream is destroyed and
// closes it afterwards. Destroying the stream without a close still finishes the data.
#pragma once

#include "framework/core/stream.h"
#include "framework/io/deflate.h"

namespace tessel {

class deflate_stream : public stream {
public:
    // Level clamped to 0..11. The gzip name, comment and time are set on compressor()
    // before the first write.
    deflate_stream(stream* sink, int32_t format, int32_t level);
    ~deflate_stream() override;

    deflate& compressor() { return deflate_; }

    int32_t caps() const override;
    bool read(void* buffer, int32_t n, int32_t& done) override;
    bool write(const void* data, int32_t n, int32_t& done) override;
    int64_t tell() override;
    bool seek(int64_t offset, int origin) override;
    bool truncate() override;
    stream* clone() override;
    bool flush() override;
    bool close() override;

private:
    deflate deflate_;
};

}  // namespace tessel
