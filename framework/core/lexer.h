// lexer: the framework's one tokenizer. Reads bytes from a stream through its byte
// reader with push-back (from a plain memory stream, straight from its bytes) and
// yields C-like tokens (identifiers and keywords, numbers, quoted strings with escapes,
// punctuation and operators), skipping comments and counting lines and columns for
// messages.
//
// A dialect number chosen at construction switches the keyword set and a few rules:
//   6  JSON and attribute values: keywords null, true, false
//   7  SVG markup and style text: '-' continues identifiers, '#' is a token, '/' never
//      starts a comment, "<!--" starts a markup comment, line breaks inside strings
//   3  translation files: line breaks inside strings
//   8  (and any other number) plain texts
//
// The number scanner also reads plain real numbers from a stream (read_real).
#pragma once

#include "framework/core/array.h"
#include "framework/core/string.h"

namespace tessel {

class stream;
class memory_stream;

// The first double quote, backslash, line feed or carriage return in [p, end), or end:
// where a plain run of a double-quoted string stops.
const uint8_t* find_string_stop(const uint8_t* p, const uint8_t* end);

// True when a plain memory stream has bytes at its position and none pushed back
// (those come before the position and must be read the slow way), so its bytes can be
// read in place from data() + position(). The stream is left as it was.
bool readable_in_place(memory_stream& memory);

// Token kinds.
enum : int32_t {
    lex_error = -2,    // message, line and column in the token
    lex_skipped = -1,  // a skipped markup comment (dialect 7); also an empty look-ahead
    lex_end = 0,       // end of input, or a zero byte
    lex_char = 1,      // u'x'; value = code point
    lex_integer = 2,   // value = unsigned 64 bits
    lex_real = 3,      // value = double
    lex_identifier = 4,
    lex_string = 5,         // double or triple double quotes
    lex_string_single = 6,  // single quotes
    lex_dot = 7,
    lex_dot_dot = 8,
    lex_dot_star = 9,
    lex_ellipsis = 10,
    lex_colon = 11,
    lex_scope = 12,
    lex_semicolon = 13,
    lex_brace_open = 14,
    lex_brace_close = 15,
    lex_bracket_open = 16,
    lex_bracket_close = 17,
    lex_paren_open = 18,
    lex_paren_close = 19,
    lex_comma = 21,
    lex_plus = 22,
    lex_plus_assign = 23,
    lex_increment = 24,
    lex_minus = 25,
    lex_minus_assign = 26,
    lex_decrement = 27,
    lex_arrow = 28,
    lex_arrow_star = 29,
    lex_star = 30,
    lex_star_assign = 31,
    lex_slash = 32,
    lex_slash_assign = 33,
    lex_percent = 34,
    lex_percent_assign = 35,
    lex_shift_left = 36,
    lex_shift_left_assign = 37,
    lex_shift_right = 38,
    lex_shift_right_assign = 39,
    lex_shift_right_unsigned = 40,
    lex_shift_right_unsigned_assign = 41,
    lex_amp = 42,
    lex_amp_assign = 43,
    lex_and = 44,
    lex_bar = 45,
    lex_bar_assign = 46,
    lex_or = 47,
    lex_caret = 48,
    lex_caret_assign = 49,
    lex_not = 50,
    lex_tilde = 51,
    lex_question = 52,
    lex_assign = 53,
    lex_equal = 54,
    lex_not_equal = 55,
    lex_identical = 56,
    lex_not_identical = 57,
    lex_less = 58,
    lex_less_equal = 59,
    lex_greater = 60,
    lex_greater_equal = 61,
    lex_spaceship = 62,
    lex_swap = 63,
    lex_hash = 64,
    lex_define = 65,
    lex_fat_arrow = 66,
    lex_true = 105,
    lex_false = 106,
    lex_null = 109,
};

struct lexer_token {
    int32_t column = 0;  // 1-based column of the first byte
    int32_t line = 0;    // 1-based line of the start
    string source;       // name of the text being read
    int32_t kind = lex_skipped;
    int32_t length = 0;              // bytes of text
    const char* message = nullptr;   // an error token's message
    uint64_t integer = 0;            // lex_integer, and the code point of lex_char
    double real = 0;                 // lex_real
    int32_t suffix = 0;              // no dialect in use has number suffixes

    lexer_token() { bytes.push(0); }

    // The token's text, zero-terminated (strings: after escapes). May hold zero bytes
    // before `length`.
    const char* text() const { return bytes.data; }
    text_ref view() const { return text_ref::from_chars(bytes.data, length); }

    // Strings of both quote kinds and keywords become identifiers, so that they serve
    // as names (JSON keys, translation files).
    void keywords_as_identifiers();
    // Only keywords become identifiers.
    void keyword_as_identifier();

