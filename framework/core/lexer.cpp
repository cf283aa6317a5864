// The tokenizer and its number scanner.
//
// Numbers: 0x / 0b / leading-zero octal prefixes, apostrophe digit separators, and the
// quirk that an octal or binary run followed by other decimal digits is read as one
// decimal number (0789 is 789). Integers are unsigned 64-bit; overflow is detected
// before each multiply and reported, never wrapped. Reals are converted from their
// digit text with correct rounding, so that a printed double reads back as the same
// double.
#include "framework/core/lexer.h"

#include "framework/core/memory_stream.h"
#include "framework/core/text_encoding.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <typeinfo>

namespace tessel {

namespace {

// Each message is one shared static string; error() stores the pointer itself in the lexer and in
// the token, so a message outlives any token that carries it.
const char* const msg_invalid_character = "invalid character";
const char* const msg_invalid_char_literal = "invalid character literal";
const char* const msg_newline_in_string = "newline in string constant";
const char* const msg_unexpected_character = "unexpected character";
const char* const msg_expected_digit = "expected digit";
const char* const msg_integer_overflow = "integer overflow";

// Exponents are clamped here while they are read: far beyond any double, and no risk
// of overflowing the counter on a long run of digits.
constexpr int64_t exponent_clamp = 100000;

// Reals below this magnitude are flushed to zero where the scanner asks for it.
constexpr double flush_limit = 1e-307;

// Both take an int so that the -1 that get() returns at the end of input falls outside every range
// and counts as neither a digit nor a letter.
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Works for any base up to 16, since hex_digit_value gives -1 for bytes that are no hex digit. For
// example '9' in base 8 gives 9, not below 8, so false; end of input gives -1, so false.
bool is_digit_of(int c, int base)
{
    int value = hex_digit_value(c);
    return value >= 0 && value < base;
}

// The byte count includes the terminating zero, so an empty text is count 1 and length 0. Every
// text helper here keeps count equal to length plus one.
void text_clear(lexer_token& t)
{
    t.bytes.count = 1;
    t.bytes.data[0] = 0;
    t.length = 0;
}

// The new byte goes over the old terminator at data[length], and a new zero goes at data[count].
// For example "ab" (length 2, count 3) plus 'c' gives data[2] = 'c', data[3] = 0, count 4, length
// 3.
void text_push(lexer_token& t, int c)
{
    if (t.bytes.count == t.bytes.room())
        t.bytes.grow(t.bytes.count + 1);
    t.bytes.data[t.length] = char(c);
    t.bytes.data[t.bytes.count++] = 0;
    t.length++;
}

// Replaces the text with n bytes.
inline void set_text(lexer_token& t, const uint8_t* bytes, int32_t n)
{
    // n bytes and their terminator need n + 1 places; the test grows the array only when they do
    // not fit.
    if (n >= t.bytes.room())
        t.bytes.grow(n + 1);
    std::memcpy(t.bytes.data, bytes, size_t(n));
    t.bytes.data[n] = 0;
    t.bytes.count = n + 1;
    t.length = n;
}

// Appends n bytes at once.
void text_append(lexer_token& t, const uint8_t* bytes, int32_t n)
{
    // The copy starts at data[length], over the old terminator, and the zero is written again
    // after the last new byte.
    t.bytes.grow(t.bytes.count + n);
    std::memcpy(t.bytes.data + t.length, bytes, size_t(n));
    t.length += n;
    t.bytes.count += n;
    t.bytes.data[t.length] = 0;
}

void text_pop(lexer_token& t)
{
    // Gives back the last recorded byte, the one that unget_recorded returns to the input; pop
    // drops the count and the zero moves down onto the byte's place.
    TESSEL_ASSERT(t.length > 0);
    t.bytes.pop();
    t.length--;
    t.bytes.data[t.length] = 0;
}

void text_push_utf8(lexer_token& t, int32_t code_point)
{
    // The encoded bytes are pushed one at a time through text_push, so count and length stay in
    // step.
    char utf8[8];
    int32_t n = utf8_encode(code_point, utf8, utf8 + sizeof utf8);
    for (int32_t i = 0; i < n; ++i)
        text_push(t, uint8_t(utf8[i]));
}

// The digits of a real number, collected without separators, for the conversion.
struct real_digits {
    // Only ASCII digits are kept, with the apostrophes already dropped. exponent is the signed
    // value read after e or E, clamped while it was read.
    inline_array<char, 64> integer_part;
    inline_array<char, 64> fraction;
    int64_t exponent = 0;

