// The PGN lexer: cuts PGN text into tokens (tag brackets, strings, symbols, move
// numbers, NAGs, comments, RAV parentheses and results). The EPD lexer fills the same
// token record with kinds of its own.
#pragma once

#include "framework/core/string_builder.h"

namespace orvane {

struct pgn_token {
    int64_t line = 1;
    const char* message = nullptr;  // for an error token
    int32_t kind = 1;
    int32_t nag = -1;
    int64_t number = -1;
    tessel::string_builder text;
};

enum : int32_t {
    pgn_error = 0,
    pgn_end = 1,
    pgn_open_rav = 2,
    pgn_close_rav = 3,
    pgn_open_bracket = 4,
    pgn_close_bracket = 5,
    pgn_less = 6,
    pgn_greater = 7,
    pgn_dot = 8,
    pgn_star = 9,
    pgn_integer = 10,
    pgn_symbol = 11,
    pgn_string = 12,
    pgn_nag = 13,
    pgn_comment = 14,
    pgn_white_wins = 15,
    pgn_black_wins = 16,
    pgn_draw = 17,
};

// Appends bytes as UTF-8: valid UTF-8 sequences as they are, every other byte as its
// ISO-8859-1 character. Shared by the PGN and EPD readers.
void append_utf8_or_latin1(tessel::string_builder& out, const char* begin, const char* end);

// A run of symbol bytes from `begin`: letters, digits and _ # + - : =, and '/' when
// `slash` is set (PGN takes it, EPD does not). `value` is its number, saturating at
// INT64_MAX, when every byte is a digit. Shared by the PGN and EPD lexers.
struct symbol_run {
    const char* end;
    bool all_digits;
    int64_t value;
};
symbol_run scan_symbol_run(const char* begin, const char* end, bool slash);

class pgn_lexer {
public:
    int64_t line = 1;

    // Reads the token at the cursor and moves the cursor past it; gives its kind.
    int32_t next_token(pgn_token& token, const char** cursor, const char* end);

private:
    int32_t read_nag(pgn_token& token, const char** cursor, const char* end);
    int32_t read_symbol(pgn_token& token, const char** cursor, const char* end);
};

}  // namespace orvane
