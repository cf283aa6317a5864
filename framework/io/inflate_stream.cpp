/*
 * Adapts the inflate decoder to the stream interface. It can take ownership of the source, and it
 * can route the source's bytes through filter_ to be decrypted before they reach the decoder.
 */
#include "framework/io/inflate_stream.h"

namespace tessel {

inflate_stream::inflate_stream(stream* source, int32_t format, bool own)
{
    decoder_.set_format(format);
    // The source's current position is where rewind returns to.
    decoder_.set_source(source, true);
    if (own)
        owned_source_ = source;
}

inflate_stream::inflate_stream(int32_t format)
{
    decoder_.set_format(format);
}

inflate_stream::~inflate_stream()
{
    close();
}

bool inflate_stream::open(stream* source, const zip_keys* keys, bool own)
{
    owned_source_.reset();
    if (own)
        owned_source_ = source;
    stream* from = source;
    if (keys) {
        // keys_ advances as bytes are decrypted; initial_keys_ is kept so rewind can start
        // decryption over.
        keys_.copy_words(*keys);
        initial_keys_.copy_words(*keys);
        filter_.set_inner(source);
        filter_stream::read_hook hook;
        // decrypt is bound as the filter's read hook, and the decoder reads from filter_ instead
        // of from the source.
        hook.bind_method<&inflate_stream::decrypt>(this);
        filter_.set_on_read(hook);
        from = &filter_;
    }
    return decoder_.set_source(from, true);
}

void inflate_stream::decrypt(uint8_t* bytes, int32_t n)
{
    keys_.decrypt(bytes, n);
}

int32_t inflate_stream::caps() const
{
    return stream_open | stream_readable | stream_buffered;
}

bool inflate_stream::read(void* buffer, int32_t n, int32_t& done)
{
    return decoder_.read(buffer, n, done);
}

int inflate_stream::read_byte()
{
    // char_count_ is raised first and lowered again when no byte came, so it counts only the bytes
    // returned.
    ++char_count_;
    int b = take_unread();
    if (b < 0)
        b = decoder_.read_byte();
    if (b < 0)
        --char_count_;
    return b;
}

int64_t inflate_stream::size()
{
    uint32_t known = decoder_.known_size();
    // A known size of 0 is treated as unknown.
    return known != 0 ? int64_t(known) : -1;
}

bool inflate_stream::rewind()
{
    // The keys are restored before the decoder rewinds, so decryption restarts together with the
    // compressed data.
    keys_.copy_words(initial_keys_);
    return decoder_.rewind();
}

bool inflate_stream::at_end()
{
    return decoder_.is_done() && !decoder_.has_unread();
}

bool inflate_stream::close()
{
    filter_.close();
    decoder_.detach();
    owned_source_.reset();
    return true;
}

}  // namespace tessel