    // Builds "integer.fractionEexponent" and lets from_chars do the rounding. For example integer
    // "007", fraction "5" and exponent -2 give the text "7.5e-2", which is 0.075.
    double value() const
    {
        // Leading zeros carry no value; dropping them keeps the text short.
        int32_t skip = 0;
        while (skip < integer_part.count && integer_part.data[skip] == '0')
            ++skip;
        inline_array<char, 160> text;
        if (skip == integer_part.count)
            text.push('0');
        else
            text.append(integer_part.data + skip, integer_part.count - skip);
        if (fraction.count > 0) {
            text.push('.');
            text.append(fraction.data, fraction.count);
        }
        char exp[24];
        int32_t n = 0;
        if (exponent != 0) {
            // The exponent has at most six digits (the clamp stops growth at 99999 * 10 + 9) and a
            // sign, so 24 bytes leave plenty of room.
            auto r = std::to_chars(exp, exp + sizeof exp - 1, exponent);
            n = int32_t(r.ptr - exp);
            text.push('e');
            text.append(exp, n);
        }
        double v = 0;
        auto r = std::from_chars(text.data, text.data + text.count, v);
        // On result_out_of_range, from_chars leaves v as it was, so the result is chosen here.
        // "12e400" has magnitude 400 + 2 = 402 and gives HUGE_VAL. "5e-400" has magnitude 1 - 400
        // and gives 0. "0.000123e-400" has no integer digits, so the fraction's 3 leading zeros
        // count instead: magnitude -403, so 0.
        if (r.ec == std::errc::result_out_of_range) {
            // Overflow when the decimal point ends up far to the right of the first
            // significant digit, underflow otherwise.
            int64_t magnitude = exponent + (integer_part.count - skip);
            if (skip == integer_part.count) {
                int32_t z = 0;
                while (z < fraction.count && fraction.data[z] == '0')
                    ++z;
                magnitude = exponent - z;
            }
            v = magnitude > 0 ? HUGE_VAL : 0.0;
        }
        return v;
    }
};

// Reads decimal digits (apostrophes allowed between two digits) into `out`.
template <class Source>
int32_t read_decimal_digits(Source& s, inline_array<char, 64>& out)
{
    // n counts only the digits of this call, so an apostrophe is taken only after a digit read
    // here and only before a digit. "1'2" gives "12"; in "1'x" both the x and the apostrophe are
    // pushed back, in reverse order, so they are read again as apostrophe, then x.
    int32_t n = 0;
    for (;;) {
        int c = s.get();
        if (is_digit(c)) {
            out.push(char(c));
            ++n;
            continue;
        }
        if (c == '\'' && n > 0) {
            int d = s.get();
            if (is_digit(d)) {
                out.push(char(d));
                ++n;
                continue;
            }
            s.unget(d);
        }
        s.unget(c);
        return n;
    }
}

// An exponent: e or E, then a digit or a sign and a digit. Anything less is left in
// the input and gives false.
template <class Source>
bool read_exponent(Source& s, int64_t& exponent)
{
    // On failure the bytes go back in reverse order (digit candidate, sign, e), so the next reads
    // see e, sign, byte, as in the input. "1e+" leaves "e+" in place.
    int e = s.get();
    if (e != 'e' && e != 'E') {
        s.unget(e);
        return false;
    }
    int sign = s.get();
    int first = sign;
    if (sign == '+' || sign == '-')
        first = s.get();
    if (!is_digit(first)) {
        s.unget(first);
        if (sign == '+' || sign == '-')
            s.unget(sign);
        s.unget(e);
        return false;
    }
    int64_t value = first - '0';
    for (;;) {
        int c = s.get();
        if (is_digit(c)) {
            // Once the value reaches the clamp, further digits are still read but dropped.
            // "1e999999999" keeps its whole digit run in one token and gets an exponent far beyond
            // any double, which value() then reports as out of range.
            if (value < exponent_clamp)
                value = value * 10 + (c - '0');
            continue;
        }
        if (c == '\'') {
            int d = s.get();
            if (is_digit(d)) {
                if (value < exponent_clamp)
                    value = value * 10 + (d - '0');
                continue;
            }
            s.unget(d);
        }
        s.unget(c);
        break;
    }
    exponent = sign == '-' ? -value : value;
    return true;
}

// The body of read_real over any byte source with push-back.
template <class Source>
double scan_real(Source& s, const char** message)
{
    // Blanks and control bytes are skipped before the number, but line breaks are not: a number
    // never starts on a later line.
    if (message)
        *message = nullptr;
    int c = s.get();
    while (c >= 0 && c <= 32 && c != '\n' && c != '\r')
        c = s.get();
    bool negative = false;
    // -1 means no sign was read. The sign is kept so that it can be pushed back when no digit
    // follows.
    int sign = -1;
    if (c == '+' || c == '-') {
        sign = c;
        negative = c == '-';
        c = s.get();
    }
    real_digits digits;
    bool ok = false;
    // A leading dot needs a digit right after it: ".5" reads as 0.5, while a lone "." puts the dot
    // back and fails.
    if (c == '.') {
        int d = s.get();
        s.unget(d);
        if (is_digit(d)) {
            read_decimal_digits(s, digits.fraction);
            ok = true;
        } else {
            s.unget(c);
        }
    } else if (is_digit(c)) {
        s.unget(c);
        // "5." is taken as well: the fraction is then empty and the value is 5.
        read_decimal_digits(s, digits.integer_part);
        int dot = s.get();
        if (dot == '.')
            read_decimal_digits(s, digits.fraction);
        else
            s.unget(dot);
        ok = true;
    } else {
        s.unget(c);
    }
    // After a failure every byte read is back in the input, the sign included, so only the skipped
    // blanks are gone. The result is 0, with the message when one was asked for.
    if (!ok) {
        if (sign >= 0)
            s.unget(sign);
        if (message)
            *message = msg_expected_digit;
        return 0;
    }
    // The exponent is optional; when none is there it stays 0 and value() leaves out the e.
    read_exponent(s, digits.exponent);
    double v = digits.value();
    // The sign is applied after the conversion, so "-0" gives negative zero.
    return negative ? -v : v;
}

// Byte source over a plain stream.
struct stream_source {
    // Adapts a plain stream to the get/unget pair that the scanning templates use. Nothing is
    // recorded, so read_real leaves no token text.
    stream& s;
    int get() { return s.read_byte(); }
    void unget(int c) { s.unread_byte(c); }
};

}  // namespace

// Two modes. In direct mode the bytes come straight from the memory stream's buffer between m_next
// and m_end, with -1 past the end; otherwise each byte goes through the stream.
inline int lexer::get()
{
    if (!m_direct)
        return m_stream->read_byte();
    return m_next < m_end ? *m_next++ : -1;
}

inline void lexer::unget(int c)
{
    // The end of input is never pushed back, so a caller may unget whatever get() returned. In
    // direct mode the pointer just steps back and the value of c is not used: bytes have to be
    // pushed back in the reverse order of reading, as every caller here does.
    if (c < 0)
        return;
    if (m_direct)
        --m_next;
    else
        m_stream->unread_byte(c);
}

// Byte source that records what it reads into the token text, so number tokens carry
// the bytes they were read from.
struct lexer_source {
    // Makes the token text exactly the bytes the number took up. For example "0xg" records 0, x
    // and g, then gives back g and x, leaving the text "0".
    lexer& lx;
    lexer_token& t;
    int get() { return lx.get_recorded(t); }
    void unget(int c) { lx.unget_recorded(t, c); }
};

namespace {

// Scans a number whose first byte (a digit, or '.' before a digit) is in `first` and
// already recorded in the token text.
int32_t scan_number(lexer_source& s, lexer_token& t, int first, const char*& message)
{
    // The dot is already recorded; ungetting it through the source removes it from the text again,
    // so scan_real reads it back and records it once. Only on this path are values below
    // flush_limit turned into 0.
    if (first == '.') {
        s.unget(first);
        double v = scan_real(s, &message);
        if (message)
            return lex_error;
        if (std::fabs(v) < flush_limit)
            v = 0;
        t.real = v;
        return lex_real;
    }
    if (!is_digit(first)) {
        message = msg_unexpected_character;
        return lex_error;
    }
    int base = 10;
    real_digits decimal;
    // After a leading zero: "0x" or "0b" need a digit of their base next, else the token is 0 and
    // the letter is left (so "0xg" gives 0 and then a word). "0." goes on as a decimal, an octal
    // digit selects base 8, and any other byte ends the token at 0: "08" gives 0, then 8, and
    // "0e5" gives 0, then a word.
    if (first == '0') {
        int c = s.get();
        if (c == 'x' || c == 'X' || c == 'b' || c == 'B') {
            int d = s.get();
            s.unget(d);
            int b = (c == 'x' || c == 'X') ? 16 : 2;
            if (!is_digit_of(d, b)) {
                s.unget(c);
                t.integer = 0;
                return lex_integer;
            }
            base = b;
        } else if (c == '.') {
            s.unget(c);
        } else if (is_digit_of(c, 8)) {
            s.unget(c);
            base = 8;
        } else {
            s.unget(c);
            t.integer = 0;
            return lex_integer;
        }
    }
    // Decimal numbers keep their first digit for a possible real conversion; with a prefix the
    // leading zero is not kept.
    if (base == 10)
        decimal.integer_part.push(char(first));

    // Digits of the base; octal and binary runs are also kept as decimal digits in case
    // other decimal digits follow.
    uint64_t value = base == 10 ? uint64_t(first - '0') : 0;
    bool overflow = false;
    // A separator is taken only after a digit of the number, so the apostrophe in "0x'1" ends the
    // token.
    bool any_digit = base == 10;
    for (;;) {
        int c = s.get();
        // The byte after the apostrophe is only looked at and put back; continue skips the
        // apostrophe, and the next pass reads that digit. Without a digit of the base after it the
        // apostrophe goes back as well: "1'a" ends at "1".
        if (c == '\'' && any_digit) {
            int d = s.get();
            s.unget(d);
            if (is_digit_of(d, base))
                continue;
            s.unget(c);
            break;
        }
        if (!is_digit_of(c, base)) {
            s.unget(c);
            break;
        }
        any_digit = true;
        uint64_t digit = uint64_t(hex_digit_value(c));
        // value * base + digit fits in 64 bits only when value <= (UINT64_MAX - digit) / base. In
        // base 10, 1844674407370955161 with digit 5 gives 18446744073709551615, while with digit 6
        // the bound is 1844674407370955160, so it overflows. Digits after an overflow are still
        // read, so the whole run stays one token and the error follows the scan.
        if (value > (UINT64_MAX - digit) / uint64_t(base))
            overflow = true;
        else
            value = value * uint64_t(base) + digit;
        // Hexadecimal digits are not kept, since a hexadecimal number never goes on as a decimal
        // one.
        if (base <= 10)
            decimal.integer_part.push(char(c));
    }

    // When a decimal digit follows an octal or binary run, the whole run is read again in base 10.
    // "0789" reads 7 in base 8 and stops at 8; "89" joins the kept "7", giving 789. "0b12" gives
    // 12 in the same way.
    if (base == 8 || base == 2) {
        int c = s.get();
        s.unget(c);
        if (!is_digit(c)) {
            if (overflow) {
                message = msg_integer_overflow;
                return lex_error;
            }
            t.integer = value;
            return lex_integer;
        }
        // Decimal continuation: the whole run is one decimal number.
        read_decimal_digits(s, decimal.integer_part);
        base = 10;
        overflow = false;
        value = 0;
        for (int32_t i = 0; i < decimal.integer_part.count; ++i) {
            uint64_t digit = uint64_t(decimal.integer_part.data[i] - '0');
            if (value > (UINT64_MAX - digit) / 10)
                overflow = true;
            else
                value = value * 10 + digit;
        }
    }

    // Only decimal numbers become reals; a dot makes one even without fraction digits, so "5." is
    // the real 5. Hexadecimal numbers, and octal or binary ones with no decimal digits after them,
    // stay integers.
    if (base == 10) {
        bool real = false;
        int dot = s.get();
        if (dot == '.') {
            real = true;
            read_decimal_digits(s, decimal.fraction);
        } else {
            s.unget(dot);
        }
        if (read_exponent(s, decimal.exponent))
            real = true;
        if (real) {
            t.real = decimal.value();
            return lex_real;
        }
    }
    // An overflow counts only when the number stays an integer; a real is converted from its digit
    // text instead.
    if (overflow) {
        message = msg_integer_overflow;
        return lex_error;
    }
    t.integer = value;
    return lex_integer;
}

struct keyword_entry {
    const char* word;
    int32_t kind;
};

// The keywords that dialect 6 loads into the lexer's table.
const keyword_entry json_keywords[] = {{"null", lex_null}, {"true", lex_true}, {"false", lex_false}};

}  // namespace

double read_real(stream& source, const char** message)
{
    // Reads one number from a plain stream without a token. Values below flush_limit are kept as
    // they are, unlike in read_real_flushed.
    stream_source s{source};
    return scan_real(s, message);
}

double read_real_flushed(stream& source, const char** message)
{
    double v = read_real(source, message);
    return std::fabs(v) < flush_limit ? 0.0 : v;
}

// --- tokens ----------------------------------------------------------------------------

void lexer_token::keywords_as_identifiers()
{
    // Turns strings of either quote, and every kind numbered above lex_fat_arrow, into
    // identifiers; keyword_as_identifier below leaves strings alone.
    if (kind == lex_string || kind == lex_string_single || kind > lex_fat_arrow)
        kind = lex_identifier;
}

void lexer_token::keyword_as_identifier()
{
    if (kind > lex_fat_arrow)
        kind = lex_identifier;
}

// --- lexer -----------------------------------------------------------------------------

lexer::lexer(int32_t dialect) : m_dialect(dialect)
{
    // Dialect 6 gets the true, false and null words; dialect 7 also lets '-' continue an
    // identifier. Sorting afterwards keeps the binary search in scan_identifier valid for whatever
    // the table holds.
    if (dialect == 6) {
        for (const keyword_entry& k : json_keywords)
            m_keywords.push(keyword{k.word, k.kind});
    }
    if (dialect == 7)
        m_extra_identifier_bytes = text_ref::literal("-");
    sort_keywords();
}

void lexer::sort_keywords()
{
    // The tables hold a handful of words: insertion sort by bytes.
    for (int32_t i = 1; i < m_keywords.count; ++i) {
        // Compares bytes with strcmp, the same order that scan_identifier searches in.
        keyword k = m_keywords[i];
        int32_t j = i;
        while (j > 0 && std::strcmp(m_keywords[j - 1].word, k.word) > 0) {
            m_keywords[j] = m_keywords[j - 1];
            --j;
        }
        m_keywords[j] = k;
    }
    // With an empty table the minimum stays INT32_MAX, so scan_identifier returns lex_identifier
    // for every word without searching.
    m_shortest_keyword = INT32_MAX;
    for (const keyword& k : m_keywords)
        m_shortest_keyword = std::min(m_shortest_keyword, int32_t(std::strlen(k.word)));
}

void lexer::release_direct()
{
    // Ends direct mode first, so that the stream's position and column match the bytes already
    // taken before attach or rewind change them.
    m_hold_direct = false;
    if (m_direct)
        end_direct();
}

bool lexer::attach(tessel::stream& source, const string& name)
{
    release_direct();
    m_stream = &source;
    // Only a plain memory stream: a derived one may read its bytes another way.
    m_memory = typeid(source) == typeid(memory_stream) ? static_cast<memory_stream*>(&source) : nullptr;
    m_source = name;
    // Emptying the lookahead slot makes the next peek scan from the new source.
    m_ahead.kind = lex_skipped;
    m_line = 1;
    m_message = nullptr;
    source.set_char_count(1);
    return true;
}

bool lexer::rewind()
{
    release_direct();
    // Fails with no stream or when the stream cannot go back. Bytes pushed back earlier are
    // dropped, and line and column start again at 1.
    if (!m_stream || !m_stream->rewind())
        return false;
    m_stream->clear_unread();
    m_stream->set_char_count(1);
    m_line = 1;
    m_ahead.kind = lex_skipped;
    return true;
}

int32_t lexer::peek(lexer_token& out)
{
    // m_ahead holds at most one token, with lex_skipped meaning the slot is empty. A markup
    // comment scans as lex_skipped: the caller sees lex_skipped and the slot stays empty, so the
    // next call scans on.
    if (m_ahead.kind == lex_skipped) {
        int32_t kind = scan(m_ahead);
        if (kind == lex_skipped) {
            out.kind = lex_skipped;
            return kind;
        }
    }
    out = m_ahead;
    return out.kind;
}

int32_t lexer::next(lexer_token& out)
{
    int32_t kind = peek(out);
    // Emptying the slot consumes the token that peek looked at or scanned.
    m_ahead.kind = lex_skipped;
    return kind;
}

int32_t lexer::peek_type()
{
    if (m_ahead.kind == lex_skipped)
        return scan(m_ahead);
    return m_ahead.kind;
}

bool lexer::accept(int32_t kind)
{
    // The slot is emptied only on a match, so a failed accept leaves the token for the next call.
    if (peek_type() != kind)
        return false;
    m_ahead.kind = lex_skipped;
    return true;
}

int lexer::get_recorded(lexer_token& t)
{
    int c = get();
    // The end of input is never recorded and unget_recorded ignores it as well, so the token text
    // and the input stay in step.
    if (c >= 0)
        text_push(t, c);
    return c;
}

void lexer::unget_recorded(lexer_token& t, int c)
{
    if (c < 0)
        return;
    text_pop(t);
    unget(c);
}

void lexer::new_line(int c)
{
    // A carriage return and line feed count as one line, and a lone carriage return also counts as
    // one.
    if (c == '\r') {
        int d = get();
        if (d != '\n')
            unget(d);
    }
    ++m_line;
    set_column(1);
}

int32_t lexer::column() const
{
    // In direct mode the column is the column at m_column_at plus the bytes read since then;
    // otherwise the stream keeps the count.
    if (m_direct)
        return m_column_base + int32_t(m_next - m_column_at);
    return m_stream->char_count();
}

void lexer::set_column(int32_t column)
{
    if (m_direct) {
        m_column_base = column;
        m_column_at = m_next;
    } else {
        m_stream->set_char_count(column);
    }
}

bool lexer::begin_direct()
{
    // Direct mode needs a plain memory stream whose next bytes are not in its push-back buffer;
    // the pointers then start at its current position.
    if (!m_memory)
        return false;
    memory_stream& memory = *m_memory;
    if (!readable_in_place(memory))
        return false;
    int32_t at = memory.position();
    const uint8_t* data = memory.data();
    m_next = data + at;
    m_end = data + memory.length();
    m_column_at = m_next;
    m_column_base = memory.char_count();
    m_direct = true;
    return true;
}

void lexer::end_direct()
{
    m_direct = false;
    memory_stream& memory = *m_memory;
    // Writes the column and position back through memory_stream's own functions, so that reading
    // through the stream continues where the pointer stopped.
    memory.memory_stream::set_char_count(m_column_base + int32_t(m_next - m_column_at));
    memory.memory_stream::seek(m_next - memory.data(), stream::from_start);
}

int32_t lexer::error(lexer_token& t, const char* message)
{
    // message may be null, for example when scan_token passes on an m_message that was never set.
    m_message = message;
    t.message = message;
    t.kind = lex_error;
    return lex_error;
}

int32_t lexer::scan(lexer_token& t)
{
    // A direct scan is held from the last token, or begins here.
    if (!m_direct && (!m_stream || !begin_direct()))
        return scan_token(t);
    // The fast JSON path is tried only for dialect 6. When it declines, scan_token runs in the
    // same direct mode, because get() reads from the pointer too.
    int32_t kind = m_dialect == 6 ? scan_json_direct(t) : lex_skipped;
    if (kind == lex_skipped)
        kind = scan_token(t);
    // Without a hold, direct mode ends after each token, so the stream always knows its own
    // position between tokens.
    if (!m_hold_direct)
        end_direct();
    return kind;
}

int32_t lexer::scan_token(lexer_token& t)
{
    m_message = nullptr;
    t.message = nullptr;
    // The name is assigned again only when the buffers differ.
    if (t.source.buffer() != m_source.buffer())  // the same name from token to token
        t.source = m_source;
    t.integer = 0;
    t.real = 0;
    t.suffix = 0;
    text_clear(t);
    if (!m_stream) {
        t.line = m_line;
        t.column = 0;
        t.kind = lex_end;
        return lex_end;
    }
    int c;
    for (;;) {
        if (m_direct) {
            // Runs of blanks (indentation) skipped at once.
            while (m_next < m_end && (*m_next == 9 || *m_next == 11 || *m_next == 32))
                ++m_next;
        }
        // Line and column are taken before each get(), so a token's position is that of its first
        // byte, after any blanks and comments.
        t.line = m_line;
        t.column = column();
        c = get();
        if (c == 9 || c == 11 || c == 32)
            continue;
        if (c == '\n' || c == '\r') {
            new_line(c);
            continue;
        }
        // Dialect 7 has no slash comments. A lone '/' gives back the byte after it and goes on as
        // an operator.
        if (c == '/' && m_dialect != 7) {
            int d = get();
            if (d == '/') {
                skip_line_comment();
                continue;
            }
            if (d == '*') {
                skip_block_comment();
                continue;
            }
            unget(d);
        }
        break;
    }
    // A zero byte ends the input just as the real end does.
    if (c <= 0) {
        t.kind = lex_end;
        return lex_end;
    }

    int32_t kind;
    if (is_letter(c) || c == '_') {
        // "u'" opens a character literal; any other 'u' starts a word.
        if (c == 'u') {
            int d = get();
            if (d == '\'')
                return scan_char_literal(t);
            unget(d);
        }
        text_push(t, c);
        kind = scan_identifier(t);
    } else if (is_digit(c) || c == '.') {
        text_push(t, c);
        bool number = is_digit(c);
        if (!number) {
            int d = get();
            unget(d);
            number = is_digit(d);
        }
        if (number) {
            lexer_source s{*this, t};
            const char* message = nullptr;
            kind = scan_number(s, t, c, message);
            if (kind == lex_error)
                return error(t, message);
        } else {
            kind = scan_operator(t, c);
        }
    } else if (c == '"') {
        kind = scan_string(t, c);
    } else if (c == '\'') {
        kind = scan_string(t, c);
    } else if (c == '<' && m_dialect == 7) {
        // "<!--" opens a markup comment; anything shorter is an operator.
        text_push(t, c);
        int a = get();
        if (a == '!') {
            int b = get();
            if (b == '-') {
                int d = get();
                if (d == '-') {
                    skip_markup_comment();
                    t.kind = lex_skipped;
                    return lex_skipped;
                }
                unget(d);
            }
            unget(b);
        }
        unget(a);
        kind = scan_operator(t, c);
    } else if (c == '#') {
        text_push(t, c);
        if (m_dialect == 7) {
            kind = lex_hash;
        } else {
            // Refused without a message.
            t.kind = lex_error;
            return lex_error;
        }
    } else {
        text_push(t, c);
        kind = scan_operator(t, c);
        if (kind == lex_error)
            return error(t, msg_invalid_character);
    }
    // A string that already went through error() keeps its own message here.
    if (kind == lex_error)
        return error(t, t.message ? t.message : m_message);
    t.kind = kind;
    return kind;
}

namespace {

// A byte that would continue a number or a word: after a number or a keyword it sends
// the token the general way.
bool continues_word(const uint8_t* p, const uint8_t* end)
{
    // Used by the fast path to decline a token that could go on, such as "nullx", "12a", "1.5.",
    // or "1'000" with its separator.
    if (p == end)
        return false;
    int c = *p;
    return is_letter(c) || is_digit(c) || c == '_' || c == '.' || c == '\'';
}

}  // namespace

bool readable_in_place(memory_stream& memory)
{
    // A probe read tells: it moves the position only when no bytes are pushed back.
    // The stream is a plain memory_stream, so its functions are called directly.
    int32_t at = memory.position();
    int c = memory.memory_stream::read_byte();
    // Empty input has nothing to read in place.
    if (c < 0)
        return false;
    if (memory.position() == at) {
        memory.memory_stream::unread_byte(c);
        return false;
    }
    memory.memory_stream::seek(at, stream::from_start);
    // Undoes the probe's step of both the position and the character count, so the stream is as it
    // was.
    memory.memory_stream::set_char_count(memory.char_count() - 1);
    return true;
}

// The first quote, backslash, line feed or carriage return in [p, end), or end; eight
// bytes at a time (the first mark of a little-endian word is its lowest).
const uint8_t* find_string_stop(const uint8_t* p, const uint8_t* end)
{
    // Sixteen bytes a step (SSE2, which every x86-64 processor has).
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i line_feed = _mm_set1_epi8('\n');
    const __m128i carriage_return = _mm_set1_epi8('\r');
    // Unaligned loads of 16 bytes. movemask gives one bit per byte, bit i for byte i, so the
    // lowest set bit is the first stop. The bytes left over after the last full 16 are checked one
    // by one.
    while (end - p >= 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i marks = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                                     _mm_or_si128(_mm_cmpeq_epi8(bytes, line_feed),
                                                  _mm_cmpeq_epi8(bytes, carriage_return)));
        uint32_t mask = uint32_t(_mm_movemask_epi8(marks));
        if (mask)
            return p + std::countr_zero(mask);
        p += 16;
    }
    while (p < end && *p != '"' && *p != '\\' && *p != '\n' && *p != '\r')
        ++p;
    return p;
}

