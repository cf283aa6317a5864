/*
 * Gives the stream base class its default behaviour. Reads, writes, seeks, truncate, clone and
 * open fail, while flush and close succeed, and size and at_end are built from tell and seek, so a
 * subclass overrides only what it supports. read_byte and unread_byte keep char_count_ in step
 * with the push-back stack. The static helpers move data in copy_chunk pieces through a stack
 * buffer and go through read_exact and write_exact, so a short transfer counts as a failure.
 */
#include "framework/core/stream.h"

#include "framework/core/string.h"

#include <algorithm>

namespace tessel {

stream::stream() = default;
stream::~stream() = default;

bool stream::read(void*, int32_t, int32_t& done)
{
    // Sets done to 0 as well as failing, so a caller that reads done after a false result sees no
    // bytes moved.
    done = 0;
    return false;
}

bool stream::write(const void*, int32_t, int32_t& done)
{
    done = 0;
    return false;
}

int64_t stream::tell()
{
    return -1;
}

int64_t stream::size()
{
    // Example: at position 10 of a 50-byte stream, the seek to the end makes tell give 50, then it
    // seeks back to 10 so the caller's position is kept.
    int64_t here = tell();
    if (here < 0)
        return -1;
    if (!seek(0, from_end))
        return -1;
    int64_t end = tell();
    seek(here, from_start);
    return end;
}

bool stream::seek(int64_t, int)
{
    return false;
}

bool stream::rewind()
{
    return seek(0, from_start);
}

void stream::clear_unread()
{
    unread_stack_.clear();
}

bool stream::seek_end()
{
    return seek(0, from_end);
}

bool stream::truncate()
{
    return false;
}

stream* stream::clone()
{
    return nullptr;
}

string stream::name()
{
    return string();
}

bool stream::flush()
{
    return true;
}

bool stream::close()
{
    return true;
}

bool stream::at_end()
{
    int64_t here = tell();
    // A stream whose tell or size is unknown is never at its end by this test.
    return here >= 0 && here == size();
}

int stream::read_byte()
{
    // Counted up front and taken back below when no byte comes, so the count grows only for bytes
    // actually returned.
    ++char_count_;
    // Pushed-back bytes are returned before any new data from read.
    int pushed = take_unread();
    if (pushed >= 0)
        return pushed;
    uint8_t byte = 0;
    int32_t done = 0;
    if (read(&byte, 1, done) && done == 1)
        return byte;
    --char_count_;
    return -1;
}

void stream::unread_byte(int value)
{
    // Lets a caller pass back read_byte's -1 end mark without effect.
    if (value < 0)
        return;
    unread_stack_.push(value);
    // Undoes the count read_byte added for this byte, so reading it again leaves char_count_
    // unchanged overall.
    --char_count_;
}

void stream::set_char_count(int32_t count)
{
    char_count_ = count;
}

bool stream::open(const string&, int, int)
{
    return false;
}

bool stream::read_exact(stream& s, void* buffer, int32_t n)
{
    int32_t done = 0;
    return s.read(buffer, n, done) && done == n;
}

bool stream::write_exact(stream& s, const void* data, int32_t n)
{
    int32_t done = 0;
    return s.write(data, n, done) && done == n;
}

bool stream::read_all(stream& source, array<uint8_t>& out, int32_t spare, int32_t limit)
{
    if (spare < 0)
        return false;
    out.resize(0);
    // Seekable path: one allocation of size + spare, then one exact read from the start. Example:
    // a 100-byte file with spare 1 and limit 4096 gets capacity 101 and length 100.
    if (source.caps() & stream_seekable) {
        int64_t size = source.size();
        if (size < 0 || size + spare > limit)
            return false;
        if (!source.rewind())
            return false;
        out.grow(int32_t(size + spare));
        out.resize(int32_t(size));
        return size == 0 || read_exact(source, out.data, int32_t(size));
    }
    // Other streams are read to their end in chunks, failing as soon as the running total exceeds
    // limit; spare is not reserved on this path.
    uint8_t piece[copy_chunk];
    int64_t total = 0;
    for (;;) {
        int32_t done = 0;
        if (!source.read(piece, copy_chunk, done))
            return false;
        if (done == 0)
            return true;
        total += done;
        if (total > limit)
            return false;
        out.append(piece, done);
    }
}

bool stream::copy_from(stream& destination, stream& source, int64_t limit)
{
    uint8_t piece[copy_chunk];
    // A negative limit copies until read reports 0 bytes; each piece read must be written in full.
    if (limit < 0) {
        for (;;) {
            int32_t done = 0;
            if (!source.read(piece, copy_chunk, done))
                return false;
            if (done == 0)
                return true;
            if (!write_exact(destination, piece, done))
                return false;
        }
    }
    // A fixed count: each piece must be read and written in full, so a source that ends early
    // makes the copy fail.
    while (limit > 0) {
        int32_t m = int32_t(std::min<int64_t>(limit, copy_chunk));
        if (!read_exact(source, piece, m) || !write_exact(destination, piece, m))
            return false;
        limit -= m;
    }
    return true;
}

bool stream::skip(stream& s, int64_t n)
{
    // Negative n and seekable streams use a relative seek; other streams read and discard n bytes
    // in pieces.
    if (n < 0 || (s.caps() & stream_seekable))
        return s.seek(n, from_current);
    uint8_t piece[copy_chunk];
    while (n > 0) {
        int32_t m = int32_t(std::min<int64_t>(n, copy_chunk));
        if (!read_exact(s, piece, m))
            return false;
        n -= m;
    }
    return true;
}

}  // namespace tessel
