// memory_stream: a stream over bytes in memory. Either a view that reads the caller's
// bytes without copying them (the caller keeps them alive for the life of the stream
// and of its clones), a view of a string that holds a reference to the string (so
// the stream and every clone share the text, however large, on any thread), or an
// owning stream that reads and writes a growing buffer of its own, which a clone
// copies. The kind is fixed at construction. Sizes and positions are 32-bit.
#pragma once

#include "framework/core/stream.h"
#include "framework/core/string.h"

namespace tessel {

class memory_stream : public stream {
public:
    // An empty owning stream.
    memory_stream();
    // A view of `length` bytes; null data gives an empty owning stream instead.
    memory_stream(const void* data, int32_t length);
    // A read-only view of the text that keeps the text alive; clones share it.
    explicit memory_stream(const string& text);
    ~memory_stream() override;

    // New heap streams. from_cstr views a zero-terminated text (a null text gives an
    // empty owning stream); from_data views `length` bytes.
    static strong_ref<memory_stream> from_cstr(const char* text);
    static strong_ref<memory_stream> from_data(const void* data, int32_t length);
    static strong_ref<memory_stream> from_string(const string& text);

    bool is_view() const { return view_ != nullptr; }
    // The viewed bytes, or the owned ones.
    const uint8_t* data() const { return view_ ? view_ : bytes_.data; }
    uint8_t* owned_data() { return bytes_.data; }
    int32_t length() const { return view_ ? view_length_ : bytes_.count; }
    int32_t position() const { return position_; }

    // Owning streams only (false on a view): length and position 0, storage kept.
    bool clear();
    // Owning streams only: capacity for at least n bytes.
    bool reserve(int32_t n);
    // Owning streams only: frees the storage, length and position 0.
    bool release_storage();

    int32_t caps() const override;
    bool read(void* buffer, int32_t n, int32_t& done) override;
    bool write(const void* data, int32_t n, int32_t& done) override;
    int64_t tell() override;
    int64_t size() override;
    bool seek(int64_t offset, int origin) override;
    bool truncate() override;
    stream* clone() override;
    bool flush() override;
    bool close() override;
    int read_byte() override;

private:
    const uint8_t* view_ = nullptr;
    inline_array<uint8_t, 64> bytes_;
    int32_t position_ = 0;
    int32_t view_length_ = 0;
    string text_;  // the viewed text of a string view
};

}  // namespace tessel