// The tokens that make up nearly all of a JSON text, read straight from the bytes in
// place: blanks and line feeds, the punctuation, plain decimal numbers, strings without
// escapes or line breaks, true, false and null. Every other byte sequence (comments,
// escapes, carriage returns, other number forms, identifiers, errors) is left where it
// starts for the general scanner, which gives the same tokens for these forms; then
// the result is lex_skipped.
int32_t lexer::scan_json_direct(lexer_token& t)
{
    const uint8_t* p = m_next;
    const uint8_t* end = m_end;
    // Line feeds move the line and column here directly; a carriage return stops the loop, so the
    // general path can take "\r\n" as one line.
    while (p < end && *p <= ' ') {
        if (*p == 32 || *p == 9 || *p == 11) {
            ++p;
        } else if (*p == '\n') {
            ++p;
            ++m_line;
            m_column_base = 1;
            m_column_at = p;
        } else {
            break;
        }
    }
    m_next = p;
    // At the end of input the general scanner is the one that reports lex_end.
    if (p == end)
        return lex_skipped;
    // The fields scan_token resets; the text is set below with the token.
    m_message = nullptr;
    t.message = nullptr;
    if (t.source.buffer() != m_source.buffer())
        t.source = m_source;
    t.integer = 0;
    t.real = 0;
    t.suffix = 0;
    t.line = m_line;
    t.column = m_column_base + int32_t(p - m_column_at);
    int c = *p;
    int32_t kind = lex_skipped;
    const uint8_t* after = p + 1;
    switch (c) {
    case '{': kind = lex_brace_open; break;
    case '}': kind = lex_brace_close; break;
    case '[': kind = lex_bracket_open; break;
    case ']': kind = lex_bracket_close; break;
    case ',': kind = lex_comma; break;
    case ':':
        // "::" and ":=" are left to scan_operator, which joins them into one token.
        if (after == end || (*after != ':' && *after != '='))
            kind = lex_colon;
        break;
    case '-':
        // A minus is taken only before a digit, as its own token; "--", "-=" and "->" go the
        // general way.
        if (after < end && is_digit(*after))
            kind = lex_minus;
        break;
    case '"': {
        const uint8_t* q = after;
        // An empty string goes the general way because scan_string checks it for a third quote.
        if (q < end && *q == '"')
            return lex_skipped;  // "" or a triple quote
        q = find_string_stop(q, end);
        if (q == end || *q != '"')
            return lex_skipped;
        // The text is the bytes between the quotes, the quotes left out.
        set_text(t, after, int32_t(q - after));
        m_next = q + 1;
        t.kind = lex_string;
        return lex_string;
    }
    case 't':
    case 'f':
    case 'n': {
        static const char* const words[] = {"true", "false", "null"};
        static const int32_t kinds[] = {lex_true, lex_false, lex_null};
        int i = c == 't' ? 0 : c == 'f' ? 1 : 2;
        size_t n = std::strlen(words[i]);
        // The whole word must be there and must not go on, so "nullx" and "tru" take the general
        // way.
        if (size_t(end - p) < n || std::memcmp(p, words[i], n) != 0 || continues_word(p + n, end))
            return lex_skipped;
        set_text(t, p, int32_t(n));
        m_next = p + n;
        t.kind = kinds[i];
        return kinds[i];
    }
    default:
        if (is_digit(c))
            return scan_json_number(t);
        return lex_skipped;
    }
    if (kind == lex_skipped)
        return lex_skipped;
    // The token's buffer holds at least its own 257 bytes.
    t.bytes.data[0] = char(c);
    t.bytes.data[1] = 0;
    t.bytes.count = 2;
    t.length = 1;
    m_next = after;
    t.kind = kind;
    return kind;
}

