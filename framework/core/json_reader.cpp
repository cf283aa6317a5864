// The JSON reader: text to json_value through a dialect-6 lexer, so it accepts a
// relaxed JSON: comments, single- and triple-quoted strings, unquoted keys, missing,
// repeated and trailing commas, C-style numbers (hex, octal, digit separators) and a
// sign separated from its number by blanks or comments. The identifiers Infinity and
// NaN are refused.
//
// Files come from other programs, so nesting is bounded: a document nested deeper than
// json_max_depth fails with a message instead of exhausting the stack.
//
// Speed: a text in memory is first read by a direct reader, a tight loop over its
// bytes that knows only the forms nearly every file is made of (strict JSON without
// escapes or comments, as the writer writes it). At the first byte it does not know,
// and at any fault, it stops, and the text is read again from its start through the
// lexer, which gives every other form and every message as it always has.
//
// Both readers gather the elements of an array and the members of an object on their
// own stacks and move them into their container once its end is seen, so every
// container is allocated once at its final size; a small object gets no hash chains.
// The direct reader carves that storage, and the texts, from the block pool
// (block_pool.h): a document's containers are made together and mostly freed together.
// Keys and short strings repeat in most files (every engine's "name", every option's
// "type": "spin"); in all but a small text read in place they are shared through a
// bounded table for the length of one read instead of made each time. Objects in a
// list mostly have the keys of the one before them: the direct reader takes such keys
// from that object, and when the keys repeat reads the next object's members straight
// into entries made for that many.
#include "framework/core/json_value.h"

#include "framework/core/block_pool.h"
#include "framework/core/heap.h"
#include "framework/core/lexer.h"
#include "framework/core/logger.h"
#include "framework/core/memory_stream.h"
#include "framework/core/text_encoding.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <typeinfo>

namespace tessel {

namespace {

// Arrays and objects nested deeper than this fail the read.
constexpr int32_t json_max_depth = 512;
// Texts shared through the reader's table: at most this many, keys of at most this
// many bytes and string values of at most this many (longer values rarely repeat).
constexpr int32_t json_shared_limit = 4096;
constexpr int32_t json_shared_key_length = 64;
constexpr int32_t json_shared_value_length = 16;
constexpr int32_t json_shared_start = 64;
// A text shorter than this is small: a configuration file, say.
constexpr int32_t json_small_text = 16384;
// Objects of at most this many members are read without hash chains.
constexpr int32_t json_unchained_members = 8;
// The direct reader remembers the keys of the last object at each depth up to this.
constexpr int32_t json_shaped_depth = 32;

// The texts of one read. Keys and short strings repeat in most files; those of up to
// a given length are made once and shared. The table's texts are the reader's own
// until the read returns, so sharing one counts the reference without an atomic.
class json_text_table {
public:
    // `text_bytes`: the size of the text to read, when known. `pool`: where the texts'
    // blocks come from, when given (else the heap). A small text whose texts come from
    // the pool shares none: making each where it is met costs a pointer bump, less
    // than setting the table up.
    explicit json_text_table(int32_t text_bytes = INT32_MAX, block_pool_cursor* pool = nullptr) : m_pool(pool)
    {
        if (pool && text_bytes < json_small_text)
            return;
        void* block = mem_alloc(sizeof(recent_text) << recent_bits);
        if (!block)
            return;
        m_recent = static_cast<recent_text*>(block);
        std::memset(static_cast<void*>(m_recent), 0, sizeof(recent_text) << recent_bits);
        // Room for the texts of a small file at once instead of growing through the
        // first sizes.
        m_shared.entries.grow(json_shared_start);
        m_shared.buckets.reset(json_shared_start);
    }
    ~json_text_table() { mem_free(m_recent); }
    json_text_table(const json_text_table&) = delete;
    json_text_table& operator=(const json_text_table&) = delete;
    // Sets `out` (empty) to the n bytes at p, shared with an earlier equal text when n
    // is at most `longest_shared`. Gives the text's index in the table, which no other
    // text has, or -1 for a text not in it.
    int32_t take(string& out, const char* p, int32_t n, int32_t longest_shared);

private:
    struct recent_text;
    // take() for a text not in the recent slot `recent`.
    int32_t take_other(string& out, const char* p, int32_t n, recent_text& recent);
    // Sets `out` to a new text of the n (> 0) bytes at p.
    void make(string& out, const char* p, int32_t n)
    {
        void* block = m_pool ? m_pool->take(string::placed_block_bytes(n)) : nullptr;
        if (block)
            out.assign_placed(block, p, n);
        else
            out.assign_range(p, p + n, encoding_utf8);
    }

    block_pool_cursor* m_pool;
    string_set m_shared;
    // The shared texts taken last, by a quick hash of their length and end bytes: a
    // repeated key is found here without the full hash and the table's chains, and
    // told apart by its length and ends. `text` points into the table (null: an
    // empty slot); the slots are cleared when the table's entries move.
    struct recent_text {
        const string* text;
        int32_t index;
        int32_t length;
        uint64_t first;
        uint64_t last;
    };
    static constexpr int32_t recent_bits = 9;
    // Null: the table shares nothing.
    recent_text* m_recent = nullptr;
};

class json_reader {
public:
    json_reader(json_document& doc, stream& source, const string& name) : m_doc(doc)
    {
        m_lexer.attach(source, name);
        // Nothing else reads the stream while the value is read.
        m_lexer.hold_direct();
    }
    // Brings the stream's position up to date.
    void finish() { m_lexer.release_direct(); }

