// string: the framework's text type. One pointer to a reference-counted UTF-8 buffer
// that copies share; a change first makes the buffer private (copy on write). Null is
// the empty string. Buffers are wiped before they are freed, since they hold user
// texts, engine lines and paths.
//
// Narrow input (C strings, byte ranges) is taken in the process default encoding
// (UTF-8 in practice) and stored as UTF-8. Character arguments are code points,
// UTF-8 encoded before use.
//
// Search, editing, formatting and stream storage are in string_ops.cpp.
#pragma once

#include "framework/core/array.h"
#include "framework/core/text_ref.h"

#include <atomic>
#include <cstdarg>

namespace tessel {

class block_pool_release;
class stream;
struct utf8_iterator;

// One heap block of capacity + 24 bytes.
struct string_buffer {
    int32_t capacity;  // text bytes the block holds, without the terminating zero
    int32_t length;
    std::atomic<uint32_t> hash;       // cached hash_bytes of the text; 0: not computed
    std::atomic<int32_t> refcount;    // string values sharing the block
    std::atomic<int32_t> char_count;  // cached code-point count; 0: not computed
    char bytes[];                     // capacity + 4 bytes follow; bytes[length] is 0
};

class string {
public:
    string() = default;
    string(const char* text) { assign_cstr(text); }
    string(const string& other);
    string(string&& other) noexcept : m_buffer(other.m_buffer) { other.m_buffer = nullptr; }
    ~string()
    {
        // An empty string (the text of most values in a document) needs no call.
        if (m_buffer)
            release();
    }
    string& operator=(const string& other)
    {
        assign(other);
        return *this;
    }
    string& operator=(string&& other) noexcept;
    string& operator=(const char* text)
    {
        assign_cstr(text);
        return *this;
    }

    // Construction. Every form yields the empty (null) string for null or empty input.
    static string from_cstr(const char* text);
    // A negative count measures up to the terminating zero.
    static string from_chars(const char* text, int32_t count);
    // A null end measures up to the terminating zero.
    static string from_range(const char* begin, const char* end);
    static string from_text_ref(const text_ref& text);
    static string from_utf16(const char16_t* text);
    static string from_utf16_range(const char16_t* begin, const char16_t* end);