// A plain decimal number at m_next: digits without a leading zero (or a lone zero),
// then an optional fraction and an optional exponent, each with digits. Integers of up
// to 19 digits fit 64 bits; reals are converted from their text with correct rounding,
// as the general scanner does. Anything else goes the general way.
int32_t lexer::scan_json_number(lexer_token& t)
{
    const uint8_t* start = m_next;
    const uint8_t* end = m_end;
    const uint8_t* p = start;
    while (p < end && is_digit(*p))
        ++p;
    int32_t digits = int32_t(p - start);
    // A leading zero with more digits is octal for the general scanner; "0" alone and "0.5" stay
    // here.
    if (*start == '0' && digits > 1)
        return lex_skipped;  // octal
    bool real = false;
    if (p < end && *p == '.') {
        const uint8_t* q = p + 1;
        while (q < end && is_digit(*q))
            ++q;
        if (q == p + 1)
            return lex_skipped;
        p = q;
        real = true;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        if (*start == '0' && !real)
            return lex_skipped;  // the general scanner reads 0e5 as 0 and a word
        const uint8_t* q = p + 1;
        if (q < end && (*q == '+' || *q == '-'))
            ++q;
        const uint8_t* first = q;
        while (q < end && is_digit(*q))
            ++q;
        if (q == first)
            return lex_skipped;
        p = q;
        real = true;
    }
    if (continues_word(p, end))
        return lex_skipped;
    if (real) {
        double v = 0;
        auto r = std::from_chars(reinterpret_cast<const char*>(start), reinterpret_cast<const char*>(p), v);
        if (r.ec != std::errc() || r.ptr != reinterpret_cast<const char*>(p))
            return lex_skipped;  // out of range: the general scanner decides
        t.real = v;
        t.kind = lex_real;
    } else {
        // Nineteen digits are at most 9999999999999999999, below 2^64, so the loop below needs no
        // overflow test. Twenty digits go the general way, which checks for overflow.
        if (digits > 19)
            return lex_skipped;
        uint64_t value = 0;
        for (const uint8_t* d = start; d < p; ++d)
            value = value * 10 + uint64_t(*d - '0');
        t.integer = value;
        t.kind = lex_integer;
    }
    set_text(t, start, int32_t(p - start));
    m_next = p;
    return t.kind;
}

