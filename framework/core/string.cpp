/*
 * Implements a UTF-8 string held as a pointer to one reference-counted heap block: a 20-byte
 * header with capacity, length, a cached hash, a reference count and a cached character count,
 * then the bytes and a terminating zero. Copies share the block. Every change goes through
 * make_unique, which clones a shared block and clears the caches, or builds a new block that adopt
 * puts in place of the old one. A null m_buffer is the empty string. Narrow and UTF-16 input is
 * converted to UTF-8 on entry, and blocks are wiped before they are freed.
 */
#include "framework/core/string.h"

#include "framework/core/block_pool.h"
#include "framework/core/heap.h"
#include "framework/core/text_encoding.h"
#include "framework/core/utf8_iterator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tessel {

namespace {

// Offset of the text in a block; each block spans header_bytes + capacity + 4 bytes, the 4
// counting from the terminating zero.
constexpr size_t header_bytes = offsetof(string_buffer, bytes);
static_assert(header_bytes == 20, "five 32-bit fields before the text");

// Called through a volatile pointer so the wipe before free is not optimised away.
void* (*volatile wipe_bytes)(void*, int, size_t) = std::memset;

// Writes the message to stderr and aborts; it never returns, so callers need no error path.
[[noreturn]] void fatal(const char* what)
{
    // No caller could go on without the text it asked for: stop rather than corrupt.
    std::fprintf(stderr, "string: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

// Largest text a block may hold: the block size must fit a signed 32-bit count.
constexpr int64_t max_length = INT32_MAX - 64;

// Aborts through fatal above max_length; any smaller value, negatives included, passes through
// unchanged.
int32_t checked_length(int64_t n)
{
    if (n > max_length)
        fatal("text too long");
    return int32_t(n);
}

// A null C string measures as empty.
size_t measure(const char* text) { return text ? std::strlen(text) : 0; }

// A null end means the range runs to begin's terminating zero.
const char* range_end(const char* begin, const char* end)
{
    return end ? end : begin + std::strlen(begin);
}

}  // namespace

const char* string::empty_text()
{
    static const char zero[4] = {0, 0, 0, 0};
    return zero;
}

// --- blocks ----------------------------------------------------------------------------

string_buffer* string::alloc_buffer(int32_t capacity)
{
    // A negative request is treated as 0; the block still has room for the terminating zero.
    if (capacity < 0)
        capacity = 0;
    size_t bytes = size_t(capacity) + header_bytes + 4;
    auto* b = static_cast<string_buffer*>(mem_alloc(bytes));
    if (b == nullptr)
        fatal("out of memory");
    b->capacity = capacity;
    b->length = 0;
    // The atomics are constructed in place on raw memory from mem_alloc; the new block has one
    // reference, held by the caller.
    new (&b->hash) std::atomic<uint32_t>(0);
    new (&b->refcount) std::atomic<int32_t>(1);
    new (&b->char_count) std::atomic<int32_t>(0);
    b->bytes[0] = 0;
    return b;
}

// Drops n references at once; whoever removes the last one wipes the whole block, header included,
// and gives it to blocks if that pool takes it, else to the heap.
void string::release_references(string_buffer* b, int32_t n, block_pool_release* blocks)
{
    if (b == nullptr)
        return;
    // The only references need no atomic subtraction: no other string holds the block,
    // so none can take a new reference to it meanwhile. The acquire load orders the
    // wipe after the other holders' last use, as the subtraction below does.
    if (b->refcount.load(std::memory_order_acquire) == n || b->refcount.fetch_sub(n, std::memory_order_acq_rel) == n) {
        wipe_bytes(b, 0, size_t(b->capacity) + header_bytes + 4);
        if (!blocks || !blocks->free(b))
            mem_free(b);
    }
}

string_buffer* string::clone_buffer(const string_buffer* b)
{
    // Sized to the length exactly, so the copy has no spare capacity and starts with empty caches.
    string_buffer* copy = alloc_buffer(b->length);
    std::memcpy(copy->bytes, b->bytes, size_t(b->length));
    copy->length = b->length;
    copy->bytes[b->length] = 0;
    return copy;
}

void string::reset_caches(string_buffer* b)
{
    b->hash.store(0, std::memory_order_relaxed);
    b->char_count.store(0, std::memory_order_relaxed);
}

// Runs before every in-place change: afterwards this string holds the block alone, and the cached
// hash and character count are cleared because the bytes are about to change.
void string::make_unique()
{
    if (m_buffer == nullptr)
        return;
    if (m_buffer->refcount.load(std::memory_order_acquire) > 1) {
        string_buffer* copy = clone_buffer(m_buffer);
        release_buffer(m_buffer);
        m_buffer = copy;
    }
    reset_caches(m_buffer);
}

void string::adopt(string_buffer* b)
{
    // Releases the old block before taking b, so a caller that shares b must add its reference
    // first, as assign does.
    release_buffer(m_buffer);
    m_buffer = b;
}

void string::append_bytes(const char* bytes, int32_t count)
{
    insert_bytes(length(), bytes, count);
}

// at must lie in 0 .. length; callers clamp it. Example: inserting "XY" at 1 into "abc" moves "bc"
// right by two and gives "aXYbc" with length 5.
void string::insert_bytes(int32_t at, const char* bytes, int32_t count)
{
    if (count <= 0)
        return;
    if (m_buffer == nullptr) {
        string_buffer* b = alloc_buffer(count);
        std::memcpy(b->bytes, bytes, size_t(count));
        b->length = count;
        b->bytes[count] = 0;
        m_buffer = b;
        return;
    }
    int32_t a = m_buffer->length;
    // Bytes of this very block that an insertion would shift: take a copy first.
    string source;
    if (at < a && bytes < m_buffer->bytes + a && bytes + count > m_buffer->bytes) {
        source.insert_bytes(0, bytes, count);
        bytes = source.c_str();
    }
    make_unique();
    int32_t c = m_buffer->capacity;
    int32_t n = checked_length(int64_t(a) + count);
    // With room in the block the tail is shifted first, then the new bytes are copied in; memmove
    // because both moves stay inside one block.
    if (n <= c) {
        std::memmove(m_buffer->bytes + at + count, m_buffer->bytes + at, size_t(a - at));
        std::memmove(m_buffer->bytes + at, bytes, size_t(count));
    } else {
        // Grows to 1.5 times the capacity, or to exactly n when that is more: capacity 20 with n
        // 25 gives 30, and capacity 20 with n 40 gives 40.
        int64_t grown = int64_t(c) * 3 / 2;
        string_buffer* b = alloc_buffer(checked_length(grown > n ? grown : n));
        std::memcpy(b->bytes, m_buffer->bytes, size_t(at));
        // The new bytes may lie in the old block: copy them before it goes.
        std::memcpy(b->bytes + at, bytes, size_t(count));
        std::memcpy(b->bytes + at + count, m_buffer->bytes + at, size_t(a - at));
        release_buffer(m_buffer);
        m_buffer = b;
    }
    m_buffer->length = n;
    m_buffer->bytes[n] = 0;
}

void string::assign_narrow(const char* text, int32_t count, int32_t encoding)
{
    string_buffer* b = nullptr;
    // Null or empty input leaves b null, so adopt makes the string empty.
    if (text != nullptr && count > 0) {
        if (encoding == encoding_default)
            encoding = default_encoding();
        // A non-UTF-8 source is converted twice: first without a buffer to measure the output,
        // then into the block.
        int32_t n = encoding == encoding_utf8
                        ? count
                        : encoding_to_utf8(text, count, nullptr, 0, encoding);
        if (n > 0) {
            b = alloc_buffer(n);
            if (encoding == encoding_utf8)
                std::memcpy(b->bytes, text, size_t(n));
            else
                encoding_to_utf8(text, count, b->bytes, n, encoding);
            b->length = n;
            b->bytes[n] = 0;
        }
    }
    adopt(b);
}

void string::assign_placed(void* block, const char* text, int32_t n)
{
    auto* b = static_cast<string_buffer*>(block);
    // The capacity is whatever the placed block leaves after the header and the 4 terminator
    // bytes.
    b->capacity = int32_t(placed_block_bytes(n) - header_bytes - 4);
    b->length = n;
    new (&b->hash) std::atomic<uint32_t>(0);
    new (&b->refcount) std::atomic<int32_t>(1);
    new (&b->char_count) std::atomic<int32_t>(0);
    std::memcpy(b->bytes, text, size_t(n));
    b->bytes[n] = 0;
    adopt(b);
}

// --- construction ----------------------------------------------------------------------

string::string(const string& other) : m_buffer(other.m_buffer)
{
    if (m_buffer)
        m_buffer->refcount.fetch_add(1, std::memory_order_relaxed);
}

string& string::operator=(string&& other) noexcept
{
    if (this != &other) {
        // Taken out of other first, so other ends empty and the block keeps a single owner.
        string_buffer* b = other.m_buffer;
        other.m_buffer = nullptr;
        adopt(b);
    }
    return *this;
}

string string::from_cstr(const char* text)
{
    string s;
    s.assign_cstr(text);
    return s;
}

string string::from_chars(const char* text, int32_t count)
{
    string s;
    // A negative count measures text up to its terminating zero.
    if (text != nullptr)
        s.assign_narrow(text, count < 0 ? checked_length(int64_t(measure(text))) : count, 0);
    return s;
}

string string::from_range(const char* begin, const char* end)
{
    string s;
    s.assign_range(begin, end);
    return s;
}

string string::from_text_ref(const text_ref& text)
{
    string s;
    s.assign_text_ref(text);
    return s;
}

string string::from_utf16(const char16_t* text)
{
    string s;
    s.assign_utf16(text);
    return s;
}

string string::from_utf16_range(const char16_t* begin, const char16_t* end)
{
    string s;
    // A null or reversed range gives the empty string.
    if (begin == nullptr || end <= begin)
        return s;
    int32_t units = checked_length(end - begin);
    // The text inside is UTF-8 whatever the default encoding.
    int32_t n = utf16_to_encoding(begin, units, nullptr, 0, encoding_utf8);
    // Input that converts to no bytes leaves the string empty.
    if (n > 0) {
        string_buffer* b = alloc_buffer(n);
        utf16_to_encoding(begin, units, b->bytes, n, encoding_utf8);
        b->length = n;
        b->bytes[n] = 0;
        s.m_buffer = b;
    }
    return s;
}

void string::assign(const string& other)
{
    // The same block, or both empty, means nothing changes.
    if (other.m_buffer == m_buffer)
        return;
    // The reference is taken before adopt releases the old block.
    if (other.m_buffer)
        other.m_buffer->refcount.fetch_add(1, std::memory_order_relaxed);
    adopt(other.m_buffer);
}

void string::assign_cstr(const char* text)
{
    assign_narrow(text, checked_length(int64_t(measure(text))), 0);
}

void string::assign_text_ref(const text_ref& text)
{
    assign_narrow(text.text, text.length, 0);
}

void string::assign_utf16(const char16_t* text)
{
    // Scans to the zero terminator; a null text leaves end null, and from_utf16_range then gives
    // the empty string.
    const char16_t* end = text;
    if (end)
        while (*end)
            ++end;
    *this = from_utf16_range(text, end);
}

void string::assign_range(const char* begin, const char* end, int32_t encoding)
{
    // A null begin empties the string; a null end measures from begin to its zero.
    if (begin == nullptr) {
        release();
        return;
    }
    assign_narrow(begin, checked_length(range_end(begin, end) - begin), encoding);
}

void string::assign_encoded(int32_t encoding, const char* begin, const char* end)
{
    assign_range(begin, end, encoding);
}

void string::release()
{
    // Cleared before the release, so the string is already empty while the block is dropped.
    string_buffer* b = m_buffer;
    m_buffer = nullptr;
    release_buffer(b);
}

// --- queries ---------------------------------------------------------------------------

uint32_t string::hash() const
{
    if (is_empty())
        return hash_literal("");
    uint32_t h = m_buffer->hash.load(std::memory_order_relaxed);
    // 0 marks an unset cache, so a text whose hash is 0 is hashed again on every call.
    if (h == 0) {
        // Two threads may race here; both store the same value.
        h = hash_bytes(m_buffer->bytes, m_buffer->length);
        m_buffer->hash.exchange(h, std::memory_order_relaxed);
    }
    return h;
}

uint32_t string::cached_hash() const
{
    // The cache as it stands, without hashing: 0 when never computed or when the string is empty.
    return m_buffer ? m_buffer->hash.load(std::memory_order_relaxed) : 0;
}

int32_t string::char_count() const
{
    if (is_empty())
        return 0;
    int32_t n = m_buffer->char_count.load(std::memory_order_relaxed);
    // Counted once by walking the UTF-8 characters and cached in the block; make_unique clears it
    // on every change.
    if (n == 0) {
        for (utf8_iterator it = utf8_begin(); !it.at_end(); it.advance())
            ++n;
        m_buffer->char_count.store(n, std::memory_order_relaxed);
    }
    return n;
}

int32_t string::byte_offset_of_char(int32_t char_index) const
{
    // A linear walk; an index past the last character gives the byte length, so char_count() maps
    // to the end.
    for (utf8_iterator it = utf8_begin(); !it.at_end(); it.advance()) {
        if (it.index >= char_index)
            return it.byte_offset;
    }
    return length();
}

int32_t string::char_length_at(int32_t byte_index) const
{
    if (byte_index < 0 || byte_index >= length())
        return 0;
    const char* start = m_buffer->bytes + byte_index;
    const char* p = start;
    utf8_decode(p, m_buffer->bytes + m_buffer->length);
    int32_t n = int32_t(p - start);
    // At least 1, so a caller stepping by this value always moves forward, even on a byte
    // utf8_decode does not consume.
    return n < 1 ? 1 : n;
}

int32_t string::code_point_at(int32_t byte_index) const
{
    // -1 for an index outside the text.
    if (byte_index < 0 || byte_index >= length())
        return -1;
    const char* p = m_buffer->bytes + byte_index;
    return utf8_decode(p, m_buffer->bytes + m_buffer->length);
}

utf8_iterator string::utf8_begin() const
{
    return utf8_iterator::begin(c_str(), length());
}

// --- comparison ------------------------------------------------------------------------

bool string::equals(const string& other) const
{
    // A shared block, or two null blocks, is equal without comparing bytes.
    if (m_buffer == other.m_buffer)
        return true;
    int32_t n = length();
    return n == other.length() && std::memcmp(c_str(), other.c_str(), size_t(n)) == 0;
}

bool string::equals_text_ref(const text_ref& text) const
{
    // Lengths compare first; a zero-length text_ref matches the empty string without reading its
    // pointer.
    return text.length == length() &&
           (text.length == 0 || std::memcmp(c_str(), text.text, size_t(text.length)) == 0);
}

bool string::equals_cstr(const char* text) const
{
    if (text == nullptr)
        return false;
    return view().equals_cstr(text);
}

int32_t string::compare(const string& other) const
{
    int32_t a = length(), b = other.length();
    // memcmp compares bytes as unsigned; on a common prefix the shorter string sorts first: "ab"
    // against "abc" gives -1.
    int r = std::memcmp(c_str(), other.c_str(), size_t(a < b ? a : b));
    if (r != 0)
        return r < 0 ? -1 : 1;
    return a == b ? 0 : (a < b ? -1 : 1);
}

namespace {

// Folds only ASCII A to Z; the bytes of multi-byte UTF-8 characters compare unchanged.
int fold_ascii(uint8_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

int32_t compare_nocase_bytes(const char* a, int32_t na, const char* b, int32_t nb)
{
    int32_t n = na < nb ? na : nb;
    for (int32_t i = 0; i < n; ++i) {
        int ca = fold_ascii(uint8_t(a[i])), cb = fold_ascii(uint8_t(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return na == nb ? 0 : (na < nb ? -1 : 1);
}

bool encode_char(int32_t code_point, char (&out)[8], int32_t& n)
{
    // n is utf8_encode's byte count; 0 or less means the code point could not be encoded.
    n = utf8_encode(code_point, out, out + 8);
    return n > 0;
}

}  // namespace

int32_t string::compare_nocase(const string& other) const
{
    return compare_nocase_bytes(c_str(), length(), other.c_str(), other.length());
}

int32_t string::compare_nocase_range(const char* begin, const char* end) const
{
    // -2 for a null range, outside the -1 to 1 results of a real comparison.
    if (begin == nullptr)
        return -2;
    int64_t n = range_end(begin, end) - begin;
    return compare_nocase_bytes(c_str(), length(), begin, checked_length(n));
}

bool string::starts_with(const char* text) const
{
    size_t n = measure(text);
    // An empty prefix gives false, as does an empty string.
    return n > 0 && !is_empty() && n <= size_t(length()) && std::memcmp(c_str(), text, n) == 0;
}

bool string::ends_with(const char* text) const
{
    size_t n = measure(text);
    return n > 0 && !is_empty() && n <= size_t(length()) &&
           std::memcmp(c_str() + length() - n, text, n) == 0;
}

bool string::starts_with_string(const string& prefix) const
{
    int32_t n = prefix.length();
    return n > 0 && !is_empty() && n <= length() && std::memcmp(c_str(), prefix.c_str(), size_t(n)) == 0;
}

bool string::starts_with_char(int32_t code_point) const
{
    char bytes[8];
    int32_t n;
    // False when the code point cannot be encoded.
    return encode_char(code_point, bytes, n) && n <= length() && std::memcmp(c_str(), bytes, size_t(n)) == 0;
}

bool string::ends_with_char(int32_t code_point) const
{
    char bytes[8];
    int32_t n;
    return encode_char(code_point, bytes, n) && n <= length() &&
           std::memcmp(c_str() + length() - n, bytes, size_t(n)) == 0;
}

// --- changes ---------------------------------------------------------------------------

string& string::append(const string& other)
{
    if (other.is_empty())
        return *this;
    // An empty target shares other's block instead of copying it.
    if (is_empty()) {
        assign(other);
        return *this;
    }
    string keep(other);  // appending a string to itself must not lose the source bytes
    append_bytes(keep.c_str(), keep.length());
    return *this;
}

string& string::append_cstr(const char* text)
{
    return append_chars(text, checked_length(int64_t(measure(text))));
}

string& string::append_chars(const char* text, int32_t count)
{
    if (text == nullptr || count <= 0)
        return *this;
    if (is_empty()) {
        assign_narrow(text, count, 0);
    } else if (default_encoding() == encoding_utf8) {
        append_bytes(text, count);
    } else {
        string converted;
        converted.assign_narrow(text, count, 0);
        append_bytes(converted.c_str(), converted.length());
    }
    return *this;
}

string& string::append_char(int32_t code_point)
{
    char bytes[8];
    int32_t n = utf8_encode(code_point, bytes, bytes + sizeof bytes);
    // A code point utf8_encode cannot encode gives n of 0 or less, which insert_bytes ignores.
    append_bytes(bytes, n);
    return *this;
}

string string::concat(const string& a, const string& b)
{
    // If either side is empty the other is returned, sharing its block; otherwise one block is
    // sized to hold both.
    if (a.is_empty())
        return b;
    if (b.is_empty())
        return a;
    int32_t na = a.length(), nb = b.length();
    string s;
    s.m_buffer = alloc_buffer(checked_length(int64_t(na) + nb));
    std::memcpy(s.m_buffer->bytes, a.c_str(), size_t(na));
    std::memcpy(s.m_buffer->bytes + na, b.c_str(), size_t(nb));
    s.m_buffer->length = na + nb;
    s.m_buffer->bytes[na + nb] = 0;
    return s;
}

string string::concat_string_cstr(const string& a, const char* b)
{
    return concat(a, from_cstr(b));
}

string string::concat_cstr_string(const char* a, const string& b)
{
    return concat(from_cstr(a), b);
}

int32_t string::insert(int32_t byte_index, const string& text)
{
    if (text.is_empty())
        return length();
    if (is_empty()) {
        assign(text);
        return length();
    }
    // keep holds a reference, so inserting a string into itself still reads intact bytes.
    string keep(text);
    const char* begin = keep.c_str();
    // An index at or past the end appends.
    if (byte_index >= length()) {
        append_bytes(begin, keep.length());
        return length();
    }
    return insert_range(begin, begin + keep.length(), byte_index);
}

int32_t string::insert_char(int32_t byte_index, int32_t code_point)
{
    char bytes[8];
    int32_t n = utf8_encode(code_point, bytes, bytes + sizeof bytes);
    return insert_range(bytes, bytes + n, byte_index);
}

int32_t string::insert_range(const char* begin, const char* end, int32_t byte_index)
{
    if (begin == nullptr)
        return length();
    end = range_end(begin, end);
    if (end <= begin)
        return length();
    if (is_empty()) {
        assign_range(begin, end);
        return length();
    }
    // Clamped to 0 .. length.
    if (byte_index < 0)
        byte_index = 0;
    int32_t a = length();
    insert_bytes(byte_index < a ? byte_index : a, begin, checked_length(end - begin));
    return length();
}

int32_t string::erase(int32_t byte_index, int32_t count)
{
    int32_t n = length();
    if (byte_index < 0)
        byte_index = 0;
    if (byte_index >= n)
        return n;
    // A negative or too large count erases to the end: erase(1, -1) on "hello" leaves "h" and
    // returns 1, while erase(1, 2) leaves "hlo" and returns 3.
    if (count < 0 || count > n - byte_index)
        count = n - byte_index;
    if (count == 0)
        return n;
    make_unique();
    std::memmove(m_buffer->bytes + byte_index, m_buffer->bytes + byte_index + count,
                 size_t(n - byte_index - count));
    m_buffer->length = n - count;
    m_buffer->bytes[n - count] = 0;
    return n - count;
}

string string::substr(int32_t byte_offset, int32_t count) const
{
    int32_t n = length();
    if (byte_offset < 0)
        byte_offset = 0;
    if (byte_offset >= n)
        return string();
    // substr(2, 10) on "hello" gives "llo"; an offset at or past the end gives the empty string.
    if (count < 0 || count > n - byte_offset)
        count = n - byte_offset;
    string s;
    s.append_bytes(c_str() + byte_offset, count);
    return s;
}

void string::shrink_to_fit()
{
    if (m_buffer == nullptr || m_buffer->capacity == m_buffer->length)
        return;
    // Other holders of a shared block keep it; this string takes a fresh exact-size copy, or no
    // block when empty.
    adopt(m_buffer->length > 0 ? clone_buffer(m_buffer) : nullptr);
}

// --- conversion ------------------------------------------------------------------------

const char16_t* string::to_utf16(array<char16_t>& out) const
{
    static const char16_t empty_wide[1] = {0};
    // An empty string returns a static terminator rather than out.data, though out is still set to
    // one zero.
    if (is_empty()) {
        out.resize(1);
        out[0] = 0;
        return empty_wide;
    }
    // Measured first, then converted; the extra element holds the terminating zero.
    int32_t n = encoding_to_utf16(c_str(), length(), nullptr, 0, encoding_utf8);
    out.resize(n + 1);
    encoding_to_utf16(c_str(), length(), out.data, n, encoding_utf8);
    out[n] = 0;
    return out.data;
}

}  // namespace tessel
