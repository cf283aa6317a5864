// filter_stream: a pass-through stream over another stream (not owned) that hands every
// block it reads to a delegate, which may change the bytes in place. The inflating
// stream decrypts zip data with it before the decoder sees the bytes.
#pragma once

#include "framework/core/delegate.h"
#include "framework/core/stream.h"

namespace tessel {

class filter_stream : public stream {
public:
    using read_hook = delegate<void(uint8_t*, int32_t)>;

    filter_stream() = default;
    ~filter_stream() override;

    void set_inner(stream* inner) { inner_ = inner; }
    stream* inner() const { return inner_; }
    void set_on_read(const read_hook& hook) { on_read_ = hook; }

    int32_t caps() const override;
    bool read(void* buffer, int32_t n, int32_t& done) override;
    // Passes the bytes on unchanged, in pieces of at most 8 bytes.
    bool write(const void* data, int32_t n, int32_t& done) override;
    int64_t tell() override;
    bool seek(int64_t offset, int origin) override;
    bool rewind() override;
    bool truncate() override { return false; }
    bool flush() override;
    // The inner stream stays open.
    bool close() override { return true; }
    bool at_end() override;

private:
    stream* inner_ = nullptr;
    read_hook on_read_;
};

}  // namespace tessel
