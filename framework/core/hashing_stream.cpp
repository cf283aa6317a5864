/*
 * Hashes every byte that passes through with SHA-512 while forwarding reads and writes to an
 * optional inner stream; without an inner stream it is a sink that accepts every write. finish
 * gives the digest.
 */
#include "framework/core/hashing_stream.h"

#include <algorithm>
#include <cstring>

namespace tessel {

hashing_stream::hashing_stream(stream* inner, int32_t caps) : caps_(caps), inner_(inner) {}

hashing_stream::~hashing_stream()
{
    if (inner_)
        inner_->flush();
}

// Whole blocks go to SHA-512 straight from the input; only a partial block is copied.
// Every call to sha512::update here is a multiple of the block size, so the message
// stays open until finish.
void hashing_stream::hash(const uint8_t* p, int32_t n)
{
    if (!p || n < 1)
        return;
    // Sends the largest multiple of the block size left in the input straight to SHA-512.
    auto compress_whole = [&] {
        int32_t whole = n - n % sha512::block_size;
        if (whole > 0) {
            hash_.update(p, whole);
            p += whole;
            n -= whole;
        }
    };
    if (buffered_ == 0)
        compress_whole();
    while (n > 0) {
        // Example with the 128-byte SHA-512 block: 40 bytes buffered and 300 arriving fill the
        // block with 88, compress it, send 128 more directly and keep the last 84.
        int32_t m = std::min(sha512::block_size - buffered_, n);
        std::memcpy(block_ + buffered_, p, size_t(m));
        buffered_ += m;
        p += m;
        n -= m;
        if (buffered_ == sha512::block_size) {
            hash_.update(block_, sha512::block_size);
            buffered_ = 0;
            compress_whole();
        }
    }
}

void hashing_stream::finish(uint8_t digest[sha512::digest_size])
{
    // Only the first finish feeds the buffered tail; later calls give the same digest.
    if (!hash_.finished()) {
        hash_.update(block_, buffered_);
        buffered_ = 0;
        hash_.finish();
    }
    hash_.digest(digest);
}

int32_t hashing_stream::caps() const
{
    return caps_;
}

bool hashing_stream::read(void* buffer, int32_t n, int32_t& done)
{
    done = 0;
    if (!inner_)
        return false;
    bool ok = inner_->read(buffer, n, done);
    // Only the bytes actually read are hashed, even when the read failed.
    hash(static_cast<const uint8_t*>(buffer), done);
    return ok;
}

bool hashing_stream::write(const void* data, int32_t n, int32_t& done)
{
    // Bytes are hashed before the inner write, so a short or failed write still counts all of them
    // in the digest.
    hash(static_cast<const uint8_t*>(data), n);
    if (!inner_) {
        done = std::max(n, 0);
        return true;
    }
    return inner_->write(data, n, done);
}

int64_t hashing_stream::tell()
{
    return inner_ ? inner_->tell() : -1;
}

bool hashing_stream::seek(int64_t offset, int origin)
{
    return inner_ && inner_->seek(offset, origin);
}

bool hashing_stream::truncate()
{
    return flush() && inner_ && inner_->truncate();
}

bool hashing_stream::flush()
{
    return inner_ ? inner_->flush() : true;
}

bool hashing_stream::close()
{
    if (!flush())
        return false;
    // Detaches the inner stream without closing it; afterwards reads fail and writes are only
    // hashed.
    inner_ = nullptr;
    return true;
}

}  // namespace tessel