    bool read_value(json_value& v);

private:
    bool read_number(json_value& v);
    bool read_array(json_value& v);
    bool read_object(json_value& v);
    bool fail(const char* message);
    // The next token's kind, and the token read in place; take() consumes it.
    int32_t peek() { return m_kind = m_lexer.peek_type(); }
    int32_t take()
    {
        peek();
        m_lexer.skip();
        return m_kind;
    }
    const lexer_token& token() const { return m_lexer.ahead(); }
    // The current token's text (all of it: a \u0000 escape puts a zero byte in it).
    void take_text(string& out, int32_t longest_shared)
    {
        m_texts.take(out, token().text(), token().length, longest_shared);
    }

    json_document& m_doc;
    lexer m_lexer{6};
    int32_t m_kind = lex_skipped;
    // The token at fault, copied out for the error handler.
    lexer_token m_token;
    int32_t m_depth = 0;
    // Elements and members read but not yet moved into their container; a container
    // owns the entries above the count it found on entry. A small file's fit in the
    // reader itself; deeper or wider ones grow on the heap and are freed after.
    inline_array<json_value, 32> m_items;
    inline_array<json_member, 64> m_members;
    json_text_table m_texts;
};

// The ends of a text of 1 to 64 bytes: its first and last eight bytes, or for a shorter
// one all its bytes (overlapping four-byte halves from four bytes on). With the length
// they tell texts of up to 16 bytes apart; longer ones also differ in their middle.
struct text_ends {
    uint64_t first = 0;
    uint64_t last = 0;

