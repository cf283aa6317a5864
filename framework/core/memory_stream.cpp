/*
 * Reads and writes bytes in memory through the stream interface, either over a borrowed region
 * (view_ set, read-only) or over the inline_array bytes_ it owns. Members test view_ to choose:
 * data() and length() answer from the view or from bytes_, and calls that change the size answer
 * false on a view. read, write, seek and read_byte share one position_, which may lie past the
 * end.
 */
#include "framework/core/memory_stream.h"

#include <algorithm>
#include <cstring>

namespace tessel {

memory_stream::memory_stream() = default;

// A negative length counts as 0. With null data view_ stays null, so the stream is an empty owning
// one.
memory_stream::memory_stream(const void* data, int32_t length)
    : view_(static_cast<const uint8_t*>(data)), view_length_(data ? std::max(length, 0) : 0)
{
}

memory_stream::memory_stream(const string& text)
    : view_(reinterpret_cast<const uint8_t*>(text.c_str())), view_length_(text.length()), text_(text)
{
}

memory_stream::~memory_stream() = default;

strong_ref<memory_stream> memory_stream::from_cstr(const char* text)
{
    if (!text)
        return make_ref<memory_stream>();
    return make_ref<memory_stream>(text, int32_t(std::strlen(text)));
}

strong_ref<memory_stream> memory_stream::from_data(const void* data, int32_t length)
{
    return make_ref<memory_stream>(data, length);
}

strong_ref<memory_stream> memory_stream::from_string(const string& text) { return make_ref<memory_stream>(text); }

bool memory_stream::clear()
{
    if (view_)
        return false;
    bytes_.resize(0);
    position_ = 0;
    return true;
}

bool memory_stream::reserve(int32_t n)
{
    if (view_)
        return false;
    bytes_.grow(n);
    return true;
}

bool memory_stream::release_storage()
{
    if (view_)
        return false;
    bytes_.release();
    position_ = 0;
    return true;
}

int32_t memory_stream::caps() const
{
    int32_t bits = stream_open | stream_readable | stream_seekable | stream_buffered;
    return view_ ? bits : bits | stream_writable;
}

bool memory_stream::read(void* buffer, int32_t n, int32_t& done)
{
    // Clamped at 0 so that a position past the end reads nothing: length 10, position 15 and n 4
    // give min(4, -5) = -5, then 0. The call still succeeds, with done 0.
    int32_t k = std::max(0, std::min(n, length() - position_));
    if (k > 0) {
        std::memcpy(buffer, data() + position_, size_t(k));
        position_ += k;
    }
    done = k;
    return true;
}

bool memory_stream::write(const void* source, int32_t n, int32_t& done)
{
    done = 0;
    // The last test rejects a write whose end would pass INT32_MAX, and it runs before position_ +
    // n is computed.
    if (view_ || n < 0 || (n > 0 && !source) || n > INT32_MAX - position_)
        return false;
    if (n == 0)
        return true;
    int32_t end = position_ + n;
    int32_t old_length = bytes_.count;
    if (end > old_length) {
        bytes_.resize(end);
        // A position past the end leaves a gap; it reads back as zeros.
        if (position_ > old_length)
            std::memset(bytes_.data + old_length, 0, size_t(position_ - old_length));
    }
    std::memcpy(bytes_.data + position_, source, size_t(n));
    position_ = end;
    done = n;
    return true;
}

int64_t memory_stream::tell()
{
    return position_;
}

int64_t memory_stream::size()
{
    return length();
}

bool memory_stream::seek(int64_t offset, int origin)
{
    // Any origin other than from_current and from_end counts from the start.
    int64_t target = offset;
    if (origin == from_current)
        target = int64_t(position_) + offset;
    else if (origin == from_end)
        target = int64_t(length()) + offset;
    if (target < INT32_MIN || target > INT32_MAX)
        return false;
    // A negative target lands on 0 instead of failing. A target past the end is kept, and a later
    // write fills the gap with zeros.
    position_ = target < 0 ? 0 : int32_t(target);
    return true;
}

bool memory_stream::truncate()
{
    if (view_)
        return false;
    int32_t old_length = bytes_.count;
    // Cuts the bytes at the position. When the position is past the end, the bytes are extended up
    // to it with zeros.
    bytes_.resize(position_);
    if (position_ > old_length)
        std::memset(bytes_.data + old_length, 0, size_t(position_ - old_length));
    return true;
}

stream* memory_stream::clone()
{
    // The copy is built in place in ref-counted heap memory; if that memory is null, the clone is
    // null.
    void* memory = ref_counted_heap_alloc(sizeof(memory_stream));
    if (!memory)
        return nullptr;
    memory_stream* copy = view_ ? new (memory) memory_stream(view_, view_length_)
                                : new (memory) memory_stream();
    // A string view's clone holds the text too; an owning stream's gets its own bytes.
    copy->text_ = text_;
    if (!view_)
        copy->bytes_.assign(bytes_.data, bytes_.count);
    copy->position_ = position_;
    return copy;
}

bool memory_stream::flush()
{
    return true;
}

bool memory_stream::close()
{
    return true;
}

int memory_stream::read_byte()
{
    // The count goes up first and comes down again only at the end of the data, so it counts each
    // byte delivered, including a non-negative result of take_unread.
    ++char_count_;
    int pushed = take_unread();
    if (pushed >= 0)
        return pushed;
    if (position_ < length())
        return data()[position_++];
    --char_count_;
    return -1;
}

}  // namespace tessel
