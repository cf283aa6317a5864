// hashing_stream: a stream that feeds SHA-512 with every byte passing through it,
// written to it or read through it from an inner stream. Without an inner stream it
// is a pure sink. The inner stream is not owned and no reference is held.
#pragma once

#include "framework/core/sha512.h"
#include "framework/core/stream.h"

namespace tessel {

class hashing_stream : public stream {
public:
    explicit hashing_stream(stream* inner = nullptr, int32_t caps = 0);
    // Flushes the inner stream when there is one.
    ~hashing_stream() override;

    // Hashes the bytes still buffered, which ends the message, and gives the digest.
    void finish(uint8_t digest[sha512::digest_size]);

    stream* inner() const { return inner_; }

    int32_t caps() const override;
    bool read(void* buffer, int32_t n, int32_t& done) override;
    bool write(const void* data, int32_t n, int32_t& done) override;
    int64_t tell() override;
    bool seek(int64_t offset, int origin) override;
    bool truncate() override;
    bool flush() override;
    // Flushes and, when that succeeds, forgets the inner stream.
    bool close() override;

private:
    void hash(const uint8_t* p, int32_t n);

    int32_t caps_;
    uint8_t block_[sha512::block_size];
    int32_t buffered_ = 0;
    sha512 hash_;
    stream* inner_;
};

}  // namespace tessel
