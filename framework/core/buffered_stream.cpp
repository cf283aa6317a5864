/*
 * Puts fixed read and write buffers between callers and an inner stream, with position_ as the
 * logical position the caller sees. The stream is in at most one mode at a time, marked by the
 * reading and writing flags. A read flushes pending writes first, a write drops unread read-ahead
 * and seeks the inner stream back first, and flush clears both flags. A seek inside the read-ahead
 * only moves read_index_; other seeks, truncate and close flush first.
 */
#include "framework/core/buffered_stream.h"

#include <algorithm>
#include <cstring>

namespace tessel {

buffered_stream::buffered_stream(stream* inner, int32_t buffer_size)
    : inner_(inner), buffer_size_(buffer_size)
{
    if (inner_) {
        // Starts in neither mode, whatever the inner stream reports in the bits used for reading
        // and writing.
        flags_ = inner_->caps() & ~(reading | writing);
        if (flags_ & stream_seekable)
            position_ = inner_->tell();
    }
    // With a negative size both capacities stay zero, so read and write pass straight through; a
    // size of zero ends the same way below.
    if (buffer_size_ < 0)
        return;
    if (flags_ & stream_readable) {
        read_buffer_.resize(buffer_size_);
        read_capacity_ = buffer_size_;
    }
    if (flags_ & stream_writable) {
        write_buffer_.resize(buffer_size_);
        write_capacity_ = buffer_size_;
    }
}

buffered_stream::~buffered_stream()
{
    write_waiting();
}

int32_t buffered_stream::caps() const
{
    return (flags_ & ~(reading | writing)) | stream_buffered;
}

// Hands every waiting byte to the inner stream; those not taken stay waiting.
bool buffered_stream::write_waiting()
{
    if (write_fill_ == 0)
        return true;
    if (!inner_)
        return false;
    int32_t done = 0;
    bool ok = inner_->write(write_buffer_.data, write_fill_, done);
    if (!ok || done != write_fill_)
        return false;
    write_fill_ = 0;
    return true;
}

bool buffered_stream::flush()
{
    // Read-ahead beyond the logical position is dropped; put the inner stream back
    // where the reader stands so a following write or seek starts from there.
    bool ahead = read_index_ < read_fill_;
    read_index_ = 0;
    read_fill_ = 0;
    if (ahead && inner_ && (flags_ & stream_seekable))
        inner_->seek(position_, from_start);
    if (!write_waiting())
        return false;
    flags_ &= ~(reading | writing);
    return true;
}

bool buffered_stream::read(void* buffer, int32_t n, int32_t& done)
{
    done = 0;
    if (!inner_ || ((flags_ & writing) && !flush()))
        return false;
    flags_ |= reading;
    if (n <= 0)
        return true;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    if (read_capacity_ == 0) {
        bool ok = inner_->read(out, n, done);
        position_ += done;
        return ok;
    }
    if (n <= read_fill_ - read_index_) {
        std::memcpy(out, read_buffer_.data + read_index_, size_t(n));
        read_index_ += n;
        position_ += n;
        done = n;
        return true;
    }
    bool ok = true;
    int32_t copied = 0;
    // Drains what the buffer holds, then refills it a whole capacity at a time: with 2 bytes left
    // and n = 10, the first pass copies 2, the refill brings up to 8192 bytes, and the second pass
    // copies 8.
    while (copied < n) {
        if (read_index_ >= read_fill_) {
            read_index_ = 0;
            read_fill_ = 0;
            int32_t got = 0;
            if (!inner_->read(read_buffer_.data, read_capacity_, got)) {
                ok = false;
                break;
            }
            read_fill_ = got;
        }
        int32_t available = read_fill_ - read_index_;
        if (available == 0)
            break;  // the inner stream is at its end
        int32_t m = std::min(available, n - copied);
        std::memcpy(out + copied, read_buffer_.data + read_index_, size_t(m));
        read_index_ += m;
        copied += m;
    }
    done = copied;
    position_ += copied;
    return ok;
}

bool buffered_stream::write(const void* data, int32_t n, int32_t& done)
{
    done = 0;
    // Bytes taken after close could never reach anything.
    if (!inner_ || ((flags_ & reading) && !flush()))
        return false;
    flags_ |= writing;
    // A zero count succeeds and a negative one fails, both taking nothing.
    if (n <= 0)
        return n == 0;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    if (write_capacity_ == 0) {
        bool ok = inner_->write(in, n, done);
        position_ += done;
        return ok;
    }
    if (n <= write_capacity_ - write_fill_) {
        std::memcpy(write_buffer_.data + write_fill_, in, size_t(n));
        write_fill_ += n;
        position_ += n;
        done = n;
        return true;
    }
    bool ok = true;
    int32_t taken = 0;
    // Fills the buffer piece by piece, handing it to the inner stream each time it is full: with
    // capacity 8192, fill 8000 and n = 500, 192 bytes top it up, it is written out, and the other
    // 308 stay waiting.
    while (taken < n) {
        if (write_fill_ == write_capacity_ && !write_waiting()) {
            ok = false;
            break;
        }
        int32_t m = std::min(write_capacity_ - write_fill_, n - taken);
        std::memcpy(write_buffer_.data + write_fill_, in + taken, size_t(m));
        write_fill_ += m;
        taken += m;
    }
    done = taken;
    position_ += taken;
    return ok;
}

int64_t buffered_stream::tell()
{
    return (flags_ & stream_seekable) ? position_ : -1;
}

bool buffered_stream::seek(int64_t offset, int origin)
{
    if (!inner_)
        return false;
    // Pending writes rule out serving the seek from read-ahead, so only an empty write buffer
    // tries the short path.
    if (write_fill_ == 0) {
        int64_t target = offset;
        if (origin == from_current) {
            target = position_ + offset;
        } else if (origin == from_end) {
            int64_t inner_size = inner_->size();
            if (inner_size < 0)
                return false;
            target = inner_size + offset;
        }
        int64_t ahead = target - position_;
        // A forward move within the read-ahead only skips buffered bytes: from position_ 100 with
        // 40 bytes unread, seek(30, from_current) gives target 130, and read_index_ moves by 30.
        if (ahead >= 0 && ahead <= read_fill_ - read_index_) {
            read_index_ += int32_t(ahead);
            position_ = target;
            return true;
        }
    }
    if (!flush())
        return false;
    // The inner stream is first put at the logical position, so a from_current offset counts from
    // where the caller stands and not from the end of the read-ahead.
    if (!inner_->seek(position_, from_start) || !inner_->seek(offset, origin))
        return false;
    position_ = inner_->tell();
    return true;
}

bool buffered_stream::truncate()
{
    if (!flush() || !inner_)
        return false;
    // Truncates at the caller's position rather than wherever the inner stream's reads left it.
    if (flags_ & stream_seekable)
        inner_->seek(position_, from_start);
    return inner_->truncate();
}

bool buffered_stream::close()
{
    if (!flush())
        return false;
    inner_ = nullptr;
    return true;
}

bool buffered_stream::at_end()
{
    if (read_index_ < read_fill_)
        return false;
    return stream::at_end();
}

int buffered_stream::read_byte()
{
    // Counted first and taken back below when no byte comes, so char_count_ counts only bytes
    // returned.
    ++char_count_;
    // A non-negative value from take_unread is returned before the buffer is touched.
    int pushed = take_unread();
    if (pushed >= 0)
        return pushed;
    if (read_index_ < read_fill_) {
        ++position_;
        return read_buffer_.data[read_index_++];
    }
    uint8_t byte = 0;
    int32_t done = 0;
    if (read(&byte, 1, done) && done == 1)
        return byte;
    --char_count_;
    return -1;
}

}  // namespace tessel
