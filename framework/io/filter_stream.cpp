/*
 * Forwards each stream call to the inner stream and returns a failure or neutral value when none
 * is set. read hands each filled block to the on_read_ hook, which may change it in place before
 * the caller sees it.
 */
#include "framework/io/filter_stream.h"

#include <cstring>

namespace tessel {

filter_stream::~filter_stream() = default;

int32_t filter_stream::caps() const
{
    return inner_ ? inner_->caps() : 0;
}

bool filter_stream::read(void* buffer, int32_t n, int32_t& done)
{
    done = 0;
    if (!inner_ || !inner_->read(buffer, n, done))
        return false;
    // The hook sees only the bytes actually read, so an empty read never calls it.
    if (done > 0)
        on_read_(static_cast<uint8_t*>(buffer), done);
    return true;
}

bool filter_stream::write(const void* data, int32_t n, int32_t& done)
{
    done = 0;
    if (n == 0)
        return true;
    if (n < 0 || !inner_)
        return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        uint8_t piece[8];
        int32_t k = n < 8 ? n : 8;
        std::memcpy(piece, p, size_t(k));
        int32_t wrote = 0;
        if (!inner_->write(piece, k, wrote))
            return false;
        // done adds up whatever the inner stream reports for each piece.
        done += wrote;
        p += k;
        n -= k;
    }
    return true;
}

int64_t filter_stream::tell()
{
    return inner_ ? inner_->tell() : -1;
}

bool filter_stream::seek(int64_t offset, int origin)
{
    return inner_ && inner_->seek(offset, origin);
}

bool filter_stream::rewind()
{
    return inner_ && inner_->rewind();
}

bool filter_stream::flush()
{
    return !inner_ || inner_->flush();
}

bool filter_stream::at_end()
{
    return !inner_ || inner_->at_end();
}

}  // namespace tessel
