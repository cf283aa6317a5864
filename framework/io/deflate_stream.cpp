#include "framework/io/deflate_stream.h"

namespace tessel {

deflate_stream::deflate_stream(stream* sink, int32_t format, int32_t level)
{
    deflate_.set_sink(sink);
    deflate_.set_format(format);
    deflate_.set_level(level);
}

deflate_stream::~deflate_stream()
{
    // Nobody can see the result any more; a caller that needs it closes first.
    deflate_.finish_stream();
}

int32_t deflate_stream::caps() const
{
    return stream_open | stream_writable | stream_buffered;
}

bool deflate_stream::read(void*, int32_t, int32_t& done)
{
    done = 0;
    return false;
}

bool deflate_stream::write(const void* data, int32_t n, int32_t& done)
{
    return deflate_.write(data, n, done);
}

int64_t deflate_stream::tell()
{
    return -1;
}

bool deflate_stream::seek(int64_t, int)
{
    return false;
}

bool deflate_stream::truncate()
{
    return false;
}

stream* deflate_stream::clone()
{
    return nullptr;
}

bool deflate_stream::flush()
{
    // Compressed data leaves only at close: a flush mid-stream would cost a block.
    return true;
}

bool deflate_stream::close()
{
    return deflate_.finish_stream();
}

}  // namespace tessel