    text_ends(const char* p, int32_t n)
    {
        if (n >= 8) {
            std::memcpy(&first, p, 8);
            std::memcpy(&last, p + n - 8, 8);
        } else if (n >= 4) {
            uint32_t a, b;
            std::memcpy(&a, p, 4);
            std::memcpy(&b, p + n - 4, 4);
            first = uint64_t(a) | uint64_t(b) << 32;
        } else {
            for (int32_t i = 0; i < n; ++i)
                first |= uint64_t(uint8_t(p[i])) << (8 * i);
        }
    }
    uint32_t slot(int32_t n, int32_t bits) const
    {
        uint64_t h = (first * 0x9e3779b97f4a7c15ull) ^ (last * 0xc2b2ae3d27d4eb4full) ^ uint64_t(n);
        h ^= h >> 31;
        h *= 0xbf58476d1ce4e5b9ull;
        return uint32_t(h >> (64 - bits));
    }
};

inline int32_t json_text_table::take(string& out, const char* p, int32_t n, int32_t longest_shared)
{
    if (!m_recent || n > longest_shared || n == 0) {
        if (n > 0)
            make(out, p, n);
        else
            out.release();
        return -1;
    }
    text_ends ends(p, n);
    recent_text& recent = m_recent[ends.slot(n, recent_bits)];
    if (recent.text && recent.length == n && recent.first == ends.first && recent.last == ends.last &&
        (n <= 16 || std::memcmp(recent.text->c_str() + 8, p + 8, size_t(n - 16)) == 0)) {
        out.assign_unpublished(*recent.text);
        return recent.index;
    }
    return take_other(out, p, n, recent);
}

int32_t json_text_table::take_other(string& out, const char* p, int32_t n, recent_text& recent)
{
    int32_t i = m_shared.find(text_ref::from_chars(p, n));
    if (i >= 0) {
        out.assign_unpublished(m_shared[i].key);
    } else {
        make(out, p, n);
        if (m_shared.count() >= json_shared_limit)
            return -1;
        const auto* entries = m_shared.entries.data;
        i = m_shared.find_or_insert(out);
        if (m_shared.entries.data != entries)
            std::memset(static_cast<void*>(m_recent), 0, sizeof(recent_text) << recent_bits);
    }
    text_ends ends(p, n);
    recent = recent_text{&m_shared[i].key, i, n, ends.first, ends.last};
    return i;
}

// Appends an element to one of the reader's stacks, built field by field by its
// default constructor (emplace() value-initialises it, clearing all its bytes first).
// A member's chain index is set when its object is built.
template <class T>
T& push_default(array<T>& stack)
{
    if (stack.count >= stack.room())
        stack.grow(stack.count + 1);
    T* slot = ::new (static_cast<void*>(stack.data + stack.count)) T;
    ++stack.count;
    return *slot;
}

// Moves a value read aside into `to`, an empty value (as made by its default
// constructor), bytewise; `from` is left empty.
void relocate_value(json_value& from, json_value& to)
{
    static_assert(array_relocatable<json_value>);
    std::memcpy(static_cast<void*>(&to), static_cast<const void*>(&from), sizeof(json_value));
    ::new (static_cast<void*>(&from)) json_value;
}

// Moves the entries from `base` up out of `stack` into `to`, which holds exactly them.
// Values and members move bytewise (array_relocatable): they are copied over as bytes
// and the stack forgets them, so nothing is moved one by one or destroyed.
template <class T>
void relocate_from(array<T>& stack, int32_t base, array<T>& to)
{
    static_assert(array_relocatable<T>);
    int32_t n = stack.count - base;
    to.clear();
    to.set_capacity(n);
    if (n > 0)
        std::memcpy(static_cast<void*>(to.data), static_cast<const void*>(stack.data + base), size_t(n) * sizeof(T));
    to.count = n;
    stack.count = base;
}

// Storage for n (> 0) elements of `to`, which has none: from `pool` when given and it
// has a block, else from the heap.
template <class T>
void take_storage(array<T>& to, int32_t n, block_pool_cursor* pool)
{
    static_assert(sizeof(T) % 8 == 0 && alignof(T) <= 8);
    size_t bytes = size_t(n) * sizeof(T);
    void* block = pool ? pool->take(bytes) : nullptr;
    if (!block) {
        to.set_capacity(n);
        return;
    }
    to.data = static_cast<T*>(block);
    to.capacity = n;
}

// As relocate_from, the storage taken from `pool` when one is given.
template <class T>
void place_from(array<T>& stack, int32_t base, array<T>& to, block_pool_cursor* pool)
{
    int32_t n = stack.count - base;
    if (!pool || n == 0 || to.data) {
        relocate_from(stack, base, to);
        return;
    }
    take_storage(to, n, pool);
    std::memcpy(static_cast<void*>(to.data), static_cast<const void*>(stack.data + base), size_t(n) * sizeof(T));
    to.count = n;
    stack.count = base;
}

void move_items(array<json_value>& stack, int32_t base, array<json_value>& to, block_pool_cursor* pool = nullptr)
{
    place_from(stack, base, to, pool);
}

// Keeps the members of a repeated key once, in reading order: the first place, the
// last value. The map is built again one insert at a time (rare).
void merge_repeated_keys(json_members& to, int32_t buckets)
{
    int32_t n = to.entries.count;
    json_members once;
    once.entries.set_capacity(n);
    once.buckets.reset(buckets);
    for (json_member& e : to.entries) {
        int32_t at = once.find_or_insert(std::move(e.key));
        once[at].value = std::move(e.value);
    }
    to = std::move(once);
}

// Makes a map of the members read into to.entries, in reading order: a repeated key
// keeps its first place and takes the last value. An object of up to
// json_unchained_members members gets no buckets (its lookups compare the few keys in
// order; an insert chains them); a larger one's map is sized for all of them at once
// (buckets above the count, so no insert rehashes). `distinct`: the caller knows the
// keys differ. True when repeated keys were merged, which destroys the values they
// replace.
bool index_members(json_members& to, bool distinct)
{
    int32_t n = to.entries.count;
    if (n == 0)
        return false;
    if (n <= json_unchained_members) {
        json_member* e = to.entries.data;
        if (distinct) {
            for (int32_t i = 0; i < n; ++i)
                e[i].next = -1;
            return false;
        }
        // A member's chain index holds its key's index in the reader's text table, if
        // it is there: two such keys are equal only when their indexes are. Keys all
        // in the table whose indexes differ in their low six bits are distinct at once.
        uint64_t seen = 0;
        bool all_distinct = true;
        for (int32_t i = 0; i < n && all_distinct; ++i) {
            uint64_t bit = uint64_t(1) << (e[i].next & 63);
            all_distinct = e[i].next >= 0 && !(seen & bit);
            seen |= bit;
        }
        for (int32_t i = 1; i < n && !all_distinct; ++i) {
            for (int32_t k = 0; k < i; ++k) {
                if (e[k].next >= 0 && e[i].next >= 0 ? e[k].next == e[i].next : e[k].key.equals(e[i].key)) {
                    int32_t buckets = 2;
                    while (buckets <= n)
                        buckets *= 2;
                    merge_repeated_keys(to, buckets);
                    return true;
                }
            }
        }
        for (int32_t i = 0; i < n; ++i)
            e[i].next = -1;
        return false;
    }
    int32_t buckets = 2;
    while (buckets <= n)
        buckets *= 2;
    to.buckets.reset(buckets);
    uint32_t mask = uint32_t(buckets - 1);
    for (int32_t i = 0; i < n; ++i) {
        json_member& m = to.entries.data[i];
        int32_t& head = to.buckets.data[m.key.hash() & mask];
        for (int32_t k = head; k >= 0; k = to.entries.data[k].next) {
            if (to.entries.data[k].key.equals(m.key)) {
                merge_repeated_keys(to, buckets);
                return true;
            }
        }
        m.next = head;
        head = i;
    }
    return false;
}

// As move_items for members, then index_members.
bool move_members(array<json_member>& stack, int32_t base, json_members& to, bool distinct = false,
                  block_pool_cursor* pool = nullptr)
{
    to.release();
    place_from(stack, base, to.entries, pool);
    return index_members(to, distinct);
}

bool json_reader::fail(const char* message)
{
    m_token = token();
    m_token.kind = m_kind;
    log_printf_level(5, "%s at line %d in %s", message, m_token.line, m_token.source.c_str());
    m_doc.on_error(text_ref::from_chars(message, -1), m_token);
    return false;
}

bool json_reader::read_value(json_value& v)
{
    switch (peek()) {
    case lex_integer:
    case lex_real:
    case lex_plus:
    case lex_minus: return read_number(v);
    case lex_string:
    case lex_string_single:
        v.type = json_string;
        take_text(v.text, json_shared_value_length);
        m_lexer.skip();
        return true;
    case lex_brace_open: return read_object(v);
    case lex_bracket_open: return read_array(v);
    case lex_true:
    case lex_false:
        m_lexer.skip();
        v.type = json_bool;
        v.boolean = m_kind == lex_true;
        return true;
    case lex_null:
        m_lexer.skip();
        v.type = json_null;
        return true;
    default: return fail("unexpected token");
    }
}

bool json_reader::read_number(json_value& v)
{
    double sign = 1;
    int32_t kind = take();
    if (kind == lex_plus || kind == lex_minus) {
        if (kind == lex_minus)
            sign = -1;
        kind = take();
    }
    v.type = json_number;
    if (kind == lex_integer)
        v.number = sign * double(token().integer);
    else if (kind == lex_real)
        v.number = sign * token().real;
    else
        return fail("expected a number");
    return true;
}

bool json_reader::read_array(json_value& v)
{
    if (take() != lex_bracket_open)
        return fail("expected `['");
    if (++m_depth > json_max_depth)
        return fail("nesting too deep");
    v.type = json_array;
    int32_t base = m_items.count;
    for (;;) {
        int32_t kind = peek();
        if (kind == lex_bracket_close) {
            m_lexer.skip();
            break;
        }
        if (kind == lex_comma) {
            m_lexer.skip();
            continue;
        }
        if (kind == lex_brace_open || kind == lex_bracket_open) {
            // Read aside: a nested container may move the stack.
            json_value item;
            if (!read_value(item))
                return false;
            m_items.push(std::move(item));
        } else if (!read_value(push_default(m_items))) {
            return false;
        }
    }
    move_items(m_items, base, v.items);
    --m_depth;
    return true;
}

bool json_reader::read_object(json_value& v)
{
    if (take() != lex_brace_open)
        return fail("expected `{'");
    if (++m_depth > json_max_depth)
        return fail("nesting too deep");
    v.type = json_object;
    int32_t base = m_members.count;
    for (;;) {
        int32_t kind = take();
        if (kind == lex_brace_close)
            break;
        if (kind == lex_comma)
            continue;
        switch (kind) {
        case lex_string:
        case lex_string_single:
        case lex_identifier:
        case lex_true:
        case lex_false:
        case lex_null: break;
        default: return fail("expected key name");
        }
        // Scalars are read in place; a nested container is read aside, since it may
        // move the stack.
        int32_t at = m_members.count;
        json_member& member = push_default(m_members);
        member.next = -1;
        take_text(member.key, json_shared_key_length);
        if (take() != lex_colon)
            return fail("expected `:'");
        kind = peek();
        if (kind == lex_brace_open || kind == lex_bracket_open) {
            json_value value;
            if (!read_value(value))
                return false;
            m_members[at].value = std::move(value);
        } else if (!read_value(member.value)) {
            return false;
        }
    }
    move_members(m_members, base, v.members);
    --m_depth;
    return true;
}

// Powers of ten that are exact in the 64-bit significand of the x87 extended format.
constexpr int32_t extended_exact_power = 27;
constexpr long double extended_powers_of_ten[] = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
    1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
static_assert(std::numeric_limits<long double>::digits == 64 && sizeof(long double) >= 10,
              "the x87 extended format: a 64-bit significand in the first eight bytes");

// Whether long double arithmetic rounds to at least a double's 53 bits now (the x87
// precision a program may lower); read at run time, never folded.
bool extended_arithmetic_holds()
{
    volatile long double one = 1;
    volatile long double tiny = 0x1p-52L;
    return one + tiny != one;
}

// The correctly rounded double nearest m * 10^scale (m below 2^64, |scale| at most
// extended_exact_power), through one extended multiplication or division of exact
// operands: that rounds once to 64 bits, and rounding that on to 53 bits gives the
// double nearest the exact value unless the 64-bit result lies exactly halfway
// between two doubles (its low eleven bits 10000000000), where it may not; then false.
// With the precision lowered to 53 bits the one rounding is the double's own.
bool extended_decimal(uint64_t m, int32_t scale, double& out)
{
    long double x = static_cast<long double>(m);
    long double r = scale < 0 ? x / extended_powers_of_ten[-scale] : x * extended_powers_of_ten[scale];
    uint64_t significand;
    std::memcpy(&significand, &r, sizeof significand);
    if ((significand & 0x7ff) == 0x400)
        return false;
    out = static_cast<double>(r);
    return true;
}

// The direct reader over the bytes [begin, end). It reads blanks and line breaks,
// punctuation, plain decimal numbers, double-quoted strings without escapes or line
// breaks, true, false and null, into the same values the lexer-driven reader makes of
// them; any other form, and any fault, makes it give up (false), leaving the text to
// that reader.
class json_direct_reader {
public:
    json_direct_reader(const uint8_t* begin, const uint8_t* end)
        : m_p(begin), m_end(end), m_extended(extended_arithmetic_holds()), m_texts(int32_t(end - begin), &m_pool)
    {
        forget_shapes();
    }

