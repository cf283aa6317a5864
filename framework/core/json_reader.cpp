// The JSON reader: text to json_value through a dialect-6 lexer, so it accepts a
// relaxed JSON: comments, single- and triple-quoted strings, unquoted keys, missing,
// repeated and trailing commas, C-style numbers (hex, octal, digit separators) and a
// sign separated from its number by blanks or comments. The identifiers Infinity and
// NaN are refused.
//
// Files come from other programs, so nesting is bounded: a document nested deeper than
// json_max_depth fails with a message instead of exhausting the stack.
//
// Speed: the elements of an array and the members of an object are gathered on the
// reader's own stacks and moved into their container once its end is seen, so every
// container is allocated once at its final size. Keys and short strings repeat in
// most files (every engine's "name", every option's "type": "spin"); they are shared
// through a bounded table for the length of one read instead of allocated each time.
#include "framework/core/json_value.h"

#include "framework/core/lexer.h"
#include "framework/core/logger.h"
#include "framework/core/text_encoding.h"

#include <cstring>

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

class json_reader {
public:
    json_reader(json_document& doc, stream& source, const string& name) : m_doc(doc)
    {
        m_lexer.attach(source, name);
        // Nothing else reads the stream while the value is read.
        m_lexer.hold_direct();
        std::memset(m_recent, 0xff, sizeof m_recent);
        // Room for the texts of a small file at once instead of growing through the
        // first sizes.
        m_shared.entries.grow(json_shared_start);
        hash_map_detail::reset_buckets(m_shared.buckets, json_shared_start);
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
    // The current token's text (all of it: a \u0000 escape puts a zero byte in it),
    // shared with earlier equal texts of up to `longest_shared` bytes through the table.
    void take_text(string& out, int32_t longest_shared);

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
    string_set m_shared;
    // The shared texts taken last (their index in m_shared, or -1), by a quick hash of
    // their length and end bytes: a repeated key is found here without the full hash
    // and the table's chains.
    static constexpr int32_t recent_bits = 9;
    int32_t m_recent[1 << recent_bits];
};

// A quick hash of a text of 1 to 64 bytes: its length and its first and last eight
// bytes (fewer for a shorter text).
uint32_t recent_slot(const char* p, int32_t n, int32_t bits)
{
    uint64_t first = 0, last = 0;
    if (n >= 8) {
        std::memcpy(&first, p, 8);
        std::memcpy(&last, p + n - 8, 8);
    } else {
        for (int32_t i = 0; i < n; ++i)
            first |= uint64_t(uint8_t(p[i])) << (8 * i);
    }
    uint64_t h = (first * 0x9e3779b97f4a7c15ull) ^ (last * 0xc2b2ae3d27d4eb4full) ^ uint64_t(n);
    h ^= h >> 31;
    h *= 0xbf58476d1ce4e5b9ull;
    return uint32_t(h >> (64 - bits));
}

void json_reader::take_text(string& out, int32_t longest_shared)
{
    const lexer_token& t = token();
    if (t.length > longest_shared || t.length == 0) {
        out.assign_range(t.text(), t.text() + t.length, encoding_utf8);
        return;
    }
    int32_t& recent = m_recent[recent_slot(t.text(), t.length, recent_bits)];
    if (recent >= 0) {
        const string& seen = m_shared[recent].key;
        if (seen.length() == t.length && std::memcmp(seen.c_str(), t.text(), size_t(t.length)) == 0) {
            out = seen;
            return;
        }
    }
    text_ref view = t.view();
    int32_t i = m_shared.find(view);
    if (i >= 0) {
        out = m_shared[i].key;
        recent = i;
        return;
    }
    out.assign_range(t.text(), t.text() + t.length, encoding_utf8);
    if (m_shared.count() < json_shared_limit)
        recent = m_shared.find_or_insert(out);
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

void move_items(array<json_value>& stack, int32_t base, array<json_value>& to)
{
    relocate_from(stack, base, to);
}

// As move_items for members, in reading order: a repeated key keeps its first place
// and takes the last value. The map is sized for all of them at once (buckets above
// the count, so no insert rehashes).
void move_members(array<json_member>& stack, int32_t base, json_members& to)
{
    to.release();
    relocate_from(stack, base, to.entries);
    int32_t n = to.entries.count;
    if (n == 0)
        return;
    int32_t buckets = 2;
    while (buckets <= n)
        buckets *= 2;
    hash_map_detail::reset_buckets(to.buckets, buckets);
    uint32_t mask = uint32_t(buckets - 1);
    for (int32_t i = 0; i < n; ++i) {
        json_member& m = to.entries.data[i];
        int32_t& head = to.buckets.data[m.key.hash() & mask];
        for (int32_t k = head; k >= 0; k = to.entries.data[k].next) {
            if (to.entries.data[k].key.equals(m.key)) {
                // A repeated key (rare): the members go in again one by one.
                json_members once;
                once.entries.set_capacity(n);
                hash_map_detail::reset_buckets(once.buckets, buckets);
                for (json_member& e : to.entries) {
                    int32_t at = once.find_or_insert(std::move(e.key));
                    once[at].value = std::move(e.value);
                }
                to = std::move(once);
                return;
            }
        }
        m.next = head;
        head = i;
    }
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
        } else if (!read_value(m_items.emplace())) {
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
        json_member& member = m_members.emplace();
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

}  // namespace

bool json_value::parse_stream(json_document& doc, stream& source, const string& source_name)
{
    doc.root = json_value();
    json_reader reader(doc, source, source_name);
    bool ok = reader.read_value(doc.root);
    reader.finish();
    return ok;
}

}  // namespace tessel