void lexer::skip_line_comment()
{
    for (;;) {
        int c = get();
        if (c < 0)
            return;
        // A backslash before a line break carries the comment on into the next line; any other
        // backslash is an ordinary byte.
        if (c == '\\') {
            int d = get();
            if (d == '\n' || d == '\r') {
                new_line(d);
                continue;
            }
            unget(d);
            continue;
        }
        if (c == '\n' || c == '\r') {
            new_line(c);
            return;
        }
    }
}

void lexer::skip_block_comment()
{
    int previous = 0;
    for (;;) {
        int c = get();
        if (c < 0)
            return;
        if (c == '/' && previous == '*')
            return;
        if (c == '\n' || c == '\r') {
            new_line(c);
            previous = 0;
            continue;
        }
        previous = c;
    }
}

void lexer::skip_markup_comment()
{
    // Ends at the first "--" after the opener; as in block comments, the opener's own bytes do not
    // count and a line break resets the pair.
    int previous = 0;
    for (;;) {
        int c = get();
        if (c < 0)
            return;
        if (c == '-' && previous == '-')
            return;
        if (c == '\n' || c == '\r') {
            new_line(c);
            previous = 0;
            continue;
        }
        previous = c;
    }
}

int32_t lexer::scan_identifier(lexer_token& t)
{
    for (;;) {
        int c = get();
        bool more = is_letter(c) || is_digit(c) || c == '_';
        // c > 0 keeps the end of input and zero bytes from matching an extra identifier byte.
        if (!more && c > 0) {
            for (int32_t i = 0; i < m_extra_identifier_bytes.length; ++i)
                more |= uint8_t(m_extra_identifier_bytes.text[i]) == c;
        }
        if (!more) {
            unget(c);
            break;
        }
        text_push(t, c);
    }
    if (t.length < m_shortest_keyword)
        return lex_identifier;
    int32_t lo = 0, hi = m_keywords.count - 1;
    while (lo <= hi) {
        int32_t mid = (lo + hi) / 2;
        // t.text() is the token's zero-terminated text, compared in the same byte order the table
        // was sorted by.
        int r = std::strcmp(t.text(), m_keywords[mid].word);
        if (r == 0)
            return m_keywords[mid].kind;
        if (r < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return lex_identifier;
}

bool lexer::scan_escape(lexer_token& t)
{
    int c = get();
    if (c < 0)
        return false;
    // A backslash before a line break adds nothing to the text; the line is counted.
    if (c == '\n' || c == '\r') {
        new_line(c);
        return true;
    }
    // Up to three octal digits, cut to one byte: "\101" is 65, "\777" is 511 & 0xff = 255.
    if (c >= '0' && c <= '7') {
        int value = c - '0';
        for (int i = 0; i < 2; ++i) {
            int d = get();
            if (d < '0' || d > '7') {
                unget(d);
                break;
            }
            value = value * 8 + (d - '0');
        }
        text_push(t, value & 0xff);
        return true;
    }
    if (c == 'u' || c == 'U' || c == 'x') {
        int max_digits = c == 'u' ? 4 : c == 'U' ? 8 : 2;
        uint32_t value = 0;
        int digits = 0;
        while (digits < max_digits) {
            int d = get();
            if (!is_digit_of(d, 16)) {
                unget(d);
                break;
            }
            value = value * 16 + uint32_t(hex_digit_value(d));
            ++digits;
        }
        // "\x" with no hex digit after it gives a plain x.
        if (c == 'x') {
            text_push(t, digits ? int(value) : 'x');
            return true;
        }
        // A zero is a NUL byte only written in full as \u0000; a shorter zero escape
        // and \U00000000 stay a backslash.
        if (digits == 0 || (value == 0 && (c != 'u' || digits != 4))) {
            text_push(t, '\\');
            return true;
        }
        // A UTF-16 surrogate pair written as two escapes is one character.
        if (c == 'u' && value >= 0xd800 && value < 0xdc00) {
            int bytes[6];
            int n = 0;
            uint32_t low = 0;
            bytes[n++] = get();
            if (bytes[0] == '\\') {
                bytes[n++] = get();
                if (bytes[1] == 'u') {
                    while (n < 6) {
                        bytes[n] = get();
                        if (!is_digit_of(bytes[n], 16)) {
                            ++n;
                            break;
                        }
                        low = low * 16 + uint32_t(hex_digit_value(bytes[n]));
                        ++n;
                    }
                }
            }
            if (n == 6 && is_digit_of(bytes[5], 16) && low >= 0xdc00 && low < 0xe000) {
                value = 0x10000 + ((value - 0xd800) << 10) + (low - 0xdc00);
            } else {
                while (n > 0)
                    unget(bytes[--n]);
            }
        }
        // \U may give up to 32 bits; the mask keeps the value non-negative as int32_t.
        text_push_utf8(t, int32_t(value & 0x7fffffff));
        return true;
    }
    switch (c) {
    case 'a': c = 7; break;
    case 'b': c = 8; break;
    case 'f': c = 12; break;
    case 'n': c = 10; break;
    case 'r': c = 13; break;
    case 't': c = 9; break;
    case 'v': c = 11; break;
    default: break;
    }
    text_push(t, c);
    return true;
}

int32_t lexer::scan_string(lexer_token& t, int quote)
{
    // After an opening double quote, a second quote makes an empty string and a third starts a
    // triple-quoted one.
    if (quote == '"') {
        int a = get();
        if (a == '"') {
            int b = get();
            if (b == '"')
                return scan_triple_string(t);
            unget(b);
            return lex_string;  // ""
        }
        unget(a);
    }
    // Only dialects 3 and 7 allow line breaks in a string; each break goes into the text as one
    // '\n'. Elsewhere the break is pushed back and the error gets its line and column. A string
    // with no closing quote ends at the end of input without an error.
    bool breaks_allowed = m_dialect == 3 || m_dialect == 7;
    for (;;) {
        if (m_direct) {
            // Plain bytes go in as one run.
            const uint8_t* run = m_next;
            // Stops at the same bytes the loop below handles one by one: the quote, the backslash
            // and line breaks.
            while (m_next < m_end && *m_next != quote && *m_next != '\\' && *m_next != '\n' && *m_next != '\r')
                ++m_next;
            if (m_next > run)
                text_append(t, run, int32_t(m_next - run));
        }
        int c = get();
        if (c < 0 || c == quote)
            break;
        if (c == '\\') {
            if (!scan_escape(t))
                break;
            continue;
        }
        if (c == '\n' || c == '\r') {
            if (!breaks_allowed) {
                unget(c);
                t.line = m_line;
                t.column = column();
                return error(t, msg_newline_in_string);
            }
            new_line(c);
            text_push(t, '\n');
            continue;
        }
        text_push(t, c);
    }
    return quote == '"' ? lex_string : lex_string_single;
}

int32_t lexer::scan_triple_string(lexer_token& t)
{
    // Fewer than three quotes in a row go into the text once another byte follows. For example
    // a""b""" gives the text a""b. Line breaks become '\n', and the end of input ends the string
    // without an error.
    int quotes = 0;
    for (;;) {
        int c = get();
        if (c == '"') {
            if (++quotes == 3)
                break;
            continue;
        }
        for (; quotes > 0; --quotes)
            text_push(t, '"');
        if (c < 0)
            break;
        if (c == '\n' || c == '\r') {
            new_line(c);
            text_push(t, '\n');
            continue;
        }
        text_push(t, c);
    }
    return lex_string;
}

int32_t lexer::scan_char_literal(lexer_token& t)
{
    int32_t kind = scan_string(t, '\'');
    if (kind == lex_error)
        return kind;
    // The text must give a non-negative code point from utf8_decode with p at the end of the text
    // afterwards; otherwise the literal is an error.
    const char* p = t.text();
    const char* end = p + t.length;
    int32_t cp = utf8_decode(p, end);
    if (cp < 0 || p != end)
        return error(t, msg_invalid_char_literal);
    t.integer = uint64_t(cp);
    t.kind = lex_char;
    return lex_char;
}

int32_t lexer::scan_operator(lexer_token& t, int c)
{
    // Takes the next byte when it is `want`, recording it.
    auto take = [&](int want) {
        int d = get();
        if (d == want) {
            text_push(t, d);
            return true;
        }
        unget(d);
        return false;
    };
    switch (c) {
    case '.':
        if (take('.'))
            return take('.') ? lex_ellipsis : lex_dot_dot;
        return take('*') ? lex_dot_star : lex_dot;
    case ':':
        if (take(':'))
            return lex_scope;
        return take('=') ? lex_define : lex_colon;
    case ';': return lex_semicolon;
    case '{': return lex_brace_open;
    case '}': return lex_brace_close;
    case '[': return lex_bracket_open;
    case ']': return lex_bracket_close;
    case '(': return lex_paren_open;
    case ')': return lex_paren_close;
    case ',': return lex_comma;
    case '+':
        if (take('='))
            return lex_plus_assign;
        return take('+') ? lex_increment : lex_plus;
    case '-':
        if (take('='))
            return lex_minus_assign;
        if (take('-'))
            return lex_decrement;
        if (take('>'))
            return take('*') ? lex_arrow_star : lex_arrow;
        return lex_minus;
    case '*': return take('=') ? lex_star_assign : lex_star;
    case '/': return take('=') ? lex_slash_assign : lex_slash;
    case '%': return take('=') ? lex_percent_assign : lex_percent;
    case '<':
        if (take('<'))
            return take('=') ? lex_shift_left_assign : lex_shift_left;
        if (take('='))
            return take('>') ? lex_spaceship : lex_less_equal;
        if (take('-')) {
            if (take('>'))
                return lex_swap;
            // "<-" without a '>' gives the '-' back: it leaves the text and is pushed back after
            // the byte already returned, so the next reads see '-' first.
            text_pop(t);
            unget('-');
        }
        return lex_less;
    case '>':
        if (take('>')) {
            if (take('>'))
                return take('=') ? lex_shift_right_unsigned_assign : lex_shift_right_unsigned;
            return take('=') ? lex_shift_right_assign : lex_shift_right;
        }
        return take('=') ? lex_greater_equal : lex_greater;
    case '&':
        if (take('='))
            return lex_amp_assign;
        return take('&') ? lex_and : lex_amp;
    case '|':
        if (take('='))
            return lex_bar_assign;
        return take('|') ? lex_or : lex_bar;
    case '^': return take('=') ? lex_caret_assign : lex_caret;
    case '!':
        if (take('='))
            return take('=') ? lex_not_identical : lex_not_equal;
        return lex_not;
    case '~': return lex_tilde;
    case '?': return lex_question;
    case '=':
        if (take('='))
            return take('=') ? lex_identical : lex_equal;
        return take('>') ? lex_fat_arrow : lex_assign;
    // An unknown byte gives lex_error, which scan_token reports as "invalid character".
    default: return lex_error;
    }
}

int hex_digit_value(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Also -1 for the end of input, since that is -1 too.
    return -1;
}

}  // namespace tessel