    bool read_value(json_value& v);
    // Where the value ended, and the start of its last line (null: the first line).
    const uint8_t* position() const { return m_p; }
    const uint8_t* line_start() const { return m_line_start; }

private:
    bool read_number(json_value& v, double sign);
    bool read_array(json_value& v);
    bool read_object(json_value& v);
    // A double-quoted string's text at m_p (past its quote) into `out`, and its index
    // in the text table (-1 when not there).
    bool read_string(string& out, int32_t longest_shared, int32_t& index);
    // Skips blanks and line feeds; the byte after them, or -1 at the end.
    int next_byte()
    {
        const uint8_t* p = m_p;
        while (p < m_end) {
            uint8_t c = *p;
            if (c > ' ')
                break;
            if (c == '\n') {
                // A new line, mostly indented by tabs.
                m_line_start = ++p;
                while (p < m_end && *p == '\t')
                    ++p;
            } else if (c == ' ' || c == '\t' || c == '\v') {
                ++p;
            } else if (c == '\r') {
                // A line ends in a carriage return, or in one and a line feed.
                ++p;
                if (p < m_end && *p == '\n')
                    ++p;
                m_line_start = p;
            } else {
                break;
            }
        }
        m_p = p;
        return p < m_end ? *p : -1;
    }

    const uint8_t* m_p;
    const uint8_t* m_end;
    const uint8_t* m_line_start = nullptr;
    int32_t m_depth = 0;
    // Whether extended_decimal may be used.
    bool m_extended;
    // Where the containers' storage comes from: a document's containers are made and
    // mostly freed together.
    block_pool_cursor m_pool;
    inline_array<json_value, 32> m_items;
    inline_array<json_member, 64> m_members;
    json_text_table m_texts;
    // The keys of objects read last at each depth, in their entries: the next object
    // there mostly has the same keys in the same order as one of them (every
    // engine's, every option's of its type), and takes them from it without a
    // lookup. The first keys' indexes in the text table come along, for telling
    // repeated keys apart. A depth keeps a few shapes, each with the one that
    // followed it last: a list of options whose types take turns predicts the next
    // option's shape.
    struct object_shape {
        const json_member* keys;
        int32_t count;
        // Whether an object had these keys where they were predicted.
        bool repeated;
        // The shape of the object after the last one of this shape, or -1.
        int8_t successor;
        int32_t indexes[json_unchained_members];
    };
    static constexpr int32_t shapes_per_depth = 4;
    struct depth_shapes {
        object_shape shapes[shapes_per_depth];
        // The last object's shape, or -1; the slot a new shape takes.
        int8_t last;
        int8_t next_new;
        // Whether the last two arrays here had as many elements, and how many the
        // last had: the next one mostly has as many too (every engine's options, every
        // option's choices).
        bool array_repeated;
        int32_t array_length;
    };
    // Depths 1 to m_shaped_depths are set up; a deeper one is when first reached, so
    // a shallow document touches only the few it uses.
    depth_shapes m_shapes[json_shaped_depth];
    int32_t m_shaped_depths = 0;