    // The text followed by its terminating zero (count = length + 1).
    inline_array<char, 257> bytes;
};

class lexer {
public:
    explicit lexer(int32_t dialect);
    lexer(const lexer&) = delete;
    lexer& operator=(const lexer&) = delete;

    // Starts reading `source` (not owned) at line 1; `name` is for messages.
    bool attach(tessel::stream& source, const string& name);
    // Back to the stream's start, line 1, pushed-back bytes and look-ahead dropped.
    bool rewind();

    // The next token without consuming it; gives its kind. A markup comment is
    // reported once as lex_skipped and not kept.
    int32_t peek(lexer_token& out);
    // The next token, consumed; gives its kind.
    int32_t next(lexer_token& out);
    int32_t peek_type();
    // Consumes the next token when it has this kind.
    bool accept(int32_t kind);
    // Drops the look-ahead token.
    void skip() { m_ahead.kind = lex_skipped; }
    // The token last scanned (by peek_type, peek or next), read in place without a
    // copy; it stays until the next scan, though after a skip its kind is lex_skipped.
    const lexer_token& ahead() const { return m_ahead; }

    // Over a memory stream, keeps reading in place from one token to the next instead
    // of bringing the stream's position up to date after every token: for a caller that
    // reads nothing from the stream between tokens. release_direct() (and attach and
    // rewind) bring the stream up to date and end the hold.
    void hold_direct() { m_hold_direct = true; }
    void release_direct();

    // The attached stream, for callers that read raw bytes between tokens.
    tessel::stream* stream() const { return m_stream; }
    int32_t dialect() const { return m_dialect; }
    int32_t line() const { return m_line; }
    // The last error message, or null; reset at the start of each scan.
    const char* message() const { return m_message; }

private:
    struct keyword {
        const char* word;
        int32_t kind;
    };

    // Scans one token into `t` and gives its kind.
    int32_t scan(lexer_token& t);
    int32_t scan_token(lexer_token& t);
    // JSON's common tokens in a direct scan of dialect 6; lex_skipped leaves the rest
    // to scan_token's general path.
    int32_t scan_json_direct(lexer_token& t);
    int32_t scan_json_number(lexer_token& t);
    // Over a memory stream a scan reads its bytes in place; the stream's position and
    // byte count are brought up to date when the scan ends.
    bool begin_direct();
    void end_direct();
    // The next byte (-1 at the end), and a push-back of the bytes just read, newest
    // first.
    int get();
    void unget(int c);
    // The stream's byte count: 1-based column of the next byte.
    int32_t column() const;
    void set_column(int32_t column);
    void skip_line_comment();
    void skip_block_comment();
    void skip_markup_comment();
    // After a carriage return or line feed byte: counts the line (a CR LF pair once).
    void new_line(int c);
    int32_t scan_identifier(lexer_token& t);
    int32_t scan_string(lexer_token& t, int quote);
    int32_t scan_triple_string(lexer_token& t);
    int32_t scan_char_literal(lexer_token& t);
    // Reads one escape after a backslash into the text; false at the end of input.
    bool scan_escape(lexer_token& t);
    int32_t scan_operator(lexer_token& t, int c);
    int32_t error(lexer_token& t, const char* message);
    void sort_keywords();

    // Raw bytes, and bytes recorded in the token text.
    int get_recorded(lexer_token& t);
    void unget_recorded(lexer_token& t, int c);
    friend struct lexer_source;

    tessel::stream* m_stream = nullptr;
    memory_stream* m_memory = nullptr;  // m_stream, when it is one
    bool m_direct = false;
    bool m_hold_direct = false;
    const uint8_t* m_next = nullptr;
    const uint8_t* m_end = nullptr;
    // In a direct scan the column is m_column_base plus the bytes read since m_column_at.
    const uint8_t* m_column_at = nullptr;
    int32_t m_column_base = 0;
    string m_source;
    lexer_token m_ahead;
    const char* m_message = nullptr;
    int32_t m_line = 1;
    int32_t m_dialect;
    array<keyword> m_keywords;
    int32_t m_shortest_keyword = INT32_MAX;
    text_ref m_extra_identifier_bytes;
};

// Reads a real number from a stream: blanks (bytes 0 to 32 but line feed and carriage
// return) skipped, an optional sign, then ".digits" or digits with an optional
// fraction, and an optional exponent; apostrophes may separate digits. On failure the
// bytes are pushed back, the result is 0 and *message (when given) is "expected digit";
// on success *message is null. The value is correctly rounded.
double read_real(tessel::stream& source, const char** message);
// read_real with magnitudes below 1e-307 turned into zero.
double read_real_flushed(tessel::stream& source, const char** message);

// The value of a hexadecimal digit (either case), -1 for any other byte.
int hex_digit_value(int c);

}  // namespace tessel
