/*
 * Reads one EPD line. parse hands the FEN fields to board::set_fen, reading from its own stored
 * copy of the line. It then feeds the rest of the line through epd_lexer and dispatches on each
 * opcode symbol, collecting bm and am moves into blank-separated lists. is_solution replays those
 * SAN lists against the stored position to judge a move.
 */
#include "chess/epd_record.h"

#include "chess/pgn_lexer.h"

#include <cstring>

using namespace tessel;

namespace orvane {

namespace {

// OR-ing 0x20 folds upper case onto lower case: 'A' (0x41) becomes 0x61, 'a', so one range test
// covers both.
bool is_letter(uint8_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

void set_error(string* error, const char* message)
{
    if (error)
        *error = message;
}

// Whether m is among the SAN moves of a list; the walk stops at the first text that is
// not a legal move in the position.
bool list_contains(const board& position, const string& list, move m)
{
    const char* p = list.c_str();
    for (;;) {
        while (*p && uint8_t(*p) <= 32)
            ++p;
        if (!*p)
            return false;
        // san_to_move advances p only on success, so returning on a null move is what ends the
        // loop; without that, p would never move.
        move found = position.san_to_move(&p);
        if (!found || !position.is_legal(found))
            return false;
        // Full move codes are compared, flags included, so m must come from the same position.
        if (found == m)
            return true;
    }
}

}  // namespace

int32_t epd_lexer::next_token(pgn_token& token, const char** cursor, const char* end)
{
    token.message = nullptr;
    token.kind = epd_end;
    token.nag = -1;
    token.number = -1;
    token.text.clear();
    const char* p = *cursor;
    // Bytes below '!' are skipped. A CR LF pair counts as one line, and a lone CR or LF counts as
    // one line each.
    while (p < end && uint8_t(*p) < '!') {
        if (*p == '\n') {
            ++line;
        } else if (*p == '\r') {
            ++line;
            if (p + 1 < end && p[1] == '\n')
                ++p;
        }
        ++p;
    }
    // Set after the blanks, so the line is the one the token starts on.
    token.line = line;
    *cursor = p;
    if (p >= end)
        return epd_end;
    uint8_t c = uint8_t(*p);
    if (c == '"') {
        ++p;
        const char* run = p;
        while (p < end && *p != '"') {
            if (*p == '\\' && p + 1 < end && (p[1] == '\\' || p[1] == '"')) {
                append_utf8_or_latin1(token.text, run, p);
                token.text.append_bytes(p + 1, 1);
                p += 2;
                run = p;
                continue;
            }
            // The cursor is left on the line break, so a caller that reads on resumes at the next
            // line.
            if (*p == '\n' || *p == '\r') {
                *cursor = p;
                token.message = "EOL in string constant";
                return token.kind = epd_error;
            }
            ++p;
        }
        append_utf8_or_latin1(token.text, run, p);
        *cursor = p < end ? p + 1 : p;
        return token.kind = epd_string;
    }
    if (c == ';') {
        *cursor = p + 1;
        return token.kind = epd_semicolon;
    }
    if (c == ',') {
        *cursor = p + 1;
        return token.kind = epd_comma;
    }
    // A token may start only with a sign, a letter or a digit; anything else is an error with the
    // cursor left on that byte.
    if (!(c == '+' || c == '-' || is_letter(c) || is_digit(c))) {
        token.message = "invalid character";
        return token.kind = epd_error;
    }
    const char* begin = p;
    symbol_run run = scan_symbol_run(begin, end, false);
    p = run.end;
    *cursor = p;
    int32_t length = int32_t(p - begin);
    // An all-digit run becomes a number token, with the value and its text both set.
    if (run.all_digits) {
        token.number = run.value;
        token.text.append_bytes(begin, length);
        return token.kind = epd_number;
    }
    // Castling written with zeros is stored with letter O, so SAN matching sees one spelling.
    if (length == 3 && std::memcmp(begin, "0-0", 3) == 0)
        token.text.append_cstr("O-O");
    else if (length == 5 && std::memcmp(begin, "0-0-0", 5) == 0)
        token.text.append_cstr("O-O-O");
    else
        token.text.append_bytes(begin, length);
    return token.kind = epd_symbol;
}

int32_t epd_lexer::next_operand(pgn_token& token, const char** cursor, const char* end)
{
    const char* p = *cursor;
    while (p < end && uint8_t(*p) <= 32)
        ++p;
    *cursor = p;
    // A quoted operand is read by next_token, which handles escapes and the closing quote.
    if (p < end && *p == '"') {
        next_token(token, cursor, end);
        return token.kind = epd_string;
    }
    token.message = nullptr;
    token.nag = -1;
    token.number = -1;
    token.text.clear();
    token.line = line;
    const char* begin = p;
    // The ";" is left unread, so the caller's next token is the semicolon.
    while (p < end && *p != ';')
        ++p;
    const char* stop = p;
    while (stop > begin && uint8_t(stop[-1]) <= 32)
        --stop;
    append_utf8_or_latin1(token.text, begin, stop);
    *cursor = p;
    return token.kind = epd_string;
}

epd_record::epd_record() { position.set_start_position(); }

void epd_record::clear()
{
    id.clear();
    bm.clear();
    am.clear();
    line.clear();
}

bool epd_record::parse(const char* text, const char* end, string* error)
{
    clear();
    // A UTF-8 byte-order mark before the FEN is dropped.
    if (end - text >= 3 && uint8_t(text[0]) == 0xEF && uint8_t(text[1]) == 0xBB && uint8_t(text[2]) == 0xBF)
        text += 3;
    // Trailing line ends are cut so the stored line holds only the record.
    while (end > text && (end[-1] == '\r' || end[-1] == '\n'))
        --end;
    line = string::from_range(text, end);
    // The FEN reader wants a terminated text: read from the stored line.
    const char* begin = line.c_str();
    const char* stop = begin + line.length();
    position.set_start_position();
    // On success p points just past the last FEN field read, and the operations are lexed from
    // there.
    const char* p = position.set_fen(begin);
    if (!p) {
        // The start position is restored, so a failing record never keeps a partially set board.
        position.set_start_position();
        set_error(error, "invalid FEN");
        return false;
    }
    epd_lexer lexer;
    pgn_token token;
    string_builder bm_list;
    string_builder am_list;
    // Reads symbols until the first other token, skipping commas, and returns that token's kind
    // (normally the semicolon).
    auto read_moves = [&](string_builder& list) {
        for (;;) {
            int32_t kind = lexer.next_token(token, &p, stop);
            if (kind == epd_comma)
                continue;
            if (kind != epd_symbol)
                return kind;
            // Moves are joined with a single blank; repeated bm or am operations append to the
            // same list.
            if (!list.empty())
                list.append_bytes(" ", 1);
            list.append_text_ref(token.text.view());
        }
    };
    for (;;) {
        int32_t kind = lexer.next_token(token, &p, stop);
        if (kind == epd_error) {
            set_error(error, "invalid token");
            return false;
        }
        if (kind == epd_end)
            break;
        // Semicolons, numbers and strings outside a known operation are skipped here.
        if (kind != epd_symbol)
            continue;
        text_ref opcode = token.text.view();
        if (opcode.equals_cstr("hmvc")) {
            // Only a number operand is used; any other token is consumed and dropped.
            if (lexer.next_token(token, &p, stop) == epd_number)
                position.halfmove_clock = uint16_t(token.number & 0xFF);
        } else if (opcode.equals_cstr("fmvn")) {
            // The operand is clamped to INT32_MAX before narrowing.
            if (lexer.next_token(token, &p, stop) == epd_number)
                position.fullmove_number = int32_t(token.number > INT32_MAX ? INT32_MAX : token.number);
        } else if (opcode.equals_cstr("id")) {
            lexer.next_operand(token, &p, stop);
            id = string::from_chars(token.text.text.data, token.text.length());
        } else if (opcode.equals_cstr("bm") || opcode.equals_cstr("am")) {
            bool best = opcode.equals_cstr("bm");
            int32_t ended = read_moves(best ? bm_list : am_list);
            if (ended == epd_error) {
                set_error(error, "invalid token");
                bm.clear();
                am.clear();
                return false;
            }
            // The line ended inside a move list without a closing ";"; the lists gathered so far
            // are kept.
            if (ended == epd_end)
                break;
        } else {
            // Other opcodes: their operands are read as tokens and ignored.
        }
        // Catches an error token read as an operand inside a branch, e.g. "hmvc" followed by an
        // invalid character.
        if (token.kind == epd_error) {
            set_error(error, "invalid token");
            return false;
        }
    }
    // bm and am are assigned only here, so every failing return leaves them empty from clear().
    bm = string::from_chars(bm_list.text.data, bm_list.length());
    am = string::from_chars(am_list.text.data, am_list.length());
    return true;
}

bool epd_record::is_solution(move m) const
{
    // For example, with bm "Nf3 e4", e4 passes this test, and it is a solution unless am also
    // lists it; an empty bm lets every move through to the am test.
    if (!bm.is_empty() && !list_contains(position, bm, m))
        return false;
    return !list_contains(position, am, m);
}

}  // namespace orvane