    // Shares the other's block; nothing happens when both already share one.
    void assign(const string& other);
    // As assign, the new reference counted with a plain (not atomic) increment: only
    // for a block no other thread can reach meanwhile, such as the texts a reader has
    // just made for the document it is building.
    void assign_unpublished(const string& other)
    {
        string_buffer* b = other.m_buffer;
        if (b == m_buffer)
            return;
        if (b)
            b->refcount.store(b->refcount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        string_buffer* old = m_buffer;
        m_buffer = b;
        if (old)
            release_buffer(old);
    }
    void assign_cstr(const char* text);
    void assign_text_ref(const text_ref& text);
    void assign_utf16(const char16_t* text);
    // Converts [begin, end) (null end: zero-terminated) from `encoding` (0: default).
    void assign_range(const char* begin, const char* end, int32_t encoding = 0);
    // The bytes of a block that holds a UTF-8 text of n bytes, rounded up to 8.
    static size_t placed_block_bytes(int32_t n) { return (size_t(n) + 24 + 7) & ~size_t(7); }
    // Replaces the content by the n (> 0) UTF-8 bytes at `text`, kept in `block`: the
    // caller's placed_block_bytes(n) bytes, aligned to 8, from a source mem_free gives
    // back to (the block pool, say), which the string then owns.
    void assign_placed(void* block, const char* text, int32_t n);
    void assign_encoded(int32_t encoding, const char* begin, const char* end);

    // Drops the reference and leaves the string empty.
    void release();
    string& clear()
    {
        release();
        return *this;
    }

    // Queries.
    int32_t length() const { return m_buffer ? m_buffer->length : 0; }
    bool is_empty() const { return length() == 0; }
    // Never null: the empty string gives a shared zero byte.
    const char* c_str() const { return m_buffer ? m_buffer->bytes : empty_text(); }
    // No range check: the caller guarantees index < length().
    uint8_t byte_at(int32_t index) const { return uint8_t(m_buffer->bytes[index]); }
    text_ref view() const { return text_ref::from_string(*this); }
    // hash_bytes of the text, computed once per block version.
    uint32_t hash() const;
    // The stored hash as it is (0 when not computed yet or empty).
    uint32_t cached_hash() const;
    // Code points, a broken sequence counting as one; cached.
    int32_t char_count() const;
    // Byte offset of the code point with this index; length() at or past the end.
    int32_t byte_offset_of_char(int32_t char_index) const;
    // Bytes of the sequence at a byte index (at least 1 when broken); 0 past the end.
    int32_t char_length_at(int32_t byte_index) const;
    // Code point at a byte index; -1 past the end or for a broken sequence.
    int32_t code_point_at(int32_t byte_index) const;
    utf8_iterator utf8_begin() const;

    // Comparison; bytes are unsigned and null equals empty.
    bool equals(const string& other) const;
    bool not_equals(const string& other) const { return !equals(other); }
    bool equals_text_ref(const text_ref& text) const;
    // False for a null pointer.
    bool equals_cstr(const char* text) const;
    bool not_equals_cstr(const char* text) const { return !equals_cstr(text); }
    // -1, 0 or 1; a proper prefix orders first.
    int32_t compare(const string& other) const;
    static bool less(const string& a, const string& b) { return a.compare(b) < 0; }
    // ASCII letters folded, nothing else.
    int32_t compare_nocase(const string& other) const;
    // Against [begin, end) (null end: zero-terminated); -2 for a null text.
    int32_t compare_nocase_range(const char* begin, const char* end) const;
    // False when either side is empty or the text is longer than the string.
    bool starts_with(const char* text) const;
    bool ends_with(const char* text) const;
    bool starts_with_string(const string& prefix) const;
    bool starts_with_char(int32_t code_point) const;
    bool ends_with_char(int32_t code_point) const;

    bool operator==(const string& other) const { return equals(other); }
    bool operator==(const char* text) const { return equals_cstr(text); }
    bool operator<(const string& other) const { return compare(other) < 0; }

    // Changes. Each makes the block private first and resets the caches.
    // Appending to an empty string shares the other's block.
    string& append(const string& other);
    string& append_cstr(const char* text);
    string& append_chars(const char* text, int32_t count);
    // The code point's UTF-8 form (a negative value as '?').
    string& append_char(int32_t code_point);
    string& operator+=(const string& other) { return append(other); }
    string& operator+=(const char* text) { return append_cstr(text); }

    // A new string; when one side is empty it shares the other's block.
    static string concat(const string& a, const string& b);
    static string concat_string_cstr(const string& a, const char* b);
    static string concat_cstr_string(const char* a, const string& b);

    // Insertions at a byte index (at or past the end: appended); give the new length.
    int32_t insert(int32_t byte_index, const string& text);
    int32_t insert_char(int32_t byte_index, int32_t code_point);
    // [begin, end) (null end: zero-terminated), taken in the default encoding.
    int32_t insert_range(const char* begin, const char* end, int32_t byte_index);
    // Removes count bytes from index (negative index: 0; negative count: to the end).
    // Gives the new length.
    int32_t erase(int32_t byte_index, int32_t count);
    // count bytes from offset (negative count: to the end); empty past the end.
    string substr(int32_t byte_offset, int32_t count) const;
    // Replaces the block by one of exactly length() bytes when it has spare room.
    void shrink_to_fit();

    // Fills `out` with the zero-terminated UTF-16 form (default encoding) and gives its
    // data; characters beyond U+FFFF become '?'.
    const char16_t* to_utf16(array<char16_t>& out) const;

    // Search (byte offsets, -1 when absent).
    int32_t find(const string& needle, int32_t start = 0) const;
    int32_t find_cstr(const char* needle, int32_t start = 0) const;
    int32_t find_char(int32_t code_point, int32_t start = 0) const;
    // Lower-cased code points compared; the offset of the first match.
    int32_t find_nocase(const text_ref& needle) const;

    // Editing.
    // Replaces every occurrence, never rescanning inserted text; gives the count.
    int32_t replace_all(const char* old_text, const char* new_text);
    int32_t replace_all_range(const char* old_begin, const char* old_end, const char* new_begin,
                              const char* new_end);
    int32_t replace_char(int32_t old_code_point, int32_t new_code_point);
    // Strips leading and trailing bytes 8, 9, 10, 11, 13 and 32 (form feed stays).
    string& trim();
    // Every code point through unicode_to_lower; broken sequences become '?'.
    string& to_lower();
    // Pieces between bytes of the separator set; empty pieces only when keep_empty.
    array<string> split(const char* separators, bool keep_empty) const;
    array<string> split_by(const string& separators, bool keep_empty) const;
    // C-style escapes; shares this block when nothing needs one.
    string escape() const;
    // Whole-string wildcard match: '?' one byte, '*' any run.
    bool matches(const string& pattern) const;
    // As matches, ASCII letters folded.
    bool matches_nocase(const string& pattern) const;

    // printf-style formatting by the framework's formatter (text_format.h), cut at
    // 63999 bytes.
    static string format(const char* format, ...);
    static string format_v(const char* format, va_list args);
    string& assign_format(const char* format, ...);

    // Storage: a signed 32-bit little-endian byte count, then the bytes.
    bool write_to_stream(stream& s) const;
    // False (string unchanged) on a short read, a negative count or a count larger
    // than what the stream can still hold.
    bool read_from_stream(stream& s);

    // The block (tests and the containers' sharing checks).
    const string_buffer* buffer() const { return m_buffer; }
    int32_t capacity() const { return m_buffer ? m_buffer->capacity : 0; }

private:
    friend class string_release_batch;

    static const char* empty_text();
    static string_buffer* alloc_buffer(int32_t capacity);
    static void release_buffer(string_buffer* buffer) { release_references(buffer, 1); }
    // Drops n references to the block (null: nothing), freeing it with the last: into
    // `blocks` when given and the block is the pool's.
    static void release_references(string_buffer* buffer, int32_t n, block_pool_release* blocks = nullptr);
    static string_buffer* clone_buffer(const string_buffer* buffer);
    static void reset_caches(string_buffer* buffer);
    // Makes the block private (copying a shared one) and resets its caches.
    void make_unique();
    // Inserts bytes at a byte offset (at most the length) by the growth rule: in place
    // when they fit, else into a block of max(needed, capacity * 3 / 2). The bytes may
    // lie in this string.
    void insert_bytes(int32_t at, const char* bytes, int32_t count);
    void append_bytes(const char* bytes, int32_t count);
    // Replaces the content by narrow text in `encoding`.
    void assign_narrow(const char* text, int32_t count, int32_t encoding);
    void adopt(string_buffer* buffer);

    string_buffer* m_buffer = nullptr;
};

}  // namespace tessel
