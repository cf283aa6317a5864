#include "chess/pgn_lexer.h"

#include "framework/core/text_encoding.h"

#include <cstring>

using namespace tessel;

namespace orvane {

namespace {

bool is_pgn_letter(uint8_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool is_pgn_digit(uint8_t c) { return c >= '0' && c <= '9'; }

}  // namespace

symbol_run scan_symbol_run(const char* begin, const char* end, bool slash)
{
    symbol_run run{begin, true, 0};
    const char* p = begin;
    for (; p < end; ++p) {
        uint8_t c = uint8_t(*p);
        bool digit = is_pgn_digit(c);
        if (!(digit || is_pgn_letter(c) || c == '_' || c == '#' || c == '+' || c == '-' || c == ':' || c == '=' ||
              (slash && c == '/')))
            break;
        run.all_digits &= digit;
    }
    run.end = p;
    if (run.all_digits)
        for (const char* d = begin; d < p; ++d)
            run.value = run.value < INT64_MAX / 10 - 9 ? run.value * 10 + (*d - '0') : INT64_MAX;
    return run;
}

void append_utf8_or_latin1(string_builder& out, const char* begin, const char* end)
{
    const char* p = begin;
    while (p < end) {
        // Runs of ASCII and of valid UTF-8 are copied as they stand.
        const char* run = p;
        while (p < end) {
            if (uint8_t(*p) < 0x80) {
                ++p;
                continue;
            }
            const char* probe = p;
            if (utf8_decode(probe, end) < 0)
                break;
            p = probe;
        }
        out.append_bytes(run, int32_t(p - run));
        if (p < end) {
            out.append_char(uint8_t(*p));
            ++p;
        }
    }
}

int32_t pgn_lexer::read_nag(pgn_token& token, const char** cursor, const char* end)
{
    const char* p = *cursor;
    if (*p == '$') {
        ++p;
        if (p >= end || int8_t(*p) < '0') {
            *cursor = p;
            token.message = "digit expected after NAG";
            return token.kind = pgn_error;
        }
        int32_t value = 0;
        for (int digits = 0; digits < 3 && p < end && is_pgn_digit(uint8_t(*p)); ++digits, ++p)
            value = value * 10 + (*p - '0');
        *cursor = p;
        token.nag = value;
        return token.kind = pgn_nag;
    }
    char first = *p++;
    int32_t value = first == '!' ? 1 : 2;
    if (p < end && (*p == '!' || *p == '?')) {
        char second = *p++;
        if (first == '!')
            value = second == '!' ? 3 : 5;
        else
            value = second == '?' ? 4 : 6;
    }
    *cursor = p;
    token.nag = value;
    return token.kind = pgn_nag;
}

int32_t pgn_lexer::read_symbol(pgn_token& token, const char** cursor, const char* end)
{
    const char* begin = *cursor;
    symbol_run run = scan_symbol_run(begin, end, true);
    *cursor = run.end;
    int32_t length = int32_t(run.end - begin);
    if (run.all_digits) {
        token.number = run.value;
        token.text.append_bytes(begin, length);
        return token.kind = pgn_integer;
    }
    auto is = [&](const char* literal, int32_t n) { return length == n && std::memcmp(begin, literal, size_t(n)) == 0; };
    if (is("1-0", 3))
        return token.kind = pgn_white_wins;
    if (is("0-1", 3))
        return token.kind = pgn_black_wins;
    if (is("1/2-1/2", 7))
        return token.kind = pgn_draw;
    if (is("0-0", 3))
        token.text.append_cstr("O-O");
    else if (is("0-0-0", 5))
        token.text.append_cstr("O-O-O");
    else
        token.text.append_bytes(begin, length);
    return token.kind = pgn_symbol;
}

int32_t pgn_lexer::next_token(pgn_token& token, const char** cursor, const char* end)
{
    token.message = nullptr;
    token.kind = pgn_end;
    token.nag = -1;
    token.number = -1;
    token.text.clear();
    const char* p = *cursor;
    for (;;) {
        if (p >= end) {
            token.line = line;
            *cursor = p;
            return pgn_end;
        }
        uint8_t c = uint8_t(*p);
        if (c == '\n') {
            ++line;
            ++p;
        } else if (c == '\r') {
            ++line;
            ++p;
            if (p < end && *p == '\n')
                ++p;
        } else if (c <= 32) {
            ++p;
        } else if (c == '%') {
            while (p < end && *p != '\n' && *p != '\r')
                ++p;
        } else {
            break;
        }
    }
    token.line = line;
    uint8_t c = uint8_t(*p);
    switch (c) {
    case '(': *cursor = p + 1; return token.kind = pgn_open_rav;
    case ')': *cursor = p + 1; return token.kind = pgn_close_rav;
    case '[': *cursor = p + 1; return token.kind = pgn_open_bracket;
    case ']': *cursor = p + 1; return token.kind = pgn_close_bracket;
    case '<': *cursor = p + 1; return token.kind = pgn_less;
    case '>': *cursor = p + 1; return token.kind = pgn_greater;
    case '.': *cursor = p + 1; return token.kind = pgn_dot;
    case '*': *cursor = p + 1; return token.kind = pgn_star;
    case ';': {
        const char* begin = ++p;
        while (p < end && *p != '\n' && *p != '\r')
            ++p;
        append_utf8_or_latin1(token.text, begin, p);
        *cursor = p;
        return token.kind = pgn_comment;
    }
    case '{': {
        ++p;
        // Without a closing brace, what follows the last line break is dropped.
        const char* run = p;
        while (p < end) {
            char b = *p;
            if (b == '}') {
                append_utf8_or_latin1(token.text, run, p);
                ++p;
                break;
            }
            if (b == '\n' || b == '\r') {
                append_utf8_or_latin1(token.text, run, p);
                token.text.append_bytes("\n", 1);
                ++line;
                ++p;
                if (b == '\r' && p < end && *p == '\n')
                    ++p;
                run = p;
                continue;
            }
            ++p;
        }
        *cursor = p;
        return token.kind = pgn_comment;
    }
    case '"': {
        ++p;
        const char* run = p;
        while (p < end) {
            char b = *p;
            if (b == '"')
                break;
            if (b == '\\' && p + 1 < end && (p[1] == '\\' || p[1] == '"')) {
                append_utf8_or_latin1(token.text, run, p);
                token.text.append_bytes(p + 1, 1);
                p += 2;
                run = p;
                continue;
            }
            if (b == '\n' || b == '\r') {
                *cursor = p;
                token.message = "EOL in string constant";
                return token.kind = pgn_error;
            }
            ++p;
        }
        append_utf8_or_latin1(token.text, run, p);
        *cursor = p < end ? p + 1 : p;
        return token.kind = pgn_string;
    }
    case '$':
    case '!':
    case '?':
        *cursor = p;
        return read_nag(token, cursor, end);
    default:
        break;
    }
    if (is_pgn_letter(c) || is_pgn_digit(c)) {
        *cursor = p;
        return read_symbol(token, cursor, end);
    }
    *cursor = p;
    token.message = "invalid character";
    return token.kind = pgn_error;
}

}  // namespace orvane
