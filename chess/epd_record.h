// One line of an EPD file: a position in the first four FEN fields, then operations
// (an opcode and its operands, each ended by ";"). Read are the clocks ("hmvc",
// "fmvn"), the identifier ("id"), the best moves ("bm") and the moves to avoid ("am");
// other operations are skipped.
#pragma once

#include "chess/board.h"
#include "framework/core/string.h"

namespace orvane {

struct pgn_token;

enum : int32_t {
    epd_error = 0,
    epd_end = 1,
    epd_semicolon = 2,
    epd_comma = 3,
    epd_number = 4,
    epd_symbol = 5,
    epd_string = 6,
};

class epd_lexer {
public:
    int64_t line = 1;

    int32_t next_token(pgn_token& token, const char** cursor, const char* end);
    // An operand: a quoted string, or the text up to the next ";" (not consumed)
    // without trailing blanks. Always a string token.
    int32_t next_operand(pgn_token& token, const char** cursor, const char* end);
};

struct epd_record {
    board position;
    tessel::string id;
    tessel::string bm;  // SAN moves separated by single blanks
    tessel::string am;
    tessel::string line;  // the line as read, without trailing CR and LF

    epd_record();

    // Reads one line from [text, end); a leading byte-order mark is skipped. On failure
    // "invalid FEN" or "invalid token" goes to *error when given.
    bool parse(const char* text, const char* end, tessel::string* error);
    void clear();
    // Whether playing m solves the position: among the best moves when there are any,
    // and not among the moves to avoid.
    bool is_solution(move m) const;
};

}  // namespace orvane