    // The shapes of `depth`, set up when first reached; null beyond json_shaped_depth.
    depth_shapes* shapes_at(int32_t depth);
    // The shape predicted for the next object at `depth`, or null.
    object_shape* predicted_shape(int32_t depth);
    // Records the keys of the object `v` (not merged) read at `depth`: the shape
    // predicted for it (`predicted`) when `matched`, or the one of its keys, with
    // the first keys' table `indexes`.
    void remember_shape(int32_t depth, const object_shape* predicted, bool matched, const json_value& v,
                        const int32_t* indexes);
    // Forgets every shape (a merge destroyed values they may have been in).
    void forget_shapes();
    // Sets up the depths from + 1 to `to` with no shapes.
    void clear_shapes(int32_t from, int32_t to);
};

json_direct_reader::depth_shapes* json_direct_reader::shapes_at(int32_t depth)
{
    if (depth > json_shaped_depth)
        return nullptr;
    if (depth > m_shaped_depths) {
        clear_shapes(m_shaped_depths, depth);
        m_shaped_depths = depth;
    }
    return &m_shapes[depth - 1];
}

json_direct_reader::object_shape* json_direct_reader::predicted_shape(int32_t depth)
{
    depth_shapes* shapes = shapes_at(depth);
    if (!shapes)
        return nullptr;
    depth_shapes& d = *shapes;
    if (d.last < 0)
        return nullptr;
    int32_t next = d.shapes[d.last].successor;
    // Until a successor is known, the last object's shape.
    object_shape& s = d.shapes[next >= 0 ? next : d.last];
    return s.count > 0 ? &s : nullptr;
}

void json_direct_reader::remember_shape(int32_t depth, const object_shape* predicted, bool matched,
                                        const json_value& v, const int32_t* indexes)
{
    int32_t count = v.members.entries.count;
    // An empty object has no shape to tell.
    if (depth > json_shaped_depth || count == 0)
        return;
    depth_shapes& d = m_shapes[depth - 1];
    const json_member* keys = v.members.entries.data;
    int32_t slot = -1;
    if (matched && predicted) {
        slot = int32_t(predicted - d.shapes);
    } else {
        // A shape seen before, out of turn: keys of the text table are equal exactly
        // when they share their text.
        for (int32_t i = 0; i < shapes_per_depth && slot < 0; ++i) {
            const object_shape& s = d.shapes[i];
            if (s.count != count)
                continue;
            int32_t k = 0;
            while (k < count && s.keys[k].key.c_str() == keys[k].key.c_str())
                ++k;
            if (k == count)
                slot = i;
        }
    }
    if (slot < 0) {
        slot = d.next_new;
        d.next_new = int8_t((d.next_new + 1) % shapes_per_depth);
        object_shape& s = d.shapes[slot];
        s.keys = keys;
        s.count = count;
        s.repeated = false;
        s.successor = -1;
        for (int32_t i = 0; i < count && i < json_unchained_members; ++i)
            s.indexes[i] = indexes[i];
    } else if (matched && predicted) {
        d.shapes[slot].repeated = true;
    }
    if (d.last >= 0)
        d.shapes[d.last].successor = int8_t(slot);
    d.last = int8_t(slot);
}

void json_direct_reader::clear_shapes(int32_t from, int32_t to)
{
    for (int32_t i = from; i < to; ++i) {
        for (object_shape& s : m_shapes[i].shapes) {
            s.count = 0;
            s.successor = -1;
        }
        m_shapes[i].last = -1;
        m_shapes[i].next_new = 0;
        m_shapes[i].array_repeated = false;
        m_shapes[i].array_length = -1;
    }
}

void json_direct_reader::forget_shapes() { clear_shapes(0, m_shaped_depths); }

// Whether the n (> 0) bytes at a and b are equal.
bool same_bytes(const char* a, const uint8_t* b, int32_t n)
{
    if (n >= 8) {
        uint64_t x, y, z, w;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        std::memcpy(&z, a + n - 8, 8);
        std::memcpy(&w, b + n - 8, 8);
        return x == y && z == w && (n <= 16 || std::memcmp(a + 8, b + 8, size_t(n - 16)) == 0);
    }
    if (n >= 4) {
        uint32_t x, y, z, w;
        std::memcpy(&x, a, 4);
        std::memcpy(&y, b, 4);
        std::memcpy(&z, a + n - 4, 4);
        std::memcpy(&w, b + n - 4, 4);
        return x == y && z == w;
    }
    for (int32_t i = 0; i < n; ++i) {
        if (uint8_t(a[i]) != b[i])
            return false;
    }
    return true;
}

bool is_digit_byte(int c) { return c >= '0' && c <= '9'; }

// A byte that would make the lexer read on past a word or number: letters, digits,
// '_', '.' and the single quote.
bool continues_word_at(const uint8_t* p, const uint8_t* end)
{
    if (p == end)
        return false;
    int c = *p;
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit_byte(c) || c == '_' || c == '.' ||
           c == '\'';
}

bool json_direct_reader::read_value(json_value& v)
{
    int c = next_byte();
    switch (c) {
    case '{': return read_object(v);
    case '[': return read_array(v);
    case '"':
        ++m_p;
        v.type = json_string;
        int32_t index;
        return read_string(v.text, json_shared_value_length, index);
    case '-':
        if (m_end - m_p < 2 || !is_digit_byte(m_p[1]))
            return false;
        ++m_p;
        return read_number(v, -1);
    case 't':
    case 'f':
    case 'n': {
        static const char* const words[] = {"true", "false", "null"};
        int i = c == 't' ? 0 : c == 'f' ? 1 : 2;
        size_t n = i == 1 ? 5 : 4;
        if (size_t(m_end - m_p) < n || std::memcmp(m_p, words[i], n) != 0 || continues_word_at(m_p + n, m_end))
            return false;
        m_p += n;
        if (i == 2) {
            v.type = json_null;
        } else {
            v.type = json_bool;
            v.boolean = i == 0;
        }
        return true;
    }
    default:
        if (is_digit_byte(c))
            return read_number(v, 1);
        return false;
    }
}

// Powers of ten that are exact doubles.
constexpr double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                          1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The real of `digits` digits from `start` (a '.' among them; `mantissa` holds them,
// wrapped past 19) times 10^scale, through extended_decimal. One of more digits is
// read by its first 19: the exact value lies between those and those with the last one
// up, and when both round to the same double, so does it. False where that does not
// settle it.
bool extended_real(const uint8_t* start, int32_t digits, uint64_t mantissa, int32_t scale, double& out)
{
    bool inexact = false;
    if (digits > 19) {
        mantissa = 0;
        int32_t seen = 0;
        for (const uint8_t* q = start; seen < digits; ++q) {
            if (*q == '.')
                continue;
            if (seen < 19)
                mantissa = mantissa * 10 + uint64_t(*q - '0');
            else
                inexact |= *q != '0';
            ++seen;
        }
        scale += digits - 19;
    }
    if (scale < -extended_exact_power || scale > extended_exact_power || !extended_decimal(mantissa, scale, out))
        return false;
    double above;
    return !inexact || (extended_decimal(mantissa + 1, scale, above) && above == out);
}

// A plain decimal number: digits without a leading zero (or a lone zero), then an
// optional fraction and an optional exponent, each with digits; integers of up to 19
// digits. Reals are rounded correctly: those with at most 19 digits, a value of them
// up to 2^53 and a power of ten up to 22 in one multiplication or division of exact
// doubles (which rounds once, correctly); most others with a power of ten up to 27 by
// extended_real; the rest by the full conversion of their text.
bool json_direct_reader::read_number(json_value& v, double sign)
{
    const uint8_t* start = m_p;
    const uint8_t* end = m_end;
    const uint8_t* p = start;
    // Wraps past 19 digits; only used up to that.
    uint64_t mantissa = 0;
    while (p < end && is_digit_byte(*p)) {
        mantissa = mantissa * 10 + uint64_t(*p - '0');
        ++p;
    }
    int32_t digits = int32_t(p - start);
    if (*start == '0' && digits > 1)
        return false;  // octal
    bool real = false;
    int32_t scale = 0;
    if (p < end && *p == '.') {
        const uint8_t* q = p + 1;
        while (q < end && is_digit_byte(*q)) {
            mantissa = mantissa * 10 + uint64_t(*q - '0');
            ++q;
        }
        if (q == p + 1)
            return false;
        scale = -int32_t(q - (p + 1));
        digits -= scale;
        p = q;
        real = true;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        if (*start == '0' && !real)
            return false;
        const uint8_t* q = p + 1;
        bool negative = false;
        if (q < end && (*q == '+' || *q == '-')) {
            negative = *q == '-';
            ++q;
        }
        const uint8_t* first = q;
        int32_t exponent = 0;
        while (q < end && is_digit_byte(*q)) {
            if (exponent < 100000)
                exponent = exponent * 10 + (*q - '0');
            ++q;
        }
        if (q == first)
            return false;
        scale += negative ? -exponent : exponent;
        p = q;
        real = true;
    }
    if (continues_word_at(p, end))
        return false;
    if (!real) {
        if (digits > 19)
            return false;
        v.number = sign * double(mantissa);
    } else if (digits <= 19 && mantissa <= (uint64_t(1) << 53) && scale >= -22 && scale <= 22) {
        double m = double(mantissa);
        v.number = sign * (scale < 0 ? m / exact_powers_of_ten[-scale] : m * exact_powers_of_ten[scale]);
    } else if (double rounded; m_extended && extended_real(start, digits, mantissa, scale, rounded)) {
        v.number = sign * rounded;
    } else {
        double value = 0;
        auto r = std::from_chars(reinterpret_cast<const char*>(start), reinterpret_cast<const char*>(p), value);
        if (r.ec != std::errc() || r.ptr != reinterpret_cast<const char*>(p))
            return false;
        v.number = sign * value;
    }
    v.type = json_number;
    m_p = p;
    return true;
}

bool json_direct_reader::read_string(string& out, int32_t longest_shared, int32_t& index)
{
    index = -1;
    const uint8_t* p = m_p;
    if (p < m_end && *p == '"') {
        if (p + 1 < m_end && p[1] == '"')
            return false;  // a triple quote
        m_p = p + 1;
        return true;  // ""
    }
    const uint8_t* q = find_string_stop(p, m_end);
    if (q == m_end || *q != '"')
        return false;
    index = m_texts.take(out, reinterpret_cast<const char*>(p), int32_t(q - p), longest_shared);
    m_p = q + 1;
    return true;
}

bool json_direct_reader::read_array(json_value& v)
{
    ++m_p;
    if (++m_depth > json_max_depth)
        return false;
    v.type = json_array;
    // When the arrays here repeat their length, the elements are read straight into
    // the array's own storage, made for that many (`v` is the caller's own value, and
    // nothing read meanwhile adds to its elements, so they may be read in place);
    // otherwise onto the reader's stack.
    depth_shapes* shapes = shapes_at(m_depth);
    int32_t expected = shapes && shapes->array_repeated ? shapes->array_length : 0;
    bool direct = expected > 0;
    array<json_value>& items = direct ? v.items : m_items;
    int32_t base = direct ? 0 : m_items.count;
    if (direct)
        take_storage(items, expected, &m_pool);
    for (;;) {
        int c = next_byte();
        if (c == ']') {
            ++m_p;
            break;
        }
        if (c == ',') {
            ++m_p;
            continue;
        }
        if (!direct && (c == '{' || c == '[')) {
            // Read aside: a nested container may move the stack.
            json_value item;
            if (!read_value(item))
                return false;
            relocate_value(item, push_default(m_items));
        } else if (!read_value(push_default(items))) {
            return false;
        }
    }
    int32_t count = items.count - base;
    if (direct) {
        // Fewer elements than expected keep the room; more grew onto the heap.
        if (count > expected && count != items.capacity)
            items.set_capacity(count);
    } else {
        move_items(m_items, base, v.items, &m_pool);
    }
    if (shapes) {
        shapes->array_repeated = count > 0 && count == shapes->array_length;
        shapes->array_length = count;
    }
    --m_depth;
    return true;
}

bool json_direct_reader::read_object(json_value& v)
{
    ++m_p;
    if (++m_depth > json_max_depth)
        return false;
    v.type = json_object;
    int32_t base = m_members.count;
    // Objects read meanwhile are deeper, so they leave this depth's shape alone (but
    // for a merge, which empties it).
    static const object_shape no_shape{};
    object_shape* predicted = predicted_shape(m_depth);
    const object_shape& shape = predicted ? *predicted : no_shape;
    // Keys taken from the shape, all in their places so far.
    bool same_keys = true;
    // When the shape repeats, the members are read straight into the object's own
    // entries, made for as many as the shape has (`v` is the caller's own value, and
    // nothing read meanwhile adds to its entries, so nested values are read in place
    // too); otherwise onto the reader's stack.
    bool direct = shape.count > 0 && shape.repeated;
    array<json_member>& members = direct ? v.members.entries : m_members;
    if (direct) {
        base = 0;
        take_storage(members, shape.count, &m_pool);
    }
    for (;;) {
        int c = next_byte();
        if (c == '}') {
            ++m_p;
            break;
        }
        if (c == ',') {
            ++m_p;
            continue;
        }
        if (c != '"')
            return false;
        ++m_p;
        int32_t at = members.count;
        json_member& member = push_default(members);
        // The shape's key in this place, when the text is it: its bytes, then the
        // closing quote (the shape's keys hold no quote, backslash or line break).
        int32_t place = at - base;
        const string* guess = place < shape.count ? &shape.keys[place].key : nullptr;
        int32_t n = guess ? guess->length() : 0;
        if (n > 0 && m_end - m_p > n && m_p[n] == '"' && same_bytes(guess->c_str(), m_p, n)) {
            member.key.assign_unpublished(*guess);
            member.next = place < json_unchained_members ? shape.indexes[place] : -1;
            m_p += n + 1;
        } else {
            same_keys = false;
            // The key's index in the text table until its object is built.
            if (!read_string(member.key, json_shared_key_length, member.next))
                return false;
        }
        if (next_byte() != ':')
            return false;
        ++m_p;
        if (m_p < m_end && (*m_p == ':' || *m_p == '='))
            return false;  // the lexer's "::" and ":="
        c = next_byte();
        if (!direct && (c == '{' || c == '[')) {
            // Read aside: a nested container may move the stack.
            json_value value;
            if (!read_value(value))
                return false;
            relocate_value(value, members[at].value);
        } else if (!read_value(member.value)) {
            return false;
        }
    }
    // The shape's keys, all of them, are distinct.
    int32_t count = members.count - base;
    bool distinct = same_keys && count == shape.count;
    // The first keys' table indexes, before building the map overwrites them (an
    // object with the shape's keys has them already).
    int32_t indexes[json_unchained_members];
    if (!distinct) {
        for (int32_t i = 0; i < count && i < json_unchained_members; ++i)
            indexes[i] = members[base + i].next;
    }
    bool merged;
    if (direct) {
        // Fewer members than the shape's keep the room; more grew onto the heap.
        if (count > shape.count && count != members.capacity)
            members.set_capacity(count);
        merged = index_members(v.members, distinct);
    } else {
        merged = move_members(m_members, base, v.members, distinct, &m_pool);
    }
    if (merged) {
        // Merging destroyed values, and the shapes may have been theirs.
        forget_shapes();
    } else if (distinct && count > 0) {
        // The predicted shape again (the usual case): it follows the last one.
        depth_shapes& d = m_shapes[m_depth - 1];
        int8_t slot = int8_t(predicted - d.shapes);
        predicted->repeated = true;
        d.shapes[d.last].successor = slot;
        d.last = slot;
    } else {
        remember_shape(m_depth, predicted, distinct, v, indexes);
    }
    --m_depth;
    return true;
}

// A plain memory stream with no bytes pushed back is read in place by the direct
// reader; true when it read the value (the stream then stands after it, its column
// counted as the lexer counts it). Otherwise the stream is as it was.
bool read_direct(json_document& doc, stream& source)
{
    if (typeid(source) != typeid(memory_stream))
        return false;
    memory_stream& memory = static_cast<memory_stream&>(source);
    if (!readable_in_place(memory))
        return false;
    const uint8_t* begin = memory.data() + memory.position();
    json_direct_reader reader(begin, memory.data() + memory.length());
    if (!reader.read_value(doc.root))
        return false;
    const uint8_t* end = reader.position();
    const uint8_t* line = reader.line_start() ? reader.line_start() : begin;
    memory.memory_stream::set_char_count(1 + int32_t(end - line));
    memory.memory_stream::seek(end - memory.data(), stream::from_start);
    return true;
}

}  // namespace

bool json_value::parse_stream(json_document& doc, stream& source, const string& source_name)
{
    doc.root = json_value();
    if (read_direct(doc, source))
        return true;
    doc.root = json_value();
    json_reader reader(doc, source, source_name);
    bool ok = reader.read_value(doc.root);
    reader.finish();
    return ok;
}

}  // namespace tessel
