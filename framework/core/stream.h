// stream: the one abstract byte stream of the framework. Every reader and writer of
// bytes takes one: codecs, parsers, serialisers, archive members, files.
//
// Every stream carries a push-back stack for read_byte/unread_byte and a count of the
// bytes consumed through read_byte (lexers report positions with it). Streams are
// reference counted; a stream is used by one thread at a time and has no lock.
#pragma once

#include "framework/core/array.h"
#include "framework/core/ref_counted.h"

namespace tessel {

class string;

// Capability bits of stream::caps.
enum : int32_t {
    stream_open = 0x1,
    stream_readable = 0x2,
    stream_writable = 0x4,
    stream_seekable = 0x8,    // seek and tell work on absolute positions
    stream_append = 0x10,     // every write lands at the end of the data
    stream_buffered = 0x20,   // small reads are served from memory
};

class stream : public ref_counted {
public:
    // Origins of stream::seek.
    static constexpr int from_start = 0;
    static constexpr int from_current = 1;
    static constexpr int from_end = 2;

    // Size of the stack buffers of the helpers below.
    static constexpr int32_t copy_chunk = 8192;

    stream();
    ~stream() override;

    virtual int32_t caps() const = 0;
    // A short count is no failure: `done` says how many bytes moved.
    virtual bool read(void* buffer, int32_t n, int32_t& done);
    virtual bool write(const void* data, int32_t n, int32_t& done);
    // -1 when unknown.
    virtual int64_t tell();
    // By default measured by seeking to the end and back; -1 when unknown.
    virtual int64_t size();
    virtual bool seek(int64_t offset, int origin);
    virtual bool rewind();
    virtual void clear_unread();
    virtual bool seek_end();
    // Cuts the data at the current position.
    virtual bool truncate();
    // A new stream nobody holds yet, on the same data at the same position; or null.
    virtual stream* clone();
    // The stream's name for messages; empty by default.
    virtual string name();
    virtual bool flush();
    virtual bool close();
    virtual bool at_end();
    // The next byte as 0 to 255, or -1 at the end. Pushed-back bytes come first.
    virtual int read_byte();
    // Pushes a byte back for read_byte; a negative value (an end mark) is ignored.
    virtual void unread_byte(int value);
    virtual void set_char_count(int32_t count);
    // Files only (and the virtual file system's files); false elsewhere.
    virtual bool open(const string& path, int mode, int share);

    int32_t char_count() const { return char_count_; }

    // Reads a whole stream into `out`, with `spare` bytes of extra capacity behind the
    // data (callers put a terminating zero there); sizes beyond `limit` fail. A seekable
    // stream is read from its start wherever it stood, another one from where it is.
    static bool read_all(stream& source, array<uint8_t>& out, int32_t spare, int32_t limit);
    // A negative limit copies until the source ends; any other exactly that many bytes.
    static bool copy_from(stream& destination, stream& source, int64_t limit);
    // True only when the call succeeded and moved exactly n bytes.
    static bool read_exact(stream& s, void* buffer, int32_t n);
    static bool write_exact(stream& s, const void* data, int32_t n);
    // Skips n bytes forward (or seeks back for a negative n).
    static bool skip(stream& s, int64_t n);

protected:
    // The top of the push-back stack, removed; -1 when the stack is empty.
    int take_unread()
    {
        if (unread_stack_.count == 0)
            return -1;
        int value = unread_stack_.last();
        unread_stack_.pop();
        return value;
    }

    inline_array<int32_t, 8> unread_stack_;
    int32_t char_count_ = 0;
};

}  // namespace tessel
